#include "UpdateLog.h"

#include "AppVersion.h"
#include "FormatText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CUpdateLog::CUpdateLog(std::string title, LocalClock clock, FolderSource folder, FileWriter writer)
    : m_strTitle(std::move(title)), m_clock(std::move(clock)), m_folder(std::move(folder)),
      m_writer(std::move(writer))
{
}

void CUpdateLog::OpenLog()
{
    if (IsOpen())
    {
        return;
    }
    m_problem.clear();
    m_lineOpen = false;
    const std::filesystem::path folder = m_folder();
    if (folder.empty())
    {
        m_problem = "no documents folder or home folder is known";
        return;
    }
    const std::filesystem::path path = folder / kFileName;
    m_path = path.string();
    // Append-only, created when missing, never truncated. A symbolic link in the log's place is
    // refused rather than followed to whatever it names. Non-blocking, so that a pipe in the
    // log's place is refused instead of waited on. Read access only serves to look at the last
    // byte; a log that may only be written is taken without that look.
    constexpr int kFlags = O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    CUniqueFd file(::open(path.c_str(), O_RDWR | kFlags, 0666));
    bool readable = file.IsValid();
    if (!file.IsValid() && errno == EACCES)
    {
        file.Reset(::open(path.c_str(), O_WRONLY | kFlags, 0666));
    }
    if (!file.IsValid())
    {
        const int error = errno;
        m_problem = "cannot open " + m_path + ": " +
                    (error == ELOOP ? std::string("it is a symbolic link") : std::strerror(error));
        return;
    }
    struct stat status = {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        m_problem = "cannot open " + m_path + ": it is not a regular file";
        return;
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        m_problem = "cannot open " + m_path + ": another running updater holds it";
        return;
    }
    m_file = std::move(file);

    // A line cut short by an earlier failed write (a full disk) is ended first.
    char last = '\n';
    m_lineOpen = readable && status.st_size > 0 &&
                 ::pread(m_file.Get(), &last, 1, status.st_size - 1) == 1 && last != '\n';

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

void CUpdateLog::Append(std::string line)
{
    if (m_lineOpen)
    {
        line.insert(0, 1, '\n');
    }
    std::size_t done = 0;
    while (done < line.size())
    {
        const ssize_t n = m_writer(m_file.Get(), line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            const int error = n < 0 ? errno : ENOSPC;
            if (m_problem.empty())
            {
                m_problem = "a write to " + m_path + " failed: " + std::strerror(error);
            }
            // Whatever part of the line went out, the next one starts on a line of its own.
            if (done != 0)
            {
                m_lineOpen = line[done - 1] != '\n';
            }
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    m_lineOpen = false;
}
