/*
 * Reads a text file of settings into numbered key and rest pairs, and offers the small parsers
 * that callers apply to the rest. ReadDescription checks and splits the bytes in one pass but
 * gives keys no meaning. Callers keep each entry's number so that LineProblem can point back to
 * the line.
 */
#include "DescriptionFile.h"

#include "FileIo.h"
#include "GeneratorArgs.h"

#include <charconv>
#include <sstream>

namespace
{

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
    {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

bool ReadDescription(const std::filesystem::path& path, std::vector<DescriptionLine>& lines,
                     std::string& error)
{
    lines.clear();
    std::vector<std::uint8_t> bytes;
    if (!fileio::ReadWholeFile(path, bytes, error))
    {
        return false;
    }
    int number = 1;
    std::string line;
    // The index runs one past the last byte, so a final line without a newline is still stored.
    for (std::size_t i = 0; i <= bytes.size(); ++i)
    {
        if (i < bytes.size() && bytes[i] != '\n')
        {
            const std::uint8_t c = bytes[i];
            if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\r')
            {
                error = Quoted(path) + " line " + std::to_string(number) +
                        ": a byte that is not printable ASCII";
                lines.clear();
                return false;
            }
            // Carriage returns are dropped, so CRLF files read like LF files.
            if (c != '\r')
            {
                line += static_cast<char>(c);
            }
            continue;
        }
        const std::string text = Trim(line);
        if (!text.empty() && text[0] != '#')
        {
            const auto blank = text.find_first_of(" \t");
            DescriptionLine entry;
            entry.number = number;
            entry.key = text.substr(0, blank);
            // A key that stands alone gets an empty rest, which the caller has to judge.
            entry.rest = blank == std::string::npos ? "" : Trim(text.substr(blank));
            lines.push_back(std::move(entry));
        }
        line.clear();
        ++number;
    }
    return true;
}

std::string LineProblem(const std::filesystem::path& path, const DescriptionLine& line,
                        const std::string& what)
{
    return Quoted(path) + " line " + std::to_string(line.number) + ": " + what;
}

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
    {
        words.push_back(word);
    }
    return words;
}

// The prefix is skipped by hand because from_chars does not accept it: "0x1F" is read as "1F" in
// base 16 and gives 31. A bare "0x" stays decimal and fails at the x, as do signs, trailing
// characters and values over 32 bits.
bool ParseNumber(const std::string& text, std::uint32_t& value)
{
    int base = 10;
    std::size_t skip = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        base = 16;
        skip = 2;
    }
    const char* begin = text.data() + skip;
    const char* end = text.data() + text.size();
    const auto [rest, code] = std::from_chars(begin, end, value, base);
    return begin != end && code == std::errc() && rest == end;
}
