/*
 * Composes log lines and provides the descriptor work for appending them. OpenForAppending hands
 * out a checked descriptor and reports whether the last line was left unfinished, which it learns
 * from EndsInsideLine. WriteWhole then puts text on such a descriptor. Nothing here locks the
 * file, so writers that share a log must arrange that themselves.
 */
#include "LogLines.h"

#include "AppVersion.h"
#include "FormatText.h"
#include "LogTime.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string LogHeaderLine(const std::tm& time, const std::string& title)
{
    std::string version;
    // Gives "0.00" when the version cannot be read, so the header line is still composed.
    GetAppVersionString(version);
    return FormatText("%s - %s: Version: %s\n", FormatLogTime(time).c_str(), title.c_str(),
                      version.c_str());
}

std::string LogStatusLine(const std::tm& time, std::string_view text)
{
    // The copy supplies the terminating zero that %s needs and a string_view does not promise.
    return FormatText("%s - %s\n", FormatLogTime(time).c_str(), std::string(text).c_str());
}

std::string LogEndLine(const std::tm& time)
{
    return FormatText("%s - Exiting\n", FormatLogTime(time).c_str());
}

CUniqueFd OpenForAppending(const std::filesystem::path& path, std::string& problem, bool& lineOpen)
{
    lineOpen = false;
    // Non-blocking, so that a pipe in the log's place is refused instead of waited on. Read
    // access only serves to look at the last byte.
    constexpr int kFlags = O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    CUniqueFd file(::open(path.c_str(), O_RDWR | kFlags, 0666));
    const bool readable = file.IsValid();
    // Only a permission error is tried again, without read access; other errors go straight to the
    // report.
    if (!file.IsValid() && errno == EACCES)
    {
        file.Reset(::open(path.c_str(), O_WRONLY | kFlags, 0666));
    }
    if (!file.IsValid())
    {
        // Saved first, because building the message may change errno. ELOOP is what O_NOFOLLOW
        // yields for a symbolic link.
        const int error = errno;
        problem = "cannot open " + path.string() + ": " +
                  (error == ELOOP ? std::string("it is a symbolic link") : std::strerror(error));
        return file;
    }
    struct stat status = {};
    // Asks the open descriptor rather than the path, so the answer concerns the very file that
    // will be written.
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        problem = "cannot open " + path.string() + ": it is not a regular file";
        file.Reset();
        return file;
    }
    lineOpen = readable && EndsInsideLine(file.Get());
    return file;
}

bool EndsInsideLine(int fd)
{
    struct stat status = {};
    char last = '\n';
    return ::fstat(fd, &status) == 0 && status.st_size > 0 &&
           ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n';
}

bool WriteWhole(int fd, std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        // A short write goes on from where it stopped: if 4 of 10 bytes were taken, the next call
        // offers the remaining 6.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        // Zero counts as failure too, or the loop could repeat without progress.
        if (n <= 0)
        {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
