// The update log: a plain-text record of every update attempt, appended to the file
// "TQUpdate.log" in the user's documents folder and never truncated. Each line starts with the
// local time ("December 04, 2023  09:05:02") and ends in a single line feed.
//
// While open, the file is held with an exclusive lock, so a second running instance cannot
// open it and goes on without a log. Only a regular file is taken: a symbolic link, a folder or
// a pipe in its place is refused. A log that cannot be opened is skipped: writes and the close
// do nothing until the next successful open. Neither that nor a failed write (a full disk)
// stops the update the log describes; Problem() tells a front end why the record is missing or
// incomplete. A line cut short by a failed write is ended before the next one, in this run or
// the next.
//
// One thread at a time.
#pragma once

#include "DocumentsFolder.h"
#include "LogTime.h"
#include "UniqueFd.h"
#include "UpdateLogSink.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

class CUpdateLog final : public IUpdateLogSink
{
public:
    // Gives the folder the log goes into at each open; an empty path means none is known.
    using FolderSource = std::function<std::filesystem::path()>;
    // Writes to the log's file descriptor as write(2) does; tests replace it to fail part-way.
    using FileWriter = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

    static constexpr char kFileName[] = "TQUpdate.log";
    // The problem of a log without a place.
    static constexpr char kNoFolderProblem[] = "no documents folder or home folder is known";

    // title is the application title of the header line.
    explicit CUpdateLog(std::string title, LocalClock clock = LocalTimeNow,
                        FolderSource folder = DocumentsFolder, FileWriter writer = ::write);

    // Releases the file and its lock without an end line (a successful update ends so).
    ~CUpdateLog() override = default;

    CUpdateLog(const CUpdateLog&) = delete;
    CUpdateLog& operator=(const CUpdateLog&) = delete;

    // Opens the log for appending and writes the header line with the title and the program's
    // version text. Does nothing when the log is already open.
    void OpenLog() override;

    // Appends one status line when the log is open. Line breaks inside the text are written as
    // they are; a text of any length is written in full.
    void WriteLog(std::string_view text) override;

    // Appends the end line and closes the log when it is open; does nothing otherwise.
    void CloseLog() override;

    bool IsOpen() const override { return m_file.IsValid(); }

    // Why the log of the latest attempt is missing or incomplete ("cannot open PATH: it is a
    // symbolic link", "a write to PATH failed: No space left on device"); empty while every
    // line of it was written. Kept after CloseLog, cleared by the next OpenLog.
    const std::string& Problem() const { return m_problem; }

private:
    void Append(std::string line);

    std::string m_strTitle;
    LocalClock m_clock;
    FolderSource m_folder;
    FileWriter m_writer;
    CUniqueFd m_file;
    std::string m_path;
    std::string m_problem;
    bool m_lineOpen = false; // the file ends inside a line: the next write ends it first
};
