/*
 * Builds a small ELF file in memory, 32-bit or 64-bit and in either byte order, from a plan of
 * sections. The constructor lays out the file header, the section name table, the section contents
 * and, last, the section header table, then fills in the fields that refer to them. Set and Get
 * look up a field's place for the chosen class and pass it to Put and Take, which apply the byte
 * order. Section fields are reached through m_tableOffset, so the table's position must be known
 * before any of them is used.
 */
#include "ElfImage.h"

#include <utility>

namespace elftest
{

namespace
{

struct Place
{
    // Counted from the start of the header the field belongs to, not from the start of the file.
    std::size_t offset;
    std::size_t width;
};

// Field places in the 32-bit and the 64-bit file header and section header, from the ELF
// format's definition.
Place HeaderPlace(HeaderField field, bool is64)
{
    switch (field)
    {
    case HeaderField::ShOff:
        return is64 ? Place{40, 8} : Place{32, 4};
    case HeaderField::ShEntSize:
        return is64 ? Place{58, 2} : Place{46, 2};
    case HeaderField::ShNum:
        return is64 ? Place{60, 2} : Place{48, 2};
    case HeaderField::ShStrNdx:
        return is64 ? Place{62, 2} : Place{50, 2};
    }
    // A width of 0 makes Put store nothing, so an unlisted field changes no byte.
    return {0, 0};
}

Place SectionPlace(SectionField field, bool is64)
{
    switch (field)
    {
    case SectionField::Name:
        return {0, 4};
    case SectionField::Type:
        return {4, 4};
    case SectionField::Offset:
        return is64 ? Place{24, 8} : Place{16, 4};
    case SectionField::Size:
        return is64 ? Place{32, 8} : Place{20, 4};
    case SectionField::Link:
        return is64 ? Place{40, 4} : Place{24, 4};
    }
    return {0, 0};
}

} // namespace

CElfImage::CElfImage(const ImagePlan& plan) : m_is64(plan.is64), m_bigEndian(plan.bigEndian)
{
    const std::size_t headerSize = m_is64 ? 64 : 52;
    const std::size_t sectionHeaderSize = m_is64 ? 64 : 40;

    // The name table: an empty name at 0, then every name with its terminating zero.
    std::vector<std::uint8_t> names = {0};
    // Indexed by section number, like places below; entry 0 is for the null section. ".shstrtab"
    // lands at 1 and takes ten bytes with its zero, so the first planned section's name is at 11.
    std::vector<std::uint32_t> nameOffsets = {0};
    auto addName = [&](const std::string& name)
    {
        nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
    };
    // Must come first: the name table is section 1, which the header's name table index and the
    // type choice below rely on.
    addName(".shstrtab");
    for (const SectionPlan& section : plan.sections)
    {
        addName(section.name);
    }

    bytes.assign(headerSize, 0);
    const std::uint8_t ident[] = {0x7F,
                                  'E',
                                  'L',
                                  'F',
                                  static_cast<std::uint8_t>(m_is64 ? 2 : 1),
                                  static_cast<std::uint8_t>(m_bigEndian ? 2 : 1),
                                  1};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    Put(16, 2, 2); // an executable
    Put(20, 4, 1); // format version
    // The header's own size; its place differs because the three address-sized fields before it
    // are wider in 64-bit files.
    Put(m_is64 ? 52 : 40, 2, headerSize);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> places = {{0, 0}};
    places.emplace_back(bytes.size(), names.size());
    bytes.insert(bytes.end(), names.begin(), names.end());
    for (const SectionPlan& section : plan.sections)
    {
        // A kNobits section records its offset and size but adds no bytes, so the next section
        // starts at the same offset.
        places.emplace_back(bytes.size(), section.bytes.size());
        if (section.type != kNobits)
        {
            bytes.insert(bytes.end(), section.bytes.begin(), section.bytes.end());
        }
    }
    // Aligns the table to 8 bytes, as its widest fields need: a size of 139 grows to 144.
    while (bytes.size() % 8 != 0)
    {
        bytes.push_back(0);
    }
    m_tableOffset = bytes.size();
    const std::size_t count = places.size();
    // The new bytes are zero, so fields that are not set below read as 0.
    bytes.resize(bytes.size() + count * sectionHeaderSize, 0);

    Set(HeaderField::ShOff, m_tableOffset);
    Set(HeaderField::ShEntSize, sectionHeaderSize);
    // With extended numbering the file header holds 0 and the marker 0xFFFF, and readers take the
    // real count and name table index from section 0's size and link fields.
    Set(HeaderField::ShNum, plan.extendedNumbering ? 0 : count);
    Set(HeaderField::ShStrNdx, plan.extendedNumbering ? 0xFFFF : 1);
    if (plan.extendedNumbering)
    {
        Set(0, SectionField::Size, count);
        Set(0, SectionField::Link, 1);
    }
    // Starts at 1 because the null section's header stays zero, apart from the two extended
    // numbering fields.
    for (std::size_t i = 1; i < count; ++i)
    {
        Set(i, SectionField::Name, nameOffsets[i]);
        // Planned sections follow the null section and the name table, so section 2 is
        // plan.sections[0].
        Set(i, SectionField::Type, i == 1 ? kStrtab : plan.sections[i - 2].type);
        Set(i, SectionField::Offset, places[i].first);
        Set(i, SectionField::Size, places[i].second);
    }
    for (const auto& place : places)
    {
        // Also indexed by section number, so the first planned section's offset is offsets[2].
        offsets.push_back(place.first);
    }
}

void CElfImage::Set(HeaderField field, std::uint64_t value)
{
    const Place place = HeaderPlace(field, m_is64);
    Put(place.offset, place.width, value);
}

void CElfImage::Set(std::size_t section, SectionField field, std::uint64_t value)
{
    const Place place = SectionPlace(field, m_is64);
    Put(SectionHeader(section) + place.offset, place.width, value);
}

std::uint64_t CElfImage::Get(std::size_t section, SectionField field) const
{
    const Place place = SectionPlace(field, m_is64);
    return Take(SectionHeader(section) + place.offset, place.width);
}

std::uint64_t CElfImage::SectionHeader(std::size_t section) const
{
    return m_tableOffset + section * (m_is64 ? 64 : 40);
}

void CElfImage::Put(std::uint64_t offset, std::size_t width, std::uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i)
    {
        // For 0x1234 in two bytes the shifts are 0 and 8 in little-endian order, giving 34 12, and
        // 8 and 0 in big-endian order, giving 12 34. Bits above the width are dropped.
        const std::size_t shift = 8 * (m_bigEndian ? width - 1 - i : i);
        bytes[offset + i] = static_cast<std::uint8_t>(value >> shift);
    }
}

std::uint64_t CElfImage::Take(std::uint64_t offset, std::size_t width) const
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
    {
        const std::size_t shift = 8 * (m_bigEndian ? width - 1 - i : i);
        // Widened before the shift, since a byte would be promoted only to int, too narrow for the
        // upper half of an 8-byte field.
        value |= static_cast<std::uint64_t>(bytes[offset + i]) << shift;
    }
    return value;
}

} // namespace elftest
