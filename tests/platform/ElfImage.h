// Small ELF files made to measure, for feeding the section reader good and damaged tables.
//
// Layout: the file header, the section name table, the sections' bytes in order, then the
// section header table. Section 0 is the null section, section 1 the name table, the given
// sections follow from index 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace elftest
{

constexpr std::uint32_t kProgbits = 1;
constexpr std::uint32_t kStrtab = 3;
constexpr std::uint32_t kNobits = 8;

struct SectionPlan
{
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = kProgbits;
};

struct ImagePlan
{
    bool is64 = true;
    bool bigEndian = false;
    // Section count and name table index kept in section 0, as files with very many sections
    // do: the header says 0 sections and name table 0xFFFF.
    bool extendedNumbering = false;
    std::vector<SectionPlan> sections;
};

enum class HeaderField
{
    ShOff,
    ShEntSize,
    ShNum,
    ShStrNdx,
};

enum class SectionField
{
    Name,
    Type,
    Offset,
    Size,
    Link,
};

class CElfImage
{
public:
    explicit CElfImage(const ImagePlan& plan);

    std::vector<std::uint8_t> bytes;
    // Where the bytes of section index i begin (0 for the null section).
    std::vector<std::uint64_t> offsets;

    // Overwrites a field, in the file's byte order.
    void Set(HeaderField field, std::uint64_t value);
    void Set(std::size_t section, SectionField field, std::uint64_t value);
    std::uint64_t Get(std::size_t section, SectionField field) const;

private:
    void Put(std::uint64_t offset, std::size_t width, std::uint64_t value);
    std::uint64_t Take(std::uint64_t offset, std::size_t width) const;
    std::uint64_t SectionHeader(std::size_t section) const;

    bool m_is64;
    bool m_bigEndian;
    std::uint64_t m_tableOffset = 0;
};

} // namespace elftest
