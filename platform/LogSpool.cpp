#include "LogSpool.h"

#include "LogLines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

const std::string kSpoolPrefix = std::string(".") + CUpdateLog::kFileName + ".";
constexpr std::string_view kSpoolSuffix = ".spool";
// A spool being made, before it is locked; never holds a line.
constexpr std::string_view kNewSuffix = ".new";

constexpr std::chrono::milliseconds kLockRetry{20};

bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name that sorts in the order the attempts started.
std::string SpoolName()
{
    static std::atomic<unsigned> s_count{0};
    char name[96];
    std::snprintf(name, sizeof name, "%010lld.%d.%u", static_cast<long long>(std::time(nullptr)),
                  static_cast<int>(::getpid()), s_count++);
    return kSpoolPrefix + name;
}

bool StillLinked(int fd)
{
    struct stat status = {};
    return ::fstat(fd, &status) == 0 && status.st_nlink > 0;
}

// Appends the whole spool to the log under the log's lock, then removes the spool. The caller
// holds the spool's lock. False (the spool stays) when the log could not take it.
bool AppendToLog(int spool, const std::filesystem::path& spoolPath,
                 const std::filesystem::path& folder)
{
    std::string problem;
    bool lineOpen = false; // looked at again once the lock is held
    CUniqueFd log = OpenForAppending(folder / CUpdateLog::kFileName, problem, lineOpen);
    if (!log.IsValid())
    {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLogLockWait;
    while (::flock(log.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    // A line of the log cut short by an earlier failed write is ended before the block.
    std::string text(lineOpen && EndsInsideLine(log.Get()) ? 1 : 0, '\n');
    char buffer[8192];
    off_t offset = 0;
    for (;;)
    {
        const ssize_t n = ::pread(spool, buffer, sizeof buffer, offset);
        if (n < 0)
        {
            return false;
        }
        if (n == 0)
        {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    if (!WriteWhole(log.Get(), text) || ::fdatasync(log.Get()) != 0)
    {
        return false;
    }
    // Between the append and the removal a kill leaves the block in the log and in its spool;
    // the next start then appends it again. A repeated block is better than a lost one.
    ::unlink(spoolPath.c_str());
    return true;
}

} // namespace

CLogSpool::CLogSpool(std::string title, LocalClock clock, CUpdateLog::FolderSource folder)
    : m_strTitle(std::move(title)), m_clock(std::move(clock)), m_folder(std::move(folder))
{
}

CLogSpool::~CLogSpool()
{
    Finish();
}

void CLogSpool::OpenLog()
{
    if (IsOpen())
    {
        return;
    }
    m_logFolder = m_folder();
    if (m_logFolder.empty())
    {
        return;
    }
    // Made under a name recovery ignores, locked, and only then given its spool name: recovery
    // never sees an unlocked spool of a live attempt.
    const std::string name = SpoolName();
    const std::filesystem::path making = m_logFolder / (name + std::string(kNewSuffix));
    CUniqueFd file(
        ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file.IsValid())
    {
        return;
    }
    m_path = m_logFolder / (name + std::string(kSpoolSuffix));
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 ||
        ::rename(making.c_str(), m_path.c_str()) != 0)
    {
        ::unlink(making.c_str());
        return;
    }
    m_file = std::move(file);
    Append(LogHeaderLine(m_clock(), m_strTitle));
}

void CLogSpool::WriteLog(std::string_view text)
{
    if (IsOpen())
    {
        Append(LogStatusLine(m_clock(), text));
    }
}

void CLogSpool::CloseLog()
{
    if (IsOpen())
    {
        Append(LogEndLine(m_clock()));
        Finish();
    }
}

void CLogSpool::Append(const std::string& line)
{
    WriteWhole(m_file.Get(), line);
    ::fdatasync(m_file.Get());
}

void CLogSpool::Finish()
{
    if (IsOpen())
    {
        AppendToLog(m_file.Get(), m_path, m_logFolder);
        m_file.Reset(); // releases the spool's lock; a spool left behind is now an orphan
    }
}

std::size_t RecoverLogSpools(const std::filesystem::path& folder)
{
    if (folder.empty())
    {
        return 0;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.rfind(kSpoolPrefix, 0) == 0 &&
            (EndsWith(name, kSpoolSuffix) || EndsWith(name, kNewSuffix)))
        {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    std::size_t recovered = 0;
    for (const std::string& name : names)
    {
        const std::filesystem::path path = folder / name;
        CUniqueFd spool(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        // A spool still locked belongs to a running attempt; one already removed (appended by
        // its attempt or another recovery while we waited) is done.
        if (!spool.IsValid() || ::flock(spool.Get(), LOCK_EX | LOCK_NB) != 0 ||
            !StillLinked(spool.Get()))
        {
            continue;
        }
        if (EndsWith(name, kNewSuffix))
        {
            ::unlink(path.c_str()); // made by an attempt killed before its first line
            continue;
        }
        if (AppendToLog(spool.Get(), path, folder))
        {
            ++recovered;
        }
    }
    return recovered;
}
