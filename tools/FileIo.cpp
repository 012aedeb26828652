#include "FileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio
{

namespace
{

// Closes a descriptor on every path.
class CFd
{
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

std::string Cause(const std::filesystem::path& path, const char* what, int err)
{
    return std::string("cannot ") + what + " '" + path.string() + "': " + std::strerror(err);
}

} // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::string& error)
{
    bytes.clear();
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
    {
        error = Cause(path, "open", errno);
        return false;
    }
    std::uint8_t chunk[1 << 16];
    for (;;)
    {
        const ssize_t n = ::read(fd.get(), chunk, sizeof(chunk));
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            error = Cause(path, "read", errno);
            bytes.clear();
            return false;
        }
        if (n == 0)
        {
            return true;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string& error)
{
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
    {
        folder = ".";
    }
    std::string name = ".";
    name.append(path.filename().string()).append(".XXXXXX");
    std::string temp = (folder / name).string();
    CFd fd(::mkstemp(temp.data()));
    if (fd.get() < 0)
    {
        error = Cause(path, "write", errno);
        return false;
    }

    std::size_t done = 0;
    int err = 0;
    while (done < bytes.size() && err == 0)
    {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0)
        {
            if (errno != EINTR)
            {
                err = errno;
            }
            continue;
        }
        done += static_cast<std::size_t>(n);
    }
    if (err == 0 && ::fsync(fd.get()) != 0)
    {
        err = errno;
    }
    // mkstemp makes the file 0600; give it the mode a newly created file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (err == 0 && ::fchmod(fd.get(), 0666 & ~mask) != 0)
    {
        err = errno;
    }
    if (err == 0 && ::close(fd.release()) != 0)
    {
        err = errno;
    }
    if (err == 0 && std::rename(temp.c_str(), path.c_str()) != 0)
    {
        err = errno;
    }
    if (err != 0)
    {
        ::unlink(temp.c_str());
        error = Cause(path, "write", err);
        return false;
    }
    return true;
}

} // namespace fileio
