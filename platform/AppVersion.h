// The program's own version, read from the version block of its file every time it is asked
// for (nothing is cached), and the short version text shown to people.
#pragma once

#include "VersionBlock.h"

#include <cstdint>
#include <filesystem>
#include <string>

// Reads the version block of an executable file.
VersionStatus ReadVersionFile(const std::filesystem::path& file, ProductVersion& version);

// Stores the product version words of file into the destinations that are given (either may
// be null). False, leaving both untouched, when the file has no readable version block.
bool GetAppVersionInfoFrom(const std::filesystem::path& file, std::uint32_t* high,
                           std::uint32_t* low);

// The same for the running program's own file.
bool GetAppVersionInfo(std::uint32_t* high, std::uint32_t* low);

// The version text of two product version words: the first number, a point and the third
// number with at least two digits ("7.11" for 7.0.11.0, "7.05" for 7.2.5.9).
std::string FormatVersionText(std::uint32_t high, std::uint32_t low);

// Fills text with the version text of file, or "0.00" when it has no readable version block.
void GetAppVersionStringFrom(const std::filesystem::path& file, std::string& text);

// The same for the running program's own file.
void GetAppVersionString(std::string& text);
