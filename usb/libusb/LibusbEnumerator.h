// The USB backend: lists the display units on the USB bus and opens them, through libusb.
//
// A unit is a device with a vendor-specific interface (class 0xFF) that has exactly one bulk IN
// and one bulk OUT endpoint, and whose Microsoft OS descriptors (1.0 Extended Properties or a 2.0
// descriptor set) publish the display unit's interface class GUID. Paths look like
// "usb:<bus>-<port>[.<port>…]:<configuration>.<interface>", e.g. "usb:1-4:1.0".
//
// Errors (LinkErrors.h): List gives kLinkGeneralFailure when USB cannot be used at all. OpenPath
// gives kLinkInvalidParameter for a path that is not a USB unit path, kLinkUnitGone when nothing
// suitable is at that place any more, kLinkAccessDenied (no udev rule), kLinkBusy (another
// program holds the interface), kLinkGeneralFailure otherwise; each with a one-line reason.
// Units whose interface class was read are listed first. A device with our vendor and product
// id that could not be opened (no permission, busy) or whose class could not be read (a unit
// that hung) is listed after them, marked as not having answered: people see it, and opening
// it says why, rather than "no unit found".
#pragma once

#include "DeviceChannel.h"
#include "DeviceEnumerator.h"

#include <memory>

// Every bulk transfer waits at most this long; a time-out counts as 0 bytes moved.
inline constexpr unsigned kUsbTransferTimeoutMs =
    static_cast<unsigned>(kChannelTransferWait.count());
// Control requests during discovery and the reset request wait at most this long.
inline constexpr unsigned kUsbControlTimeoutMs = 1000;

std::unique_ptr<IDeviceEnumerator> CreateLibusbEnumerator();
