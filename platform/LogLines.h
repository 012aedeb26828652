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

// Opens a log file append-only, created when missing and never truncated. A symbolic link in
// its place is refused rather than followed to whatever it names, and so is anything that is not
// a regular file (a pipe in its place is refused, not waited on). Invalid when it cannot be
// opened; problem then says why ("cannot open PATH: it is a symbolic link"). lineOpen tells
// whether the file ends inside a line (cut short by an earlier failed write), so that the next
// writer starts on a line of its own; a log that may only be written is taken without that look.
CUniqueFd OpenForAppending(const std::filesystem::path& path, std::string& problem, bool& lineOpen);

// True when the file behind fd ends inside a line (its last byte is not a line feed); false for
// an empty file or one that cannot be read.
bool EndsInsideLine(int fd);

// Writes all of text to fd, going on after interruptions. False when the file took less.
bool WriteWhole(int fd, std::string_view text);
