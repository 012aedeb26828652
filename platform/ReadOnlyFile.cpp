/*
 * Serves positioned reads from a regular file, within the size taken at opening. Until Open
 * succeeds every read fails, and a failed Open also drops the file held before.
 */
#include "ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

bool CReadOnlyFile::Open(const std::filesystem::path& path)
{
    m_fd.Reset();
    m_size = 0;
    // Non-blocking, so that a pipe without a writer is refused instead of waited for.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsValid())
    {
        return false;
    }
    struct stat status = {};
    // Asking the descriptor, not the path, ties the check to the very file that is read later.
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
    {
        return false;
    }
    m_size = static_cast<std::uint64_t>(status.st_size);
    m_fd = std::move(fd);
    return true;
}

bool CReadOnlyFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out)
{
    // The offset is compared first, so the subtraction cannot wrap: with size 100 and offset 90,
    // at most 10 bytes pass.
    if (!m_fd.IsValid() || offset > m_size || out.size() > m_size - offset)
    {
        return false;
    }
    std::size_t done = 0;
    // One pread may return fewer bytes than asked for.
    while (done < out.size())
    {
        const std::uint64_t at = offset + done;
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        {
            return false;
        }
        const ssize_t n =
            ::pread(m_fd.Get(), out.data() + done, out.size() - done, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            // An error, or the file became shorter since it was opened.
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
