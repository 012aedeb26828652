// The text of a progress line redrawn in place on a terminal: "[#####     ]  42%  what 992/1984",
// in fewer columns than the terminal has, so that it never wraps onto a second line.
#pragma once

#include <cstdint>
#include <string>

// part (0 to 1) is what the bar and the percentage show; what, done and total name the piece
// being moved and its bytes. The line takes at most width - 1 columns: the bar is as wide as
// the rest leaves (at most 40 marks, left out below 10), and what is cut when even that does
// not fit.
std::string ProgressBarText(int width, double part, const std::string& what, uint64_t done,
                            uint64_t total);
