#include "LogSpool.h"

#include "LogLines.h"
#include "OwnFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

namespace
{

const std::string kSpoolPrefix = std::string(".") + CUpdateLog::kFileName + ".";
constexpr std::string_view kSpoolSuffix = ".spool";
// A spool being made, before it is locked and named; holds at most kSpoolHeader.
constexpr std::string_view kNewSuffix = ".new";
// The three numbers of a spool's name: time, process, count.
constexpr std::size_t kNameDigits[] = {20, 10, 10};

constexpr std::chrono::milliseconds kLockRetry{20};

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A name that sorts in the order the spools were made, without its suffix.
std::string SpoolName()
{
    static std::atomic<unsigned> s_count{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long nanoseconds =
        static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL +
        static_cast<unsigned long long>(now.tv_nsec);
    char name[96];
    std::snprintf(name, sizeof name, "%020llu.%010d.%010u", nanoseconds,
                  static_cast<int>(::getpid()), s_count++);
    return kSpoolPrefix + name;
}

// Whether name is one SpoolName gives, with the suffix.
bool IsSpoolName(std::string_view name, std::string_view suffix)
{
    if (name.rfind(kSpoolPrefix, 0) != 0 || !EndsWith(name, suffix))
    {
        return false;
    }
    std::string_view numbers =
        name.substr(kSpoolPrefix.size(), name.size() - kSpoolPrefix.size() - suffix.size());
    for (std::size_t i = 0; i < std::size(kNameDigits); ++i)
    {
        const std::size_t digits = kNameDigits[i];
        const bool last = i + 1 == std::size(kNameDigits);
        if (numbers.size() < digits + (last ? 0 : 1) ||
            !std::all_of(numbers.begin(), numbers.begin() + static_cast<long>(digits),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            (!last && numbers[digits] != '.'))
        {
            return false;
        }
        numbers.remove_prefix(digits + (last ? 0 : 1));
    }
    return numbers.empty();
}

// Removes the spool's name, unless it no longer names the file open as spool.
void RemoveSpool(int spool, const std::filesystem::path& path)
{
    if (NamesOpenFile(path, spool))
    {
        ::unlink(path.c_str());
    }
}

std::string TooLarge()
{
    return "it is larger than " + std::to_string(kMaxSpoolBytes / 1024) +
           " KiB, more than one attempt's lines";
}

// The whole spool, at most kMaxSpoolBytes. False with why when it is larger or cannot be read.
bool ReadSpool(int fd, std::string& text, std::string& why)
{
    const FileCheck read = ReadBounded(fd, kMaxSpoolBytes, text);
    if (read.refusal == FileRefusal::TooLarge)
    {
        why = TooLarge();
    }
    else if (!read.Passed())
    {
        why = "it cannot be read: " + RefusalText(read);
    }
    return read.Passed();
}

// Leaves in text the log's lines of a spool: all but its first line, which must be
// kSpoolHeader. False with why when the text is not a spool's.
bool TakeSpoolLines(std::string& text, std::string& why)
{
    if (text.compare(0, kSpoolHeader.size(), kSpoolHeader) != 0)
    {
        why = "it does not start with the first line of a spool";
        return false;
    }
    text.erase(0, kSpoolHeader.size());
    return true;
}

// The log, opened and locked, waiting for the lock until deadline. Invalid with problem set when
// it cannot be had.
CUniqueFd LockLog(const std::filesystem::path& folder,
                  std::chrono::steady_clock::time_point deadline, std::string& problem)
{
    const std::filesystem::path path = folder / CUpdateLog::kFileName;
    bool lineOpen = false; // looked at again for each block, under the lock
    CUniqueFd log = OpenForAppending(path, problem, lineOpen);
    while (log.IsValid() && ::flock(log.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            problem = "another program holds " + path.string();
            log.Reset();
            break;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    return log;
}

// Appends block to the locked log on a line of its own (a line cut short by an earlier failed
// write is ended first). False with problem set when the log took less.
bool AppendBlock(int log, const std::filesystem::path& folder, std::string block,
                 std::string& problem)
{
    if (EndsInsideLine(log))
    {
        block.insert(0, 1, '\n');
    }
    if (!WriteWhole(log, block) || ::fdatasync(log) != 0)
    {
        problem = "a write to " + (folder / CUpdateLog::kFileName).string() +
                  " failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

// How recovery finds a file under a spool's name.
enum class Found
{
    Orphan,  // not locked by a running attempt: its bytes are in text, its lock is held
    Gone,    // removed meanwhile, or the spool of a running attempt: nothing to do
    Refused, // not a spool of this program: why says what it is
};

// Takes the file at path only when it is a regular file of ours with no other name and not
// larger than a spool (OpenOwnFile); then locks it and reads it.
Found Examine(const std::filesystem::path& path, CUniqueFd& file, std::string& text,
              std::string& why)
{
    FileCheck check;
    file = OpenOwnFile(path, kMaxSpoolBytes, check);
    if (!check.Passed())
    {
        why = check.refusal == FileRefusal::TooLarge ? TooLarge() : RefusalText(check);
        return check.refusal == FileRefusal::Missing ? Found::Gone : Found::Refused;
    }
    // A spool still locked belongs to a running attempt; one already removed (appended by its
    // attempt or another recovery while we waited) is done.
    struct stat opened = {};
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.Get(), &opened) != 0 ||
        opened.st_nlink == 0)
    {
        return Found::Gone;
    }
    return ReadSpool(file.Get(), text, why) ? Found::Orphan : Found::Refused;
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
    m_problem.clear();
    m_size = 0;
    m_logFolder = m_folder();
    if (m_logFolder.empty())
    {
        m_problem = CUpdateLog::kNoFolderProblem;
        return;
    }
    // Made under a name recovery takes only as an empty spool, locked, given its first line, and
    // only then given its spool name: recovery never sees an unlocked spool of a live attempt.
    const std::string name = SpoolName();
    const std::filesystem::path making = m_logFolder / (name + std::string(kNewSuffix));
    CUniqueFd file(::open(making.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                          0600));
    if (!file.IsValid())
    {
        m_problem = "cannot make " + making.string() + ": " + std::strerror(errno);
        return;
    }
    m_path = m_logFolder / (name + std::string(kSpoolSuffix));
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 || !WriteWhole(file.Get(), kSpoolHeader) ||
        ::rename(making.c_str(), m_path.c_str()) != 0)
    {
        m_problem = "cannot make " + m_path.string() + ": " + std::strerror(errno);
        ::unlink(making.c_str());
        return;
    }
    m_file = std::move(file);
    m_size = kSpoolHeader.size();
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
    if (m_size + line.size() > kMaxSpoolBytes)
    {
        if (m_problem.empty())
        {
            m_problem = "the attempt's lines outgrew " + m_path.string() + " (" +
                        std::to_string(kMaxSpoolBytes / 1024) + " KiB)";
        }
        return;
    }
    if (!WriteWhole(m_file.Get(), line) || ::fdatasync(m_file.Get()) != 0)
    {
        if (m_problem.empty())
        {
            m_problem = "a write to " + m_path.string() + " failed: " + std::strerror(errno);
        }
        // Recovery takes what reached the file, however much that is.
        struct stat status = {};
        m_size = ::fstat(m_file.Get(), &status) == 0 ? static_cast<std::size_t>(status.st_size)
                                                     : kMaxSpoolBytes;
        return;
    }
    m_size += line.size();
}

void CLogSpool::Finish()
{
    if (!IsOpen())
    {
        return;
    }
    std::string lines;
    std::string why;
    std::string problem;
    if (!ReadSpool(m_file.Get(), lines, why) || !TakeSpoolLines(lines, why))
    {
        problem = "cannot read " + m_path.string() + ": " + why;
    }
    else
    {
        const CUniqueFd log =
            LockLog(m_logFolder, std::chrono::steady_clock::now() + kLogLockWait, problem);
        if (log.IsValid() && AppendBlock(log.Get(), m_logFolder, lines, problem))
        {
            // Between the append and the removal a kill leaves the block in the log and in its
            // spool; the next start then appends it again. A repeated block beats a lost one.
            RemoveSpool(m_file.Get(), m_path);
        }
        else
        {
            problem += "; the lines wait in " + m_path.string() + " for the next start";
        }
    }
    if (m_problem.empty())
    {
        m_problem = problem;
    }
    m_file.Reset(); // releases the spool's lock; a spool left behind is now an orphan
}

SpoolRecovery RecoverLogSpools(const std::filesystem::path& folder, LocalClock clock,
                               std::chrono::milliseconds lockWait)
{
    SpoolRecovery recovery;
    if (folder.empty())
    {
        return recovery;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (IsSpoolName(name, kSpoolSuffix) || IsSpoolName(name, kNewSuffix))
        {
            names.push_back(name);
        }
        else if (name.rfind(kSpoolPrefix, 0) == 0 &&
                 (EndsWith(name, kSpoolSuffix) || EndsWith(name, kNewSuffix)))
        {
            recovery.notes.push_back("left " + (folder / name).string() +
                                     " alone: it is not named as this program names its spools");
        }
    }
    // Names sort in the order the spools were made.
    std::sort(names.begin(), names.end());

    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    CUniqueFd log;
    for (const std::string& name : names)
    {
        const std::filesystem::path path = folder / name;
        CUniqueFd spool;
        std::string lines;
        std::string why;
        Found found = Examine(path, spool, lines, why);
        if (found == Found::Orphan && EndsWith(name, kNewSuffix))
        {
            // Made by an attempt killed before its first line: at most the spool's first line.
            if (kSpoolHeader.substr(0, lines.size()) == lines)
            {
                RemoveSpool(spool.Get(), path);
                continue;
            }
            why = "it holds more than the first line of a spool being made";
            found = Found::Refused;
        }
        if (found == Found::Orphan && !TakeSpoolLines(lines, why))
        {
            found = Found::Refused;
        }
        if (found == Found::Refused)
        {
            recovery.notes.push_back("left " + path.string() + " alone: " + why);
            continue;
        }
        if (found == Found::Gone)
        {
            continue;
        }
        std::string problem;
        if (!log.IsValid())
        {
            log = LockLog(folder, deadline, problem);
            if (!log.IsValid())
            {
                recovery.notes.push_back("the spools of earlier attempts in " + folder.string() +
                                         " wait for a later start: " + problem);
                break;
            }
        }
        const std::string marker =
            LogStatusLine(clock(), "Recovered after a stop: the lines below were left in " + name +
                                       " by an attempt that did not finish its log");
        if (!AppendBlock(log.Get(), folder, marker + lines, problem))
        {
            recovery.notes.push_back("the spools of earlier attempts in " + folder.string() +
                                     " wait for a later start: " + problem);
            break;
        }
        RemoveSpool(spool.Get(), path);
        ++recovery.appended;
    }
    return recovery;
}
