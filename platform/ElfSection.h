// Finds a named section of an ELF file (32 or 64 bit, either byte order) through its section
// header table. The file is untrusted: every offset, size and name it holds is checked against
// the file before it is used, and no allocation depends on what the file claims.
#pragma once

#include "ByteSource.h"

#include <cstdint>
#include <string_view>

enum class ElfStatus
{
    Found,
    ReadError, // a read inside the file failed
    NotElf,    // no ELF identification (magic, class, byte order or version)
    Damaged,   // a header, table, name or section reaches outside the file or is inconsistent
    NoSection, // no section table, or no section of that name with bytes in the file
};

// Where a section's bytes lie in the file.
struct ElfSectionPlace
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Looks for the first section called name (at most 255 characters) that has bytes in the file
// (sections of type NOBITS are passed over) and stores its place. place is written only when
// Found.
ElfStatus FindElfSection(IByteSource& file, std::string_view name, ElfSectionPlace& place);
