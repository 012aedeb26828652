#include "TextFit.h"

#include <algorithm>

namespace
{

constexpr char kEllipsis[] = "…";

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (const char c : text)
    {
        width += IsContinuation(c) ? 0U : 1U;
    }
    return width;
}

std::string CutText(const std::string& text, std::size_t width)
{
    if (DisplayWidth(text) <= width)
    {
        return text;
    }
    if (width == 0)
    {
        return {};
    }
    // The longest start of width - 1 columns, ended on a character's boundary.
    const std::size_t room = width - 1;
    std::size_t end = 0;
    std::size_t columns = 0;
    while (end < text.size())
    {
        std::size_t next = end + 1;
        while (next < text.size() && IsContinuation(text[next]))
        {
            ++next;
        }
        if (columns + 1 > room)
        {
            break;
        }
        ++columns;
        end = next;
    }
    std::string head = text.substr(0, end);
    // A word cut in two reads as mush: end after the last whole word, when that keeps at least
    // half of the room.
    if (end < text.size() && text[end] != ' ')
    {
        const std::size_t blank = head.find_last_of(' ');
        if (blank != std::string::npos && DisplayWidth(head.substr(0, blank)) * 2 >= room)
        {
            head.resize(blank);
        }
    }
    while (!head.empty() && head.back() == ' ')
    {
        head.pop_back();
    }
    return head + kEllipsis;
}

std::string CutTextStart(const std::string& text, std::size_t width)
{
    const std::size_t columns = DisplayWidth(text);
    if (columns <= width)
    {
        return text;
    }
    if (width == 0)
    {
        return {};
    }
    // Past the first columns - width + 1 characters: the end keeps width - 1 columns.
    std::size_t skip = columns - width + 1;
    std::size_t start = 0;
    while (start < text.size() && (skip > 0 || IsContinuation(text[start])))
    {
        skip -= IsContinuation(text[start]) ? 0U : 1U;
        ++start;
    }
    return kEllipsis + text.substr(start);
}

std::string PadText(const std::string& text, std::size_t width)
{
    const std::size_t columns = DisplayWidth(text);
    return columns >= width ? text : text + std::string(width - columns, ' ');
}

std::size_t WidestLine(const std::string& text)
{
    std::size_t widest = 0;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        widest = std::max(widest, DisplayWidth(text.substr(start, end - start)));
        start = end + 1;
    }
    return widest;
}

namespace
{

// One line (no line break in it) broken at blanks into rows of width columns at most.
std::string WrapLine(const std::string& line, std::size_t width)
{
    if (DisplayWidth(line) <= width)
    {
        return line;
    }
    const std::string indent = width < kWrapIndentFrom ? "" : "  ";
    // The line's own leading blanks belong to its first word.
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
    {
        return line;
    }
    std::string wrapped = line.substr(0, start);
    std::size_t rowColumns = DisplayWidth(wrapped);
    bool rowHasWord = false;
    std::size_t gapStart = start;
    while (start != std::string::npos)
    {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        const std::string word = line.substr(start, end - start);
        const std::string gap = line.substr(gapStart, start - gapStart);
        const std::size_t wordColumns = DisplayWidth(word);
        if (rowHasWord && rowColumns + gap.size() + wordColumns > width)
        {
            wrapped += "\n" + indent;
            rowColumns = indent.size();
        }
        else
        {
            wrapped += gap;
            rowColumns += gap.size();
        }
        wrapped += word;
        rowColumns += wordColumns;
        rowHasWord = true;
        gapStart = end;
        start = line.find_first_not_of(' ', end);
    }
    // Blanks that end the line stay when they fit.
    const std::string trailing = line.substr(gapStart);
    if (rowColumns + trailing.size() <= width)
    {
        wrapped += trailing;
    }
    return wrapped;
}

} // namespace

std::string WrapText(const std::string& text, std::size_t width)
{
    if (width == 0)
    {
        return text;
    }
    std::string wrapped;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        wrapped += WrapLine(text.substr(start, end - start), width);
        if (end == text.size())
        {
            return wrapped;
        }
        wrapped += '\n';
        start = end + 1;
    }
}
