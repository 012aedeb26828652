// The program's version block: the four product version numbers in a section of their own in
// the executable, written when the program is built and read back from its file at run time.
//
// Section "lumo_version" (a name a C identifier could have, so that no sanitizer pads it),
// exactly 16 bytes:
//
//   offset  width  field
//    0       8     signature "LUMOVER1"
//    8       2     first number (major), unsigned little-endian
//   10       2     second number (minor), unsigned little-endian
//   12       2     third number (patch), unsigned little-endian
//   14       2     fourth number (tweak), unsigned little-endian
//
// A block of any other size, or with another signature, is not a version block.
#pragma once

#include "ByteSource.h"

#include <array>
#include <cstdint>

inline constexpr char kVersionSectionName[] = "lumo_version";
inline constexpr std::size_t kVersionBlockSize = 16;
inline constexpr std::array<std::uint8_t, 8> kVersionSignature = {'L', 'U', 'M', 'O',
                                                                  'V', 'E', 'R', '1'};

// The product version as two 32-bit words: first number in the high half of high, second in
// its low half, third in the high half of low, fourth in its low half.
struct ProductVersion
{
    std::uint32_t high = 0;
    std::uint32_t low = 0;
};

enum class VersionStatus
{
    Ok,
    Unreadable, // the file cannot be opened or read
    NotElf,     // the file is not an executable of this system's kind
    Damaged,    // the file's own tables reach outside it or contradict themselves
    NoBlock,    // no version section
    BadBlock,   // a version section of the wrong size or with the wrong signature
};

// The block for four numbers.
constexpr std::array<std::uint8_t, kVersionBlockSize> MakeVersionBlock(std::uint16_t first,
                                                                       std::uint16_t second,
                                                                       std::uint16_t third,
                                                                       std::uint16_t fourth)
{
    std::array<std::uint8_t, kVersionBlockSize> block = {};
    for (std::size_t i = 0; i < kVersionSignature.size(); ++i)
    {
        block[i] = kVersionSignature[i];
    }
    const std::uint16_t numbers[4] = {first, second, third, fourth};
    for (std::size_t i = 0; i < 4; ++i)
    {
        block[8 + 2 * i] = static_cast<std::uint8_t>(numbers[i] & 0xFF);
        block[9 + 2 * i] = static_cast<std::uint8_t>(numbers[i] >> 8);
    }
    return block;
}

// Finds and checks the block in an executable's bytes. version is written only when Ok.
VersionStatus ReadVersionBlock(IByteSource& file, ProductVersion& version);
