/*
 * Runs a table of byte strings through PrintableText and compares each result with the exact text
 * expected. Valid printable UTF-8 must come back unchanged; control characters and malformed
 * sequences must come back as visible escapes.
 */
#include "PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct PrintableCase
{
    const char* what;
    std::string in;
    std::string out;
};

TEST(PrintableText, EscapesWhatATerminalWouldActOnAndKeepsTheRest)
{
    // The C1 literal is split because its hex escape would otherwise take in the 2 that follows;
    // the NUL case gives a length because a plain literal would end there.
    const PrintableCase cases[] = {
        {"plain text", "sim:/tmp/u/units/unit0", "sim:/tmp/u/units/unit0"},
        {"UTF-8 kept", "Einheit \xC3\xBC \xE2\x80\xA6 \xF0\x9F\x94\x8C",
         "Einheit \xC3\xBC \xE2\x80\xA6 \xF0\x9F\x94\x8C"},
        {"clear screen", "unit\x1B[2J", "unit\\x1B[2J"},
        {"window title", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"line break and return", "a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
        {"DEL", "x\x7Fy", "x\\x7Fy"},
        {"C1 CSI",
         "x\xC2\x9B"
         "2J",
         "x\\u009B2J"},
        {"stray continuation", "x\x80y", "x\\x80y"},
        {"lone lead byte at the end", "x\xE2\x80", "x\\xE2\\x80"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PrintableText(c.in), c.out) << c.what;
    }
}

} // namespace
