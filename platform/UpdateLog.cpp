#include "UpdateLog.h"

#include "AppVersion.h"
#include "FormatText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CUpdateLog::CUpdateLog(std::string title, LocalClock clock, FolderSource folder)
    : m_strTitle(std::move(title)), m_clock(std::move(clock)), m_folder(std::move(folder))
{
}

void CUpdateLog::OpenLog()
{
    if (IsOpen())
    {
        return;
    }
    const std::filesystem::path folder = m_folder();
    if (folder.empty())
    {
        return;
    }
    const std::filesystem::path path = folder / kFileName;
    // Append-only, created when missing, never truncated. Non-blocking so that a pipe in the
    // log's place is refused instead of waited on.
    CUniqueFd file(::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!file.IsValid())
    {
        return;
    }
    struct stat status = {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        return;
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        return;
    }
    m_file = std::move(file);

    std::string version;
    GetAppVersionString(version);
    Append(FormatText("%s - %s: Version: %s\n", FormatLogTime(m_clock()).c_str(),
                      m_strTitle.c_str(), version.c_str()));
    ::fdatasync(m_file.Get());
}

void CUpdateLog::WriteLog(std::string_view text)
{
    if (!IsOpen())
    {
        return;
    }
    Append(FormatText("%s - %s\n", FormatLogTime(m_clock()).c_str(), std::string(text).c_str()));
    ::fdatasync(m_file.Get());
}

void CUpdateLog::CloseLog()
{
    if (!IsOpen())
    {
        return;
    }
    Append(FormatText("%s - Exiting\n", FormatLogTime(m_clock()).c_str()));
    m_file.Reset();
}

void CUpdateLog::Append(const std::string& line)
{
    std::size_t done = 0;
    while (done < line.size())
    {
        const ssize_t n = ::write(m_file.Get(), line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}
