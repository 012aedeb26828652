// Text that came from outside (a socket's name, a unit's serial number, a row of the shared
// history server) made safe to print on a terminal or write into the log: no byte of it can move
// the cursor, retitle a window, clear the screen or break a line; and a text of several lines
// folded onto one.
#pragma once

#include <string>
#include <string_view>

// Returns text with every control character (C0, DEL and the C1 range U+0080..U+009F) written
// as a visible escape ("\x1B", "\u009B") and every byte that is not part of valid UTF-8 written
// as "\xFF"; a backslash stays a backslash. Valid printable UTF-8 comes out unchanged, so text
// that was already safe is returned as it was.
std::string PrintableText(std::string_view text);

// A text on one line: line breaks, tabs and runs of blanks become one blank, and the ends are
// trimmed.
std::string OneLine(std::string_view text);
