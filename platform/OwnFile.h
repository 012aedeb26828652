// Files of the running user's own, looked at before what they hold is trusted: nothing is
// reached through a symbolic link, and only a regular file of the effective user with no other
// name, not larger than the caller allows, is taken. Files the program leaves beside its log or
// its database (spools, pending records, the database itself) are taken this way, so that
// another user cannot plant one or point the program at a file of theirs.
#pragma once

#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

// Why a file is not taken.
enum class FileRefusal
{
    None,
    Missing,    // nothing has the name
    Failed,     // it could not be looked at, opened or read (error says why)
    Link,       // a symbolic link
    NotRegular, // a folder, a pipe, a device…
    OtherUser,  // owned by another user
    OtherName,  // it has another name (a hard link)
    TooLarge,   // larger than the caller allows
    Replaced,   // what was opened is not what was looked at
};

struct FileCheck
{
    FileRefusal refusal = FileRefusal::None;
    int error = 0; // errno, for Missing and Failed

    bool Passed() const { return refusal == FileRefusal::None; }
};

// The refusal in the words the notes and problems put after the file's name ("it is a symbolic
// link"); the system's text of error for Missing and Failed. Empty for None and TooLarge: what a
// bound means is the caller's to say.
std::string RefusalText(const FileCheck& check);

// Looks at path itself, a link not followed: a regular file of the effective user with no other
// name, of most bytes at the most.
FileCheck CheckOwnFile(const std::filesystem::path& path,
                       std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

// CheckOwnFile, then opens path for reading without following a link or waiting on it, and
// makes sure that what is open is what was looked at. Invalid unless check passed.
CUniqueFd OpenOwnFile(const std::filesystem::path& path, std::uint64_t most, FileCheck& check);

// Whether path, a link not followed, still names the file open as fd.
bool NamesOpenFile(const std::filesystem::path& path, int fd);

// The whole file open as fd, read from its start, into text: at most most bytes. Refused as
// TooLarge when it holds more, as Failed when a read fails.
FileCheck ReadBounded(int fd, std::size_t most, std::string& text);
