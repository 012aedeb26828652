// What a simulated unit received, written out as files: one file per contiguous memory region,
// named by its start address in hexadecimal ("region-80000000.bin"), the pre-write kept apart
// ("prewrite-ffffffff.bin"), the pictures it received as PNG files ("splash.png",
// "screen-orvo-200.png", ...; see ReceivedPayloads.h), and "index.txt" listing the files one a
// line ("FILE START BYTES") followed by the verdicts on the payloads as "# " lines.
#pragma once

#include "SimulatedUnit.h"

#include <filesystem>
#include <string>
#include <vector>

// Makes folder ready for a dump: creates it when missing; false with one line in error when it
// cannot be created, is not a directory, or already holds files (a dump never mixes with, or
// overwrites, an earlier one).
bool PrepareDumpFolder(const std::filesystem::path& folder, std::string& error);

// Writes the dump of unit into folder (prepared before) and gives the verdicts on its payloads
// (a verdict that finds a payload damaged is not an error). False with one line in error naming
// the file that could not be written.
bool WriteMemoryDump(const CSimulatedUnit& unit, const std::filesystem::path& folder,
                     std::vector<std::string>& verdicts, std::string& error);
