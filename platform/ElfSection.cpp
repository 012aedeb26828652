/*
 * Walks from the ELF identification to the file header, the section header table and its string
 * table, then compares section names one by one. The identification selects a Layout and a byte
 * order, and CReader uses them to decode both classes of file with the same code. FindElfSection
 * checks the table's and the string table's ranges first; the methods of CElfFile rely on those
 * checks for their offset arithmetic. Headers and names are read into fixed arrays.
 */
#include "ElfSection.h"

#include <array>
#include <cstring>

namespace
{

constexpr std::uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kIdentClass = 4;
constexpr std::size_t kIdentData = 5;
constexpr std::size_t kIdentVersion = 6;
constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kDataLittle = 1;
constexpr std::uint8_t kDataBig = 2;
constexpr std::uint8_t kCurrentVersion = 1;

constexpr std::uint32_t kSectionNobits = 8;
constexpr std::uint32_t kSectionIndexEscape = 0xFFFF; // the real index is in section 0

// Where the fields sit in the two classes of file.
struct Layout
{
    // The two tables below fill these members by position, so a change of order here must be made
    // there too.
    std::size_t headerSize;
    std::size_t shoff;
    std::size_t shentsize;
    std::size_t shnum;
    std::size_t shstrndx;
    std::size_t sectionHeaderSize;
    std::size_t shName;
    std::size_t shType;
    std::size_t shOffset;
    std::size_t shSize;
    std::size_t shLink;
    std::size_t wordSize; // of the address-sized fields
};

constexpr Layout kLayout32 = {52, 32, 46, 48, 50, 40, 0, 4, 16, 20, 24, 4};
constexpr Layout kLayout64 = {64, 40, 58, 60, 62, 64, 0, 4, 24, 32, 40, 8};

// The largest header: the 64-bit file header and section header are both 64 bytes.
constexpr std::size_t kMaxHeaderSize = 64;

class CReader
{
public:
    CReader(const std::uint8_t* bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    // Gathers the bytes from the most significant down: little-endian 34 12 is read last byte
    // first, giving 0x12 and then 0x1234. There is no bounds check; the layouts' fields all end
    // within the 64-byte header arrays.
    std::uint64_t Field(std::size_t offset, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
        {
            const std::size_t at = m_bigEndian ? offset + i : offset + width - 1 - i;
            value = value << 8 | m_bytes[at];
        }
        return value;
    }

private:
    // Not owned: the header array must outlive the reader.
    const std::uint8_t* m_bytes;
    bool m_bigEndian;
};

struct Section
{
    // An offset into the string table, not the name itself.
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

// True when [offset, offset + size) lies inside a file of fileSize bytes.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize)
{
    // Subtracting after the first test avoids offset + size, which could wrap round. In a file of
    // 100 bytes, offset 90 with size 20 fails because 20 is more than the 10 left.
    return offset <= fileSize && size <= fileSize - offset;
}

class CElfFile
{
public:
    CElfFile(IByteSource& file, const Layout& layout, bool bigEndian)
        : m_file(file), m_layout(layout), m_bigEndian(bigEndian)
    {
    }

    // Reads section header index of the table at tableOffset.
    ElfStatus ReadSection(std::uint64_t tableOffset, std::uint64_t index, Section& section)
    {
        std::array<std::uint8_t, kMaxHeaderSize> bytes = {};
        // Cannot overflow for the callers here: they pass index 0 of a table whose first entry
        // fits, or an index below the checked count.
        const std::uint64_t at = tableOffset + index * m_layout.sectionHeaderSize;
        if (!m_file.ReadAt(at, std::span(bytes.data(), m_layout.sectionHeaderSize)))
        {
            return ElfStatus::ReadError;
        }
        const CReader reader(bytes.data(), m_bigEndian);
        section.name = static_cast<std::uint32_t>(reader.Field(m_layout.shName, 4));
        section.type = static_cast<std::uint32_t>(reader.Field(m_layout.shType, 4));
        section.offset = reader.Field(m_layout.shOffset, m_layout.wordSize);
        section.size = reader.Field(m_layout.shSize, m_layout.wordSize);
        section.link = static_cast<std::uint32_t>(reader.Field(m_layout.shLink, 4));
        return ElfStatus::Found;
    }

    // True when the string at nameOffset of the string table is exactly name.
    ElfStatus NameIs(const Section& strings, std::uint32_t nameOffset, std::string_view name,
                     bool& equal)
    {
        equal = false;
        // An offset equal to the size is damaged too, as even an empty name needs its terminating
        // zero.
        if (nameOffset >= strings.size)
        {
            return ElfStatus::Damaged;
        }
        // The name and its terminating zero; a shorter rest of the table cannot hold it.
        if (name.size() + 1 > strings.size - nameOffset)
        {
            // Found here means that the comparison could be made; the answer is in equal, which
            // stays false.
            return ElfStatus::Found;
        }
        std::array<std::uint8_t, 256> bytes = {};
        if (name.size() + 1 > bytes.size())
        {
            return ElfStatus::Found;
        }
        // The sum stays inside the file because the caller has already checked the string table's
        // range.
        if (!m_file.ReadAt(strings.offset + nameOffset, std::span(bytes.data(), name.size() + 1)))
        {
            return ElfStatus::ReadError;
        }
        // The zero must match as well, or ".text" would be taken for the start of ".text.hot".
        equal = std::memcmp(bytes.data(), name.data(), name.size()) == 0 && bytes[name.size()] == 0;
        return ElfStatus::Found;
    }

private:
    IByteSource& m_file;
    const Layout& m_layout;
    bool m_bigEndian;
};

} // namespace

ElfStatus FindElfSection(IByteSource& file, std::string_view name, ElfSectionPlace& place)
{
    const std::uint64_t fileSize = file.Size();
    std::array<std::uint8_t, kMaxHeaderSize> header = {};
    // Seven bytes cover the magic and the class, byte order and version at offsets 4 to 6. The
    // full header size is not known until the class is.
    if (fileSize < sizeof(kMagic) + 3)
    {
        return ElfStatus::NotElf;
    }
    if (!file.ReadAt(0, std::span(header.data(), sizeof(kMagic) + 3)))
    {
        return ElfStatus::ReadError;
    }
    if (std::memcmp(header.data(), kMagic, sizeof(kMagic)) != 0 ||
        (header[kIdentClass] != kClass32 && header[kIdentClass] != kClass64) ||
        (header[kIdentData] != kDataLittle && header[kIdentData] != kDataBig) ||
        header[kIdentVersion] != kCurrentVersion)
    {
        return ElfStatus::NotElf;
    }
    const Layout& layout = header[kIdentClass] == kClass64 ? kLayout64 : kLayout32;
    const bool bigEndian = header[kIdentData] == kDataBig;
    if (fileSize < layout.headerSize)
    {
        return ElfStatus::Damaged;
    }
    if (!file.ReadAt(0, std::span(header.data(), layout.headerSize)))
    {
        return ElfStatus::ReadError;
    }
    const CReader reader(header.data(), bigEndian);
    const std::uint64_t tableOffset = reader.Field(layout.shoff, layout.wordSize);
    const std::uint64_t entrySize = reader.Field(layout.shentsize, 2);
    std::uint64_t count = reader.Field(layout.shnum, 2);
    std::uint32_t stringsIndex = static_cast<std::uint32_t>(reader.Field(layout.shstrndx, 2));
    if (tableOffset == 0 || name.empty())
    {
        return ElfStatus::NoSection;
    }
    // The layout's field offsets hold only for this entry size. The test also rules out zero, by
    // which the count check below would divide.
    if (entrySize != layout.sectionHeaderSize)
    {
        return ElfStatus::Damaged;
    }

    CElfFile elf(file, layout, bigEndian);
    // Section 0 must be readable before the count is known, and fileSize - tableOffset must not
    // wrap below.
    if (!Inside(tableOffset, entrySize, fileSize))
    {
        return ElfStatus::Damaged;
    }
    if (count == 0 || stringsIndex == kSectionIndexEscape)
    {
        // Too many sections for the header's fields: section 0 holds the real numbers.
        Section first;
        if (const ElfStatus status = elf.ReadSection(tableOffset, 0, first);
            status != ElfStatus::Found)
        {
            return status;
        }
        // Each number is replaced only if its own header field could not hold it; the other stays
        // as read.
        if (count == 0)
        {
            count = first.size;
        }
        if (stringsIndex == kSectionIndexEscape)
        {
            stringsIndex = first.link;
        }
    }
    // The whole table must lie in the file; count is bounded by the file size from here on.
    if (count > (fileSize - tableOffset) / entrySize)
    {
        return ElfStatus::Damaged;
    }
    // Index 0 means that the file has no section name table, so no name can be looked up.
    if (stringsIndex == 0)
    {
        return ElfStatus::NoSection;
    }
    if (stringsIndex >= count)
    {
        return ElfStatus::Damaged;
    }

    Section strings;
    if (const ElfStatus status = elf.ReadSection(tableOffset, stringsIndex, strings);
        status != ElfStatus::Found)
    {
        return status;
    }
    // A NOBITS section has no bytes in the file, so it cannot supply names.
    if (strings.type == kSectionNobits || !Inside(strings.offset, strings.size, fileSize))
    {
        return ElfStatus::Damaged;
    }

    for (std::uint64_t index = 0; index < count; ++index)
    {
        Section section;
        if (const ElfStatus status = elf.ReadSection(tableOffset, index, section);
            status != ElfStatus::Found)
        {
            return status;
        }
        bool equal = false;
        // A damaged name in an earlier section ends the search, even if a later section would
        // match.
        if (const ElfStatus status = elf.NameIs(strings, section.name, name, equal);
            status != ElfStatus::Found)
        {
            return status;
        }
        // Tested before the range check, since the offset and size of a NOBITS section do not
        // describe bytes in the file.
        if (!equal || section.type == kSectionNobits)
        {
            continue;
        }
        // Only the matching section's range is checked; bad ranges in sections passed over do not
        // matter.
        if (!Inside(section.offset, section.size, fileSize))
        {
            return ElfStatus::Damaged;
        }
        place.offset = section.offset;
        place.size = section.size;
        return ElfStatus::Found;
    }
    return ElfStatus::NoSection;
}
