// The update log: a plain-text record of every update attempt, appended to the file
// "TQUpdate.log" in the user's documents folder and never truncated. Each line starts with the
// local time ("December 04, 2023  09:05:02") and ends in a single line feed.
//
// While open, the file is held with an exclusive lock, so a second running instance cannot
// open it and goes on without a log. A log that cannot be opened is silent: writes and the
// close do nothing until the next successful open. Write errors (a full disk) are not
// reported either; the update the log describes matters more than the log.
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

class CUpdateLog final : public IUpdateLogSink
{
public:
    // Gives the folder the log goes into at each open; an empty path means none is known.
    using FolderSource = std::function<std::filesystem::path()>;

    static constexpr char kFileName[] = "TQUpdate.log";

    // title is the application title of the header line.
    explicit CUpdateLog(std::string title, LocalClock clock = LocalTimeNow,
                        FolderSource folder = DocumentsFolder);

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

private:
    std::string m_strTitle;
    LocalClock m_clock;
    FolderSource m_folder;
    CUniqueFd m_file;
};
