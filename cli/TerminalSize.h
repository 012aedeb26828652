// The size of the terminal a console front end writes to, asked of the terminal, and asked
// again once it has been resized.
#pragma once

#include <cstdio>

// The columns of the terminal behind stream; fallback when it is none.
int TerminalWidth(std::FILE* stream, int fallback = 100);

// From now on a resize of the terminal (SIGWINCH) is noted for TerminalResized. The handler only
// sets a flag; system calls it interrupts are resumed.
void WatchTerminalResize();

// True once after each resize since the last call.
bool TerminalResized();

// The narrowest terminal the console's redrawn lines are fitted to.
constexpr int kNarrowestTerminal = 40;
