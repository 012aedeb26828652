// The all-or-nothing write of FileIo.h.
#include "FileIo.h"

#include "FileIoDetail.h"
#include "UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio
{

namespace
{

// Holds off the signals that end a program at a keyboard or a logout, for the few calls that
// must not be cut apart; one that arrives meanwhile takes effect when this goes.
class CSignalsHeld
{
public:
    CSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        sigaddset(&held, SIGQUIT);
        m_Held = ::sigprocmask(SIG_BLOCK, &held, &m_Before) == 0;
    }
    ~CSignalsHeld()
    {
        if (m_Held)
        {
            ::sigprocmask(SIG_SETMASK, &m_Before, nullptr);
        }
    }
    CSignalsHeld(const CSignalsHeld&) = delete;
    CSignalsHeld& operator=(const CSignalsHeld&) = delete;

private:
    sigset_t m_Before{};
    bool m_Held = false;
};

// A name beside path that nothing else uses, for the moment between linking and renaming.
std::string SiblingName(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    std::string name = ".";
    name.append(path.filename().string()).append(".").append(std::to_string(::getpid()));
    return (folder / name.append(".tmp")).string();
}

// Flushes the folder, so that the new name survives a power cut as the bytes do.
void SyncFolder(const std::filesystem::path& folder)
{
    CUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsValid())
    {
        ::fsync(fd.Get());
    }
}

// Writes bytes into fd, flushes them and sets the mode. 0 or an errno value.
int Fill(int fd, std::span<const std::uint8_t> bytes, mode_t mode)
{
    int err = WriteAll(fd, bytes);
    if (err == 0 && ::fchmod(fd, mode) != 0)
    {
        err = errno;
    }
    if (err == 0 && ::fsync(fd) != 0)
    {
        err = errno;
    }
    return err;
}

// The nameless way: the file has no name until it is complete, so an interruption at any point
// leaves nothing behind. -1 when the file system cannot make nameless files, else 0 or an
// errno value.
int WriteNameless(const std::filesystem::path& folder, const std::filesystem::path& path,
                  bool replacing, std::span<const std::uint8_t> bytes, mode_t mode)
{
    CUniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.IsValid())
    {
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? -1 : errno;
    }
    const int err = Fill(fd.Get(), bytes, mode);
    if (err != 0)
    {
        return err;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
    if (!replacing)
    {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    }
    // A name cannot be linked over an existing one: link beside it, then rename over it, with
    // the stop signals held so that the two calls are not cut apart.
    const CSignalsHeld held;
    const std::string sibling = SiblingName(folder, path);
    ::unlink(sibling.c_str()); // left by an earlier run of this process id, if at all
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, sibling.c_str(), AT_SYMLINK_FOLLOW) != 0)
    {
        return errno == ENOENT ? -1 : errno; // no /proc: take the other way
    }
    if (std::rename(sibling.c_str(), path.c_str()) != 0)
    {
        const int renameErr = errno;
        ::unlink(sibling.c_str());
        return renameErr;
    }
    return 0;
}

// The way with a hidden temporary file, for file systems without nameless files. The stop
// signals are held while the file has its temporary name, so it never stays behind.
int WriteThroughTemporary(const std::filesystem::path& folder, const std::filesystem::path& path,
                          std::span<const std::uint8_t> bytes, mode_t mode)
{
    const CSignalsHeld held;
    std::string name = ".";
    name.append(path.filename().string()).append(".XXXXXX");
    std::string temp = (folder / name).string();
    CUniqueFd fd(::mkstemp(temp.data()));
    if (!fd.IsValid())
    {
        return errno;
    }
    int err = Fill(fd.Get(), bytes, mode);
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
    }
    return err;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string& error)
{
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
    {
        folder = ".";
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat info
    {
    };
    const bool replacing = ::lstat(path.c_str(), &info) == 0;
    if (replacing)
    {
        if (!S_ISREG(info.st_mode))
        {
            error = "'";
            error.append(path.string())
                .append("' is not a regular file (a folder, device, FIFO or symbolic link); "
                        "only a regular file is replaced");
            return false;
        }
        mode = info.st_mode & 07777;
    }
    else if (errno != ENOENT)
    {
        error = Cause(path, "write", errno);
        return false;
    }
    int err = WriteNameless(folder, path, replacing, bytes, mode);
    if (err == -1)
    {
        err = WriteThroughTemporary(folder, path, bytes, mode);
    }
    if (err != 0)
    {
        error = Cause(path, "write", err);
        return false;
    }
    SyncFolder(folder);
    return true;
}

} // namespace fileio
