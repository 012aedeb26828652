// The small text files that describe generated payloads: one setting a line, "KEY VALUE...";
// blank lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct DescriptionLine
{
    int number = 0;   // from 1
    std::string key;  // the first word
    std::string rest; // the rest of the line, without surrounding blanks
};

// The settings of the file. False, with one line in error, when it cannot be read or holds a
// byte that is not printable ASCII or a tab.
bool ReadDescription(const std::filesystem::path& path, std::vector<DescriptionLine>& lines,
                     std::string& error);

// "'FILE' line N: what" for a complaint about one line.
std::string LineProblem(const std::filesystem::path& path, const DescriptionLine& line,
                        const std::string& what);

// The blank-separated words of text.
std::vector<std::string> SplitWords(const std::string& text);

// A whole unsigned number, decimal or 0x-hexadecimal, that fits 32 bits.
bool ParseNumber(const std::string& text, std::uint32_t& value);
