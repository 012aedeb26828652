/*
 * Chooses the folder for the simulator's sockets and judges whether that folder, and each entry in
 * it, may be used. SimFolderFrom works only on the values it is given, and DefaultSimFolder feeds
 * it the process's own. EnsurePrivateFolder creates the folder and then relies on
 * CheckPrivateFolder, while CheckUnitSocket judges single entries. The checks use lstat, so a link
 * is seen as a link, and an answer holds only for the moment of the call.
 */
#include "SimFolder.h"

#include "PrintableText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

bool IsSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

std::string Quoted(const std::filesystem::path& folder)
{
    return "simulator folder '" + folder.string() + "'";
}

// The folder itself, without trailing separators or "." components: lstat of "link/" or
// "link/." would follow a symbolic link that lstat of "link" shows as what it is.
std::string WithoutTrailingDots(const std::filesystem::path& folder)
{
    std::string text = folder.string();
    // One piece goes per pass: "link/./" becomes "link/.", "link/" and then "link". The size test
    // keeps "/" from becoming empty.
    for (;;)
    {
        if (text.size() > 1 && text.back() == '/')
        {
            text.pop_back();
        }
        else if (text.size() > 1 && text.ends_with("/."))
        {
            text.resize(text.size() - 1);
        }
        else
        {
            return text;
        }
    }
}

} // namespace

std::filesystem::path SimFolderFrom(const char* overrideFolder, const char* runtimeFolder,
                                    uid_t uid)
{
    if (IsSet(overrideFolder))
    {
        return overrideFolder;
    }
    // A relative runtime folder is passed over, as it would depend on the working directory.
    if (IsSet(runtimeFolder) && runtimeFolder[0] == '/')
    {
        return std::filesystem::path(runtimeFolder) / "lumo-display-units";
    }
    // /tmp is shared by all users, so the uid keeps their folders apart.
    return "/tmp/lumo-display-units-" + std::to_string(uid);
}

std::filesystem::path DefaultSimFolder()
{
    return SimFolderFrom(std::getenv(kSimFolderVariable), std::getenv("XDG_RUNTIME_DIR"),
                         ::getuid());
}

bool CheckPrivateFolder(const std::filesystem::path& folder, uid_t uid, std::string& reason)
{
    struct stat info
    {
    };
    if (::lstat(WithoutTrailingDots(folder).c_str(), &info) != 0)
    {
        reason = "cannot examine the " + Quoted(folder) + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode))
    {
        reason = "the " + Quoted(folder) +
                 " is not a directory (a symbolic link or another file); remove it";
        return false;
    }
    if (info.st_uid != uid)
    {
        reason = "the " + Quoted(folder) + " belongs to user " + std::to_string(info.st_uid) +
                 ", not to user " + std::to_string(uid) + "; refusing to use it";
        return false;
    }
    // Any permission bit for group or others refuses the folder: 0750 leaves 050 under the mask,
    // 0700 leaves 0.
    if ((info.st_mode & 077) != 0)
    {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        reason = "the " + Quoted(folder) + " is open to other users (mode " + mode +
                 "); run 'chmod 700 " + folder.string() + "'";
        return false;
    }
    return true;
}

bool EnsurePrivateFolder(const std::filesystem::path& folder, uid_t uid, std::string& reason)
{
    // The mode is given at creation, so the folder is never open to others in between. EEXIST may
    // mean a file or a link, which is why the check below runs in both cases.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        reason = "cannot create the " + Quoted(folder) + ": " + std::strerror(errno);
        return false;
    }
    return CheckPrivateFolder(folder, uid, reason);
}

bool CheckUnitSocket(const std::filesystem::path& path, uid_t uid, std::string& reason)
{
    // Callers tell a refusal from a plain "no socket" by whether reason is empty, so old text must
    // not remain.
    reason.clear();
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0)
    {
        return false; // gone
    }
    std::string shown = "'";
    // The name may hold control characters, and reason is meant for people to read.
    shown.append(PrintableText(path.string())).append("'");
    // Must come before the socket test: lstat does not report a link as a socket, so it would be
    // dropped there without a reason.
    if (S_ISLNK(info.st_mode))
    {
        reason = "not following the symbolic link " + shown + " in the simulator folder";
        return false;
    }
    if (!S_ISSOCK(info.st_mode))
    {
        return false;
    }
    if (info.st_uid != uid)
    {
        reason = "refusing the socket " + shown + ": it belongs to user " +
                 std::to_string(info.st_uid) + ", not to user " + std::to_string(uid);
        return false;
    }
    const std::string name = path.filename().string();
    // A name that PrintableText would alter is refused, so an accepted name can be shown exactly
    // as it is. Only the last component is tested, not the folder.
    if (PrintableText(name) != name)
    {
        reason = "refusing the socket " + shown +
                 ": its name holds control characters or is not valid UTF-8";
        return false;
    }
    return true;
}
