#include "OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileCheck FromErrno()
{
    const int error = errno;
    return {error == ENOENT ? FileRefusal::Missing : FileRefusal::Failed, error};
}

FileCheck Check(const struct stat& named, std::uint64_t most)
{
    if (S_ISLNK(named.st_mode))
    {
        return {FileRefusal::Link, 0};
    }
    if (!S_ISREG(named.st_mode))
    {
        return {FileRefusal::NotRegular, 0};
    }
    if (named.st_uid != ::geteuid())
    {
        return {FileRefusal::OtherUser, 0};
    }
    if (named.st_nlink != 1)
    {
        return {FileRefusal::OtherName, 0};
    }
    if (static_cast<std::uint64_t>(named.st_size) > most)
    {
        return {FileRefusal::TooLarge, 0};
    }
    return {};
}

// The file's own status, a link not followed; its check when it cannot be had.
FileCheck LookAt(const std::filesystem::path& path, struct stat& named)
{
    return ::lstat(path.c_str(), &named) == 0 ? FileCheck{} : FromErrno();
}

} // namespace

std::string RefusalText(const FileCheck& check)
{
    switch (check.refusal)
    {
    case FileRefusal::Missing:
    case FileRefusal::Failed:
        return std::strerror(check.error);
    case FileRefusal::Link:
        return "it is a symbolic link";
    case FileRefusal::NotRegular:
        return "it is not a regular file";
    case FileRefusal::OtherUser:
        return "it belongs to another user";
    case FileRefusal::OtherName:
        return "it has another name (a hard link)";
    case FileRefusal::Replaced:
        return "it was replaced while it was looked at";
    case FileRefusal::None:
    case FileRefusal::TooLarge:
        break;
    }
    return {};
}

FileCheck CheckOwnFile(const std::filesystem::path& path, std::uint64_t most)
{
    struct stat named = {};
    const FileCheck looked = LookAt(path, named);
    return looked.Passed() ? Check(named, most) : looked;
}

CUniqueFd OpenOwnFile(const std::filesystem::path& path, std::uint64_t most, FileCheck& check)
{
    struct stat named = {};
    check = LookAt(path, named);
    if (check.Passed())
    {
        check = Check(named, most);
    }
    if (!check.Passed())
    {
        return {};
    }
    // Non-blocking, so that a pipe put in the file's place meanwhile is never waited on.
    CUniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    struct stat opened = {};
    if (!file.IsValid() || ::fstat(file.Get(), &opened) != 0)
    {
        check = FromErrno();
        return {};
    }
    if (!SameFile(named, opened))
    {
        check = {FileRefusal::Replaced, 0};
        return {};
    }
    return file;
}

bool NamesOpenFile(const std::filesystem::path& path, int fd)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(open, named);
}

FileCheck ReadBounded(int fd, std::size_t most, std::string& text)
{
    text.clear();
    char buffer[8192];
    while (text.size() <= most)
    {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n < 0)
        {
            return {FileRefusal::Failed, errno};
        }
        if (n == 0)
        {
            return {};
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return {FileRefusal::TooLarge, 0};
}
