// Whole-file reads and all-or-nothing writes for the command-line tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace fileio
{

// Reads the whole file. On failure returns false and sets error to one line naming the file
// and the cause.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::string& error);

// Writes bytes to path through a temporary file in the same folder that is renamed over path
// only once everything is written and flushed: path either holds all of bytes or is left as
// it was. On failure returns false and sets error to one line.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string& error);

} // namespace fileio
