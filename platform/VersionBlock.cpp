/*
 * Finds the version section of an ELF file, checks its size and then its signature, and unpacks
 * four 16-bit numbers into two words. Each failure maps to a status of its own kind.
 */
#include "VersionBlock.h"

#include "ElfSection.h"

#include <algorithm>

namespace
{

std::uint32_t Number(const std::array<std::uint8_t, kVersionBlockSize>& block, std::size_t at)
{
    // Low byte first: bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint32_t>(block[at] | block[at + 1] << 8);
}

} // namespace

VersionStatus ReadVersionBlock(IByteSource& file, ProductVersion& version)
{
    ElfSectionPlace place;
    switch (FindElfSection(file, kVersionSectionName, place))
    {
    case ElfStatus::Found:
        break;
    case ElfStatus::ReadError:
        return VersionStatus::Unreadable;
    case ElfStatus::NotElf:
        return VersionStatus::NotElf;
    case ElfStatus::Damaged:
        return VersionStatus::Damaged;
    case ElfStatus::NoSection:
        return VersionStatus::NoBlock;
    }
    // An exact match ensures the 16 bytes read below are the whole section.
    if (place.size != kVersionBlockSize)
    {
        return VersionStatus::BadBlock;
    }
    std::array<std::uint8_t, kVersionBlockSize> block = {};
    if (!file.ReadAt(place.offset, block))
    {
        return VersionStatus::Unreadable;
    }
    if (!std::equal(kVersionSignature.begin(), kVersionSignature.end(), block.begin()))
    {
        return VersionStatus::BadBlock;
    }
    version.high = Number(block, 8) << 16 | Number(block, 10);
    version.low = Number(block, 12) << 16 | Number(block, 14);
    return VersionStatus::Ok;
}
