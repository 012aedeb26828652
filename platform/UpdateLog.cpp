/*
 * Keeps a log whose open state is simply whether m_file holds a descriptor. OpenLog assigns it
 * only after both the open and the lock succeed, and WriteLog and CloseLog return early without
 * it. Lines go out through Append, which records the first failure in m_problem and in m_lineOpen
 * whether the file ends inside a line.
 */
#include "UpdateLog.h"

#include "LogLines.h"

#include <cerrno>
#include <cstring>
#include <sys/file.h>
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
        m_problem = kNoFolderProblem;
        return;
    }
    const std::filesystem::path path = folder / kFileName;
    m_path = path.string();
    // Append-only, created when missing, never truncated, never through a symbolic link.
    bool lineOpen = false;
    CUniqueFd file = OpenForAppending(path, m_problem, lineOpen);
    if (!file.IsValid())
    {
        return;
    }
    // Does not wait for the holder; on failure the local descriptor closes on return and the log
    // stays closed.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        m_problem = "cannot open " + m_path + ": another running updater holds it";
        return;
    }
    m_file = std::move(file);

    // A line cut short by an earlier failed write (a full disk) is ended first.
    m_lineOpen = lineOpen;
    Append(LogHeaderLine(m_clock(), m_strTitle));
    ::fdatasync(m_file.Get());
}

void CUpdateLog::WriteLog(std::string_view text)
{
    if (!IsOpen())
    {
        return;
    }
    Append(LogStatusLine(m_clock(), text));
    ::fdatasync(m_file.Get());
}

void CUpdateLog::CloseLog()
{
    if (!IsOpen())
    {
        return;
    }
    Append(LogEndLine(m_clock()));
    // Closing the descriptor also gives up the lock.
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
            // A return of 0 sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            if (m_problem.empty())
            {
                m_problem = "a write to " + m_path + " failed: " + std::strerror(error);
            }
            // Whatever part of the line went out, the next one starts on a line of its own.
            if (done != 0)
            {
                // For "\nabc\n", 3 bytes written end in b and leave the line open, while 1 byte
                // leaves it closed. With nothing written the earlier state still holds.
                m_lineOpen = line[done - 1] != '\n';
            }
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    m_lineOpen = false;
}
