/*
 * Turns a whole text into a 32-bit number, refusing empty, signed, partly numeric or too large
 * input.
 */
#include "NumberText.h"

#include <charconv>

std::optional<uint32_t> ParseWord(std::string_view text)
{
    int base = 10;
    std::size_t skip = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        base = 16;
        skip = 2;
    }
    uint32_t value = 0;
    const char* begin = text.data() + skip;
    const char* end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(begin, end, value, base);
    // A bare "0x" stays decimal, stops at the x and fails here.
    if (begin == end || status != std::errc() || stop != end)
    {
        return std::nullopt;
    }
    return value;
}
