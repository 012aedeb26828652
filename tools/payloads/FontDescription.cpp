/*
 * Turns the lines from ReadDescription into a checked FontDescription. Each key has its own
 * branch, with helpers for character lists and styles, and the first bad line ends the reading
 * with its number in the error. What concerns the whole file, required settings and the total of
 * faces, is checked after the last line. The caller's description is emptied at the start and
 * filled only on success.
 */
#include "FontDescription.h"

#include "DescriptionFile.h"
#include "GeneratorArgs.h"

#include <algorithm>
#include <set>

namespace
{

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// The words may come in any order and overlap, since the set sorts them and drops repeats: "65
// 32-34 33" gives 32, 33, 34, 65. Fails on an empty list or more than 65535 characters.
bool ParseCharacters(const std::string& text, std::vector<std::uint32_t>& characters)
{
    std::set<std::uint32_t> set;
    const std::vector<std::string> words = SplitWords(text);
    for (const std::string& word : words)
    {
        const auto dash = word.find('-');
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        // A single number is treated as a range of one. With a dash both sides must be numbers, so
        // "-5", "5-" and "1-2-3" are refused.
        if (dash == std::string::npos)
        {
            if (!ParseNumber(word, first))
            {
                return false;
            }
            last = first;
        }
        else if (!ParseNumber(word.substr(0, dash), first) ||
                 !ParseNumber(word.substr(dash + 1), last))
        {
            return false;
        }
        // The upper bound is checked before the loop, which also keeps c from wrapping round to 0
        // at the largest 32-bit value and never ending.
        if (first > last || last > kMaxCodePoint)
        {
            return false;
        }
        for (std::uint32_t c = first; c <= last; ++c)
        {
            set.insert(c);
        }
    }
    characters.assign(set.begin(), set.end());
    return !characters.empty() && characters.size() <= 0xFFFF;
}

// On failure what holds the complaint without file or line, which the caller adds. The font file
// is a single word, so its path cannot contain blanks.
bool ParseStyle(const std::string& text, FontStyleSource& style, std::string& what)
{
    const std::vector<std::string> words = SplitWords(text);
    if (words.size() < 3)
    {
        what = "a style line is \"style regular|bold FONTFILE SIZE...\"";
        return false;
    }
    if (words[0] == "regular")
    {
        style.style = payloadformat::FontStyle::Regular;
    }
    else if (words[0] == "bold")
    {
        style.style = payloadformat::FontStyle::Bold;
    }
    else
    {
        what = "the style '" + words[0] + "' is not regular or bold";
        return false;
    }
    style.file = words[1];
    for (std::size_t i = 2; i < words.size(); ++i)
    {
        std::uint32_t size = 0;
        if (!ParseNumber(words[i], size) || size < kMinFontPixels || size > kMaxFontPixels)
        {
            what = "the size '" + words[i] + "' is not a pixel size from " +
                   std::to_string(kMinFontPixels) + " to " + std::to_string(kMaxFontPixels);
            return false;
        }
        // The range check above makes the narrowing to 16 bits lossless.
        style.sizes.push_back(static_cast<std::uint16_t>(size));
    }
    return true;
}

} // namespace

bool ReadFontDescription(const std::filesystem::path& path, FontDescription& description,
                         std::string& error)
{
    description = {};
    std::vector<DescriptionLine> lines;
    if (!ReadDescription(path, lines, error))
    {
        return false;
    }
    // Settings are gathered here so that a failure halfway leaves the caller's description empty.
    // A repeated package, characters or bits line replaces the earlier one, while style lines add
    // up.
    FontDescription result;
    for (const DescriptionLine& line : lines)
    {
        if (line.key == "package")
        {
            result.package = line.rest;
        }
        else if (line.key == "characters")
        {
            if (!ParseCharacters(line.rest, result.characters))
            {
                error = LineProblem(path, line,
                                    "characters are code points and ranges FIRST-LAST up to "
                                    "0x10FFFF");
                return false;
            }
        }
        else if (line.key == "bits")
        {
            std::uint32_t bits = 0;
            if (!ParseNumber(line.rest, bits) || (bits != 1 && bits != 2 && bits != 4 && bits != 8))
            {
                error = LineProblem(path, line, "bits is 1, 2, 4 or 8");
                return false;
            }
            result.bitsPerPixel = static_cast<std::uint8_t>(bits);
        }
        else if (line.key == "style")
        {
            FontStyleSource style;
            std::string what;
            if (!ParseStyle(line.rest, style, what))
            {
                error = LineProblem(path, line, what);
                return false;
            }
            result.styles.push_back(std::move(style));
        }
        else
        {
            error = LineProblem(path, line, "unknown setting '" + line.key + "'");
            return false;
        }
    }
    // Zero bits can only mean that no bits line was read, because the branch above refuses 0.
    if (result.characters.empty() || result.bitsPerPixel == 0 || result.styles.empty())
    {
        error = Quoted(path) + " needs a characters line, a bits line and a style line";
        return false;
    }
    // A face is one style at one size, so two style lines with three sizes each count as 6 faces.
    std::size_t faces = 0;
    for (const FontStyleSource& style : result.styles)
    {
        faces += style.sizes.size();
    }
    if (faces > payloadformat::kMaxFontFaces)
    {
        error = Quoted(path) + " asks for " + std::to_string(faces) + " faces; a font " +
                "has at most " + std::to_string(payloadformat::kMaxFontFaces);
        return false;
    }
    description = std::move(result);
    return true;
}
