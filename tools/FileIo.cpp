/*
 * Reads files whole or by their head and size, and writes bytes to standard output. Failures come
 * back as false with a message that names the path and the cause. Both readers open the file, ask
 * for its status and then read through ReadSome, which hides interruptions by signals. Regular
 * files announce their size, while for pipes and the like it is found by reading to the end, with
 * the caller's limit keeping that bounded.
 */
#include "FileIo.h"

#include "FileIoDetail.h"
#include "UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio
{

namespace
{

// The shift by 20 turns bytes into whole MiB, rounding down: a limit of 67108864 reads as 64 MiB.
std::string TooLarge(const std::filesystem::path& path, std::uint64_t limit)
{
    std::string text = "'";
    text.append(path.string()).append("' is larger than ");
    return text.append(std::to_string(limit >> 20)).append(" MiB, the most that is read");
}

// Reads at most count bytes into buffer, going on after interruptions; -1 with errno on error.
ssize_t ReadSome(int fd, std::uint8_t* buffer, std::size_t count)
{
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, count);
        if (n >= 0 || errno != EINTR)
        {
            return n;
        }
    }
}

} // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::string& error, std::uint64_t limit)
{
    bytes.clear();
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info
    {
    };
    // Both calls leave their cause in errno, and a failed status query is reported as a failed
    // open.
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0)
    {
        error = Cause(path, "open", errno);
        return false;
    }
    // Refuses an oversized regular file before reading any of it. Other kinds have no meaningful
    // size here and are checked in the loop alone.
    if (S_ISREG(info.st_mode))
    {
        if (static_cast<std::uint64_t>(info.st_size) > limit)
        {
            error = TooLarge(path, limit);
            return false;
        }
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    std::uint8_t chunk[1 << 16];
    for (;;)
    {
        const ssize_t n = ReadSome(fd.Get(), chunk, sizeof(chunk));
        if (n < 0)
        {
            error = Cause(path, "read", errno);
            bytes.clear();
            return false;
        }
        if (n == 0)
        {
            return true;
        }
        // Checked before the chunk is added, so bytes never exceeds the limit. This still matters
        // for regular files, which can grow after their size was taken.
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
        {
            error = TooLarge(path, limit);
            bytes.clear();
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

bool ReadHeadAndSize(const std::filesystem::path& path, std::span<std::uint8_t> head,
                     std::size_t& got, std::uint64_t& size, std::string& error, std::uint64_t limit)
{
    got = 0;
    size = 0;
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info
    {
    };
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0)
    {
        error = Cause(path, "open", errno);
        return false;
    }
    // A read may return fewer bytes than asked for, so it repeats until head is full or the file
    // ends. A file shorter than head is no error; got tells how much of it is valid.
    while (got < head.size())
    {
        const ssize_t n = ReadSome(fd.Get(), head.data() + got, head.size() - got);
        if (n < 0)
        {
            error = Cause(path, "read", errno);
            return false;
        }
        if (n == 0)
        {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // The size comes from the file's status, so the rest is not read and limit plays no part.
    if (S_ISREG(info.st_mode))
    {
        size = static_cast<std::uint64_t>(info.st_size);
        return true;
    }
    // What went into head has already been consumed, so counting starts there; the rest is read
    // only to be counted and is then dropped.
    size = got;
    std::uint8_t chunk[1 << 16];
    for (;;)
    {
        const ssize_t n = ReadSome(fd.Get(), chunk, sizeof(chunk));
        if (n < 0)
        {
            error = Cause(path, "read", errno);
            return false;
        }
        if (n == 0)
        {
            return true;
        }
        size += static_cast<std::uint64_t>(n);
        if (size > limit)
        {
            error = TooLarge(path, limit);
            return false;
        }
    }
}

bool WriteToStandardOutput(std::span<const std::uint8_t> bytes, std::string& error)
{
    // A closed pipe must end in this error, not in SIGPIPE: the signal is held while writing,
    // and one the write raised is taken off before it is let through again.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    const bool held = ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before) == 0;
    const int err = WriteAll(STDOUT_FILENO, bytes);
    if (held)
    {
        // If the caller had the signal blocked already, a pending one is left in place, since it
        // may not stem from this write.
        if (err == EPIPE && sigismember(&before, SIGPIPE) == 0)
        {
            // A zero wait only polls: it takes the pending signal and returns at once if there is
            // none.
            const timespec none{};
            ::sigtimedwait(&pipeSignal, nullptr, &none);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (err != 0)
    {
        error = Cause("standard output", "write", err);
        return false;
    }
    return true;
}

} // namespace fileio
