// Recognising a display unit on the bus: the interface filter on the configuration descriptor,
// and the interface class GUID in its Microsoft OS descriptors.
#pragma once

#include "DeviceEnumerator.h"
#include "UnitListing.h"
#include "UsbDeviceCalls.h"

#include <libusb.h>

#include <cstdint>
#include <string>

struct UsbUnitEndpoints
{
    uint8_t configuration = 0; // bConfigurationValue of the active configuration
    uint8_t interfaceNumber = 0;
    uint8_t endpointIn = 0;
    uint8_t endpointOut = 0;
    uint16_t outMaxPacket = 0;
};

// True when the active configuration of device has a vendor-specific interface (class 0xFF,
// alternate setting 0) with exactly one bulk IN and one bulk OUT endpoint; their addresses go
// to endpoints. Needs no open handle.
bool FindUnitInterface(libusb_device* device, UsbUnitEndpoints& endpoints);
// The same rule over a configuration descriptor.
bool FindUnitInterface(const libusb_config_descriptor& config, UsbUnitEndpoints& endpoints);

enum class GuidProbe
{
    Published,    // the class is published for the device or the function of the interface
    NotPublished, // the descriptors were read and publish no such class
    Unreadable,   // no Microsoft OS descriptors could be read
};

// Whether the unit behind device (whose device descriptor gives bcdUsb) publishes guid for the
// whole device or for the function of interfaceNumber, in an MS OS 2.0 descriptor set (asked
// for only from USB 2.01 on) or in MS OS 1.0 Extended Properties.
GuidProbe ProbeInterfaceGuid(IUsbDeviceCalls& device, uint16_t bcdUsb, const InterfaceGuid& guid,
                             uint8_t interfaceNumber);

// The string descriptor at index (the device descriptor's iSerialNumber) in the device's first
// language, as UTF-8; empty when index is 0 or the string cannot be read. UTF-16 that does not
// decode (a lone surrogate, an odd length) is replaced by U+FFFD rather than refused.
std::string ReadUsbSerialNumber(IUsbDeviceCalls& device, uint8_t index);

// What discovery makes of a device with a unit interface: a unit when it publishes the class;
// unreachable when it carries our ids (ourIds) and its class could not be read; of another
// class otherwise, also when it carries our ids but publishes another class.
ProbedUsbDevice::Outcome ProbeOutcome(GuidProbe probe, bool ourIds);
