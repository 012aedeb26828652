/*
 * Turns raw text into page text in three passes, and shortens long text by counting characters
 * instead of bytes.
 */
#include "HtmlText.h"

#include "PrintableText.h"

namespace
{

// &, <, >, " and ' as character references.
std::string HtmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::string HtmlText(std::string_view text)
{
    // Line breaks and tabs become spaces before PrintableText can turn them into visible escapes.
    // The character references come last, so that they also cover what PrintableText returns.
    std::string flat;
    flat.reserve(text.size());
    for (const char c : text)
    {
        flat.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
    }
    return HtmlEscaped(PrintableText(flat));
}

std::string ShortenedText(std::string_view text, std::size_t limit)
{
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        // A byte of the form 10xxxxxx continues a character and is not counted. With limit 2,
        // "añb" is cut before the b, while "añ" stays whole.
        if ((static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U)
        {
            if (characters == limit)
            {
                return std::string(text.substr(0, at)) + "\u2026";
            }
            ++characters;
        }
    }
    return std::string(text);
}
