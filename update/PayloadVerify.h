// Read-back verification of a written payload: the unit's memory is read with ReadMemory, one
// packet of the link's data limit at a time, and compared with the bytes that were written.
#pragma once

#include "USBInterface.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

inline constexpr char kTextReadBackDiffers[] =
    "Read back, the %s differs at 0x%08X: written 0x%02X, read 0x%02X";
inline constexpr char kTextReadBackShort[] =
    "Read back, the %s stops at 0x%08X: the unit returned %u of %u bytes";
inline constexpr char kTextReadBackSilent[] =
    "Read back, the %s stops at 0x%08X: the unit stopped answering, so the update is not "
    "confirmed";
// The cause under a difference, said for a person.
inline constexpr char kCauseReadBackDiffers[] =
    "The display unit did not keep the bytes it was sent.";

// The selector of the read-back requests, the one the payload writes use.
constexpr uint16_t kReadBackSelector = 1;

struct ReadBack
{
    // Empty when the memory equals what was written; otherwise the text that names the payload
    // and the first differing address with the two bytes there, or where the unit stopped.
    std::string difference;
    // False when the read-back ended because the unit stopped answering or went: nothing is
    // known then about the bytes not read.
    bool answered = true;
};

// Reads expected.size() bytes from address and compares them with expected; what names the
// payload. Reading stops at the first difference. answered, if given, is called after every
// packet the unit answered.
ReadBack ReadBackDifference(CUSBInterface& link, std::span<const uint8_t> expected,
                            uint32_t address, const char* what,
                            const std::function<void()>& answered = {});
