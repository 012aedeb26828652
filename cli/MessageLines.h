// The console's messages for people, written to a stream: on a terminal each line that is wider
// than the terminal is broken at blanks into rows that fit (its width asked at each message, so
// that a resize counts); elsewhere (a pipe, a file) the lines stay as they are, for the scripts
// and tests that read them.
#pragma once

#include <cstdio>
#include <string>

// text and a line break on stream.
void PutMessage(std::FILE* stream, const std::string& text);
