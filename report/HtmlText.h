// Text from outside (unit paths, serial numbers, host names, result texts) made safe to stand in
// an HTML page, as element content or as a quoted attribute value.
#pragma once

#include <string>
#include <string_view>

// Returns text with &, <, >, " and ' written as character references, control characters and
// bytes that are not UTF-8 written as visible escapes (PrintableText.h), and line breaks and
// tabs as single spaces, so that nothing in it can open an element, end an attribute value or
// run a script.
std::string HtmlText(std::string_view text);

// At most limit characters of text (cut on a UTF-8 character boundary), ending in "…" when cut.
std::string ShortenedText(std::string_view text, std::size_t limit);
