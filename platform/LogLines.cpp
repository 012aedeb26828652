#include "LogLines.h"

#include "AppVersion.h"
#include "FormatText.h"
#include "LogTime.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string LogHeaderLine(const std::tm& time, const std::string& title)
{
    std::string version;
    GetAppVersionString(version);
    return FormatText("%s - %s: Version: %s\n", FormatLogTime(time).c_str(), title.c_str(),
                      version.c_str());
}

std::string LogStatusLine(const std::tm& time, std::string_view text)
{
    return FormatText("%s - %s\n", FormatLogTime(time).c_str(), std::string(text).c_str());
}

std::string LogEndLine(const std::tm& time)
{
    return FormatText("%s - Exiting\n", FormatLogTime(time).c_str());
}

CUniqueFd OpenForAppending(const std::filesystem::path& path)
{
    CUniqueFd file(::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    struct stat status = {};
    if (file.IsValid() && (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)))
    {
        file.Reset();
    }
    return file;
}

bool WriteWhole(int fd, std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
