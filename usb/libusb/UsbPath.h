// The path of a USB display unit: where it sits on the bus and which interface is the unit's.
// "usb:<bus>-<port>[.<port>…]:<configuration>.<interface>", all decimal, e.g. "usb:1-4.2:1.0".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UsbPlace
{
    uint8_t bus = 0;
    std::vector<uint8_t> ports; // from the root hub down; at least one
    uint8_t configuration = 0;
    uint8_t interfaceNumber = 0;

    bool operator==(const UsbPlace&) const = default;
};

std::string FormatUsbPath(const UsbPlace& place);

// Reads a path written by FormatUsbPath. Anything else (other prefix, missing parts, numbers
// above 255, more than 7 ports, trailing text) gives false.
bool ParseUsbPath(const std::string& path, UsbPlace& place);
