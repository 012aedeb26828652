// Where a USB unit sits, read from its path: the bus and the chain of ports from the root hub
// down. Other units (simulated ones) have no USB place; their path says where they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct UsbPlaceText
{
    uint32_t bus = 0;
    std::string ports; // "4.2": port 4 of the root hub, then port 2 of the hub behind it
};

// The USB place of a unit path as the USB backend writes it ("usb:1-4.2:1.0"), or nothing.
std::optional<UsbPlaceText> UsbPlaceOfPath(const std::string& path);
