// What the reading and the writing halves of FileIo.h share: the one-line error text and a
// write that goes on until everything is written.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>

namespace fileio
{

inline std::string Cause(const std::filesystem::path& path, const char* what, int err)
{
    return std::string("cannot ") + what + " '" + path.string() + "': " + std::strerror(err);
}

// Writes all of bytes to fd. 0, or the errno value of the write that failed.
inline int WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
        {
            if (errno != EINTR)
            {
                return errno;
            }
            continue;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace fileio
