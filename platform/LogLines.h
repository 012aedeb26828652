// The three kinds of line of the update log, as they go into the file: time stamp first, one
// line feed last. Every writer of the log composes its lines here.
#pragma once

#include "UniqueFd.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

// "<time> - <title>: Version: <version>\n", where version is the program's version text.
std::string LogHeaderLine(const std::tm& time, const std::string& title);

// "<time> - <text>\n"; line breaks inside text are kept as they are.
std::string LogStatusLine(const std::tm& time, std::string_view text);

// "<time> - Exiting\n".
std::string LogEndLine(const std::tm& time);

// Opens a log file append-only, created when missing and never truncated; invalid when it
// cannot be opened or is not a regular file (a pipe in its place is refused, not waited on).
CUniqueFd OpenForAppending(const std::filesystem::path& path);

// Writes all of text to fd, going on after interruptions. False when the file took less.
bool WriteWhole(int fd, std::string_view text);
