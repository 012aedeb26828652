/*
 * Walks the text one UTF-8 sequence at a time: the decoder reports a length and a code point, and
 * PrintableText copies or escapes that sequence, or escapes a single byte when the length is 0.
 * OneLine works on bytes and keeps its own state. A caller that wants both folds first, because
 * PrintableText turns a line feed into the visible text \x0A, which OneLine no longer sees as a
 * blank.
 */
#include "PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace
{

void AppendByteEscape(std::string& out, unsigned char byte)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
    out += buffer;
}

// The length of the valid UTF-8 sequence that starts text[at], or 0 when there is none (a stray
// continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, a cut sequence).
size_t Utf8SequenceLength(std::string_view text, size_t at, uint32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t minimum = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    }
    else
    {
        return 0;
    }
    if (at + length > text.size())
    {
        return 0;
    }
    for (size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u)
        {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800, and is rejected.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    {
        return 0;
    }
    return length;
}

} // namespace

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size())
    {
        uint32_t codePoint = 0;
        const size_t length = Utf8SequenceLength(text, at, codePoint);
        if (length == 0)
        {
            AppendByteEscape(out, static_cast<unsigned char>(text[at]));
            // Only one byte is skipped, so a valid character behind a broken lead survives: E2 41
            // becomes \xE2 followed by A.
            ++at;
            continue;
        }
        if (codePoint < 0x20 || codePoint == 0x7F)
        {
            AppendByteEscape(out, static_cast<unsigned char>(codePoint));
        }
        else if (codePoint >= 0x80 && codePoint <= 0x9F)
        {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(codePoint));
            out += buffer;
        }
        else
        {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string OneLine(std::string_view text)
{
    std::string line;
    bool blank = false;
    for (const char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        {
            // Leading blanks leave the flag false, and trailing ones set it with no character left
            // to emit the space.
            blank = !line.empty();
            continue;
        }
        if (blank)
        {
            line += ' ';
            blank = false;
        }
        line += c;
    }
    return line;
}
