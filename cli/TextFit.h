// Texts fitted to a terminal's columns: how many columns a text takes, a text cut to a number of
// columns with "…" where the cut is (at its end, or at its start), and a text broken at blanks
// into rows of a number of columns.
#pragma once

#include <cstddef>
#include <string>

// The columns text takes on a terminal: one per character (UTF-8 continuation bytes take none).
std::size_t DisplayWidth(const std::string& text);

// text when it fits in width columns; otherwise its start and "…", in width columns at most,
// cut after a whole word where one ends in the second half of the room.
std::string CutText(const std::string& text, std::size_t width);

// text when it fits in width columns; otherwise "…" and its end, in width columns at most: for
// texts whose end tells them apart (a unit's path).
std::string CutTextStart(const std::string& text, std::size_t width);

// text followed by blanks up to width columns (nothing added when it is as wide or wider).
std::string PadText(const std::string& text, std::size_t width);

// The columns of the widest line of text.
std::size_t WidestLine(const std::string& text);

// text with each of its lines wider than width columns broken at blanks into lines of width
// columns at most; the blanks at a break go, every other character stays. A line's further rows
// start with two blanks (not when width is under kWrapIndentFrom: there every column counts). A
// word wider than the room stays whole, on a row of its own. width 0 leaves text as it is.
std::string WrapText(const std::string& text, std::size_t width);

// The narrowest width whose further rows are indented.
constexpr std::size_t kWrapIndentFrom = 20;
