// The update log of one attempt among several running at the same time. The attempt's lines go
// to a spool file of its own next to the log (".TQUpdate.log.<time>.<pid>.<n>.spool"), each
// flushed to the disk as it is written; when the attempt ends, the spool is appended whole to
// "TQUpdate.log" under the log's lock and removed. So the lines of two attempts never mix in
// the log, and a line that reached the disk is never lost: a spool left behind by a process
// that was killed is appended by RecoverLogSpools at the next start.
//
// While its attempt runs, a spool is held with an exclusive lock; that lock is what tells a
// live spool from an orphan. A spool that cannot be appended because another program holds the
// log for longer than kLogLockWait stays where it is and is recovered later.
//
// The lines are those of CUpdateLog: the same header, status and end lines. Each object is used
// by one thread; any number of them may run at once.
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

// How long appending a spool waits for the log's lock.
constexpr std::chrono::milliseconds kLogLockWait{5000};

class CLogSpool final : public IUpdateLogSink
{
public:
    explicit CLogSpool(std::string title, LocalClock clock = LocalTimeNow,
                       CUpdateLog::FolderSource folder = DocumentsFolder);

    // Appends a spool still open (a successful attempt ends without an end line).
    ~CLogSpool() override;

    CLogSpool(const CLogSpool&) = delete;
    CLogSpool& operator=(const CLogSpool&) = delete;

    // Makes the spool and writes the header line; silent when it cannot be made.
    void OpenLog() override;
    void WriteLog(std::string_view text) override;
    // The end line, then the spool goes into the log.
    void CloseLog() override;
    bool IsOpen() const override { return m_file.IsValid(); }

private:
    void Append(const std::string& line);
    void Finish();

    std::string m_strTitle;
    LocalClock m_clock;
    CUpdateLog::FolderSource m_folder;
    std::filesystem::path m_logFolder;
    std::filesystem::path m_path;
    CUniqueFd m_file;
};

// Appends every orphaned spool in folder (its attempt's process has ended) to the log, in the
// order the attempts started, and removes it. Spools of attempts still running are left alone.
// Returns how many were appended.
std::size_t RecoverLogSpools(const std::filesystem::path& folder);
