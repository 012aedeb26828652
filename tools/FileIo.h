// Whole-file reads and all-or-nothing writes for the command-line tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace fileio
{

// The most bytes a whole-file read takes in: far above any payload or payload source, and low
// enough that a wrong file (a disk image, /dev/zero) gives an error, not an exhausted machine.
constexpr std::uint64_t kReadLimit = std::uint64_t{256} << 20;

// Reads the whole file, at most limit bytes. On failure (also a file larger than limit) returns
// false and sets error to one line naming the file and the cause.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::string& error, std::uint64_t limit = kReadLimit);

// Reads only the first head.size() bytes of the file (got says how many there were) and its
// size: a regular file's from its metadata, anything else by reading it through without
// keeping it, up to limit bytes. False with one line in error on failure.
bool ReadHeadAndSize(const std::filesystem::path& path, std::span<std::uint8_t> head,
                     std::size_t& got, std::uint64_t& size, std::string& error,
                     std::uint64_t limit = kReadLimit);

// Writes bytes to path so that path either holds all of them or is left as it was, also when
// the program is interrupted: the bytes go to a file without a name in the same folder
// (O_TMPFILE; a hidden temporary file where the file system has no such thing), are flushed to
// disk, and only then take the name. Only a regular file (or nothing) at path is replaced; a
// folder, device, FIFO or symbolic link there is refused. A replaced file keeps its permission
// bits; a new one gets 0666 less the umask. On failure returns false and sets error to one line.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string& error);

// Writes all of bytes to standard output. False with one line in error when that fails (a
// closed pipe, a full disk); a closed pipe never ends the program by SIGPIPE.
bool WriteToStandardOutput(std::span<const std::uint8_t> bytes, std::string& error);

} // namespace fileio
