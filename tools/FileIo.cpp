#include "FileIo.h"

#include "UniqueFd.h"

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

std::string Cause(const std::filesystem::path& path, const char* what, int err)
{
    return std::string("cannot ") + what + " '" + path.string() + "': " + std::strerror(err);
}

} // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::string& error)
{
    bytes.clear();
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
    {
        error = Cause(path, "open", errno);
        return false;
    }
    std::uint8_t chunk[1 << 16];
    for (;;)
    {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof(chunk));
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
    CUniqueFd fd(::mkstemp(temp.data()));
    if (fd.Get() < 0)
    {
        error = Cause(path, "write", errno);
        return false;
    }

    std::size_t done = 0;
    int err = 0;
    while (done < bytes.size() && err == 0)
    {
        const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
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
    if (err == 0 && ::fsync(fd.Get()) != 0)
    {
        err = errno;
    }
    // mkstemp makes the file 0600; give it the mode a newly created file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (err == 0 && ::fchmod(fd.Get(), 0666 & ~mask) != 0)
    {
        err = errno;
    }
    if (err == 0 && ::close(fd.Release()) != 0)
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
