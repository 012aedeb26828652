// Arbitrary bytes as an executable file: the section reader and the version block reader must
// neither read outside the bytes nor report a section that is not wholly inside them.
#include "ElfSection.h"
#include "VersionBlock.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryByteSource source(std::span(data, size));
    for (const char* name : {kVersionSectionName, ".shstrtab", ".text"})
    {
        ElfSectionPlace place;
        if (FindElfSection(source, name, place) == ElfStatus::Found &&
            (place.offset > size || place.size > size - place.offset))
        {
            std::abort();
        }
    }
    ProductVersion version;
    ReadVersionBlock(source, version);
    return 0;
}
