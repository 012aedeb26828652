// What a failed libusb call while opening a unit means for the link: an error number of
// LinkErrors.h and a one-line reason that names the cause and the fix.
#pragma once

#include <cstdint>
#include <string>

// code is a libusb error code (LIBUSB_ERROR_…). ACCESS gives kLinkAccessDenied (install the udev
// rule, re-plug), BUSY kLinkBusy, NO_DEVICE and NOT_FOUND kLinkUnitGone, NO_MEM
// kLinkNotEnoughMemory, anything else kLinkGeneralFailure with libusb's name for the code.
uint32_t UsbOpenFailure(int code, const std::string& path, std::string& reason);

// The reason when nothing suitable is at a unit's place any more.
std::string UsbGoneReason(const std::string& path);
