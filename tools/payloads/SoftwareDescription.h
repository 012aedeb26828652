// The description of the application software payload, from which its body is generated.
//
//   version 0x07001100     the version word the image carries
//   seed 0x4c554d4f        starts the generator of the code section
//   code 300000            bytes of generated code (a multiple of 4)
//   string TEXT            one entry of the string table (repeatable)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SoftwareDescription
{
    std::uint32_t version = 0;
    std::uint32_t seed = 0;
    std::uint32_t codeBytes = 0;
    std::vector<std::string> strings;
};

// False, with one line naming the file and line in error, for a description that cannot be
// read, has an unknown key or a bad value, or lacks the version, the seed or the code size.
bool ReadSoftwareDescription(const std::filesystem::path& path, SoftwareDescription& description,
                             std::string& error);
