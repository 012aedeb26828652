// Read-back verification of a written payload: the unit's memory is read with ReadMemory, one
// packet of the link's data limit at a time, and compared with the bytes that were written.
#pragma once

#include "USBInterface.h"

#include <cstdint>
#include <span>
#include <string>

inline constexpr char kTextReadBackDiffers[] =
    "Read back, the %s differs at 0x%08X: written 0x%02X, read 0x%02X";
inline constexpr char kTextReadBackShort[] =
    "Read back, the %s stops at 0x%08X: the unit returned %u of %u bytes";

// The selector of the read-back requests, the one the payload writes use.
constexpr uint16_t kReadBackSelector = 1;

// Reads expected.size() bytes from address and compares them with expected. Empty when they
// are equal; otherwise the text that names the payload (what), the first differing address and
// the two bytes there, or where the unit stopped answering. Reading stops at the first
// difference.
std::string ReadBackDifference(CUSBInterface& link, std::span<const uint8_t> expected,
                               uint32_t address, const char* what);
