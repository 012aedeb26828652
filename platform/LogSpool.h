// The update log of one attempt among several running at the same time. The attempt's lines go
// to a spool file of its own next to the log, each flushed to the disk as it is written; when
// the attempt ends, the spool is appended whole to "TQUpdate.log" under the log's lock and
// removed. So the lines of two attempts never mix in the log, and a line that reached the disk is
// never lost: a spool left behind by a process that was killed is appended by RecoverLogSpools
// at the next start.
//
// A spool is named ".TQUpdate.log.<ns>.<pid>.<n>.spool", where ns is the time it was made in
// nanoseconds since 1970 (20 digits), pid the process (10 digits) and n the process's count of
// spools (10 digits): names sort in the order the spools were made. Its first line is
// kSpoolHeader, which marks it as this program's and never goes into the log; the log's own
// lines (those of CUpdateLog: the same header, status and end lines) follow.
//
// While its attempt runs, a spool is held with an exclusive lock; that lock is what tells a
// live spool from an orphan. A spool that cannot be appended because another program holds the
// log for longer than kLogLockWait stays where it is and is recovered later.
//
// Each object is used by one thread; any number of them may run at once.
#pragma once

#include "DocumentsFolder.h"
#include "LogTime.h"
#include "UniqueFd.h"
#include "UpdateLog.h"
#include "UpdateLogSink.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// How long appending spools waits for the log's lock: once when an attempt ends, once for a
// whole recovery.
constexpr std::chrono::milliseconds kLogLockWait{5000};

// The first line of every spool.
constexpr std::string_view kSpoolHeader = "LumoUpdate spool of TQUpdate.log, format 1\n";

// The most a spool holds, its first line included. An attempt writes some twenty lines: fixed
// texts with a few numbers and names, under 300 bytes each, and at most one reason that names a
// device path (under 4 KiB). That is under 16 KiB; the bound leaves room four times over. An
// attempt's lines past it are not spooled, and recovery refuses a larger file as no spool.
constexpr std::size_t kMaxSpoolBytes = 64 * 1024;

class CLogSpool final : public IUpdateLogSink
{
public:
    explicit CLogSpool(std::string title, LocalClock clock = LocalTimeNow,
                       CUpdateLog::FolderSource folder = DocumentsFolder);

    // Finishes a spool still open (a successful attempt ends without an end line).
    ~CLogSpool() override;

    CLogSpool(const CLogSpool&) = delete;
    CLogSpool& operator=(const CLogSpool&) = delete;

    // Makes the spool and writes the header line; silent when it cannot be made (Problem says
    // why).
    void OpenLog() override;
    void WriteLog(std::string_view text) override;
    // The end line, then the spool goes into the log.
    void CloseLog() override;
    bool IsOpen() const override { return m_file.IsValid(); }

    // Appends the spool to the log and closes it, without an end line.
    void Finish();

    // Why the latest attempt's lines are not in the log in full, as CUpdateLog::Problem says it
    // ("another program holds PATH; the lines wait in SPOOL for the next start"); empty while
    // they are. Complete once the spool is finished; cleared by the next OpenLog.
    const std::string& Problem() const { return m_problem; }

private:
    void Append(const std::string& line);

    std::string m_strTitle;
    LocalClock m_clock;
    CUpdateLog::FolderSource m_folder;
    std::filesystem::path m_logFolder;
    std::filesystem::path m_path;
    CUniqueFd m_file;
    std::size_t m_size = 0; // bytes in the spool
    std::string m_problem;
};

// What RecoverLogSpools did.
struct SpoolRecovery
{
    std::size_t appended = 0; // spools whose lines went into the log
    // One line for each file that was left alone and why ("left PATH alone: it is a symbolic
    // link"), or one for all of them when the log could not be had.
    std::vector<std::string> notes;
};

// Appends every orphaned spool in folder (its attempt's process has ended) to the log, in the
// order the spools were made, each after a line that says it was recovered after a stop (its
// time from clock), and removes it. Spools of attempts still running are left alone. Only a
// spool of this program is taken: a regular file of the running user with no other name, not
// larger than kMaxSpoolBytes, opened without following a symbolic link, named as spools are
// named and starting with kSpoolHeader. Anything else under a spool's name is left alone with a
// note. The log's lock is waited for once, at most lockWait, for the whole recovery; without it
// every spool stays for a later start.
SpoolRecovery RecoverLogSpools(const std::filesystem::path& folder, LocalClock clock = LocalTimeNow,
                               std::chrono::milliseconds lockWait = kLogLockWait);
