/*
 * Prepares and checks the place where the history database lives, before it is opened. The folder
 * comes first: missing levels are made if asked, then it is opened once and its owner, mode and
 * real path are all taken from that one descriptor. The database file and its companions are
 * checked separately by name, and there a missing file is no failure. Each refusal ends the check
 * at once with one line of error text.
 */
#include "HistoryFolder.h"

#include "OwnFile.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// path's components, without the empty one a trailing separator leaves.
std::vector<std::filesystem::path> Parts(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> parts;
    // Normalised as text only, without looking at the disk: "/a/./b/../c/" gives "/", "a" and "c".
    for (const auto& part : path.lexically_normal())
    {
        if (!part.empty())
        {
            parts.push_back(part);
        }
    }
    return parts;
}

bool MakeFolders(const std::filesystem::path& folder, const std::filesystem::path& base,
                 std::string& error)
{
    // Both paths are compared component by component, not as text, so /home/u does not pass for a
    // folder above /home/user.
    const auto folderParts = Parts(folder);
    const auto baseParts = Parts(base);
    // base bounds what is made only when it is folder or above it.
    const bool bounded = !baseParts.empty() && baseParts.size() <= folderParts.size() &&
                         std::equal(baseParts.begin(), baseParts.end(), folderParts.begin());
    std::filesystem::path path;
    std::size_t first = 0;
    if (bounded)
    {
        struct stat info = {};
        // stat follows links, so base itself may be a link to a folder.
        if (::stat(base.c_str(), &info) != 0)
        {
            error = base.string() + " does not exist (" + std::strerror(errno) +
                    "): the history makes no folder there";
            return false;
        }
        if (!S_ISDIR(info.st_mode))
        {
            error = base.string() + " is not a folder";
            return false;
        }
        // Steps over base without making anything. With base /home/u and folder /home/u/x/y, first
        // ends at 3 (past "/", "home" and "u"), and only x and x/y are made below.
        for (; first < baseParts.size(); ++first)
        {
            path /= baseParts[first];
        }
    }
    for (std::size_t i = first; i < folderParts.size(); ++i)
    {
        path /= folderParts[i];
        // A level that already exists is fine, also when another process made it a moment ago.
        // EEXIST does not prove that it is a folder; a plain file in the last place is refused
        // when the caller opens it with O_DIRECTORY.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        {
            error = "cannot create " + path.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string Mode(mode_t mode)
{
    char text[8];
    // The mask drops the file type bits, so a folder's 040775 is shown as "0775".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

bool PrepareHistoryFolder(const std::filesystem::path& folder, const std::filesystem::path& base,
                          bool create, std::filesystem::path& real, std::string& error)
{
    if (create && !MakeFolders(folder, base, error))
    {
        return false;
    }
    // Opened without following a link in the folder's own place; links above it are the
    // user's layout (a home folder elsewhere) and are resolved below.
    const CUniqueFd opened(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!opened.IsValid())
    {
        // Saved at once, because the lstat below may overwrite errno.
        const int why = errno;
        struct stat named = {};
        // Asked only for the message: the error number from open does not clearly say that a link
        // was the cause.
        const bool link = ::lstat(folder.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
        error = "cannot use the folder " + folder.string() + ": " +
                (link ? std::string("it is a symbolic link") : std::strerror(why));
        return false;
    }
    struct stat info = {};
    // Examines the open descriptor, not the path, so the answers hold for the very folder that was
    // opened even if the name is pointed elsewhere meanwhile.
    if (::fstat(opened.Get(), &info) != 0)
    {
        error = "cannot examine the folder " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // The effective user counts, since that is who owns the files this process creates.
    if (info.st_uid != ::geteuid())
    {
        error = "the folder " + folder.string() + " belongs to user " +
                std::to_string(info.st_uid) + ", not to user " + std::to_string(::geteuid());
        return false;
    }
    // Only write access for others is refused: mode 0755 passes, 0775 does not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        error = "the folder " + folder.string() + " may be written by other users (mode " +
                Mode(info.st_mode) + ")";
        return false;
    }
    char resolved[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(opened.Get());
    // The kernel gives the open folder's absolute path here, with the links above it already
    // resolved. readlink adds no terminating zero, so the text is built from the returned length.
    const ssize_t length = ::readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (length <= 0)
    {
        error = "cannot resolve the folder " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    real = std::string(resolved, static_cast<std::size_t>(length));
    return true;
}

bool CheckHistoryFiles(const std::filesystem::path& file, std::string& error)
{
    std::vector<std::string> names = {file.string()};
    for (const char* suffix : kDatabaseCompanions)
    {
        // The suffix is added to the whole file name: x.db gives x.db-wal.
        names.push_back(file.string() + suffix);
    }
    for (const std::string& name : names)
    {
        const FileCheck check = CheckOwnFile(name);
        // None of the files has to exist, not even the database itself, so a first start passes.
        if (check.refusal == FileRefusal::Missing)
        {
            continue;
        }
        if (!check.Passed())
        {
            // Tells a check that could not be carried out from a file that was examined and
            // refused.
            error = (check.refusal == FileRefusal::Failed ? "cannot examine " : "cannot use ") +
                    name + ": " + RefusalText(check);
            return false;
        }
    }
    return true;
}
