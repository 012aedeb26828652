// The history on this machine: an SQLite database that every front end writes at once (WAL,
// a busy timeout, one transaction per change) and that doubles as the outbox of a shared
// server: each record carries the revision the server last received.
#pragma once

#include "AttemptHistory.h"
#include "HistoryQuery.h"
#include "SqliteDatabase.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class CLocalHistory final : public IAttemptHistory
{
public:
    // The schema this program writes (PRAGMA user_version); older files are brought up to it.
    static constexpr int kSchemaVersion = 2;

    // Opens the database at file; with create, makes its folder (mode 0700) and the file when
    // missing. Problem() says why it cannot be used.
    CLocalHistory(const std::filesystem::path& file, bool create);

    const std::filesystem::path& File() const { return m_file; }
    bool IsUsable() const;
    // The first thing that went wrong (opening, or storing a record), in one line; empty while
    // nothing did.
    std::string Problem() const;

    void Record(const AttemptRecord& record) noexcept override;

    // The attempts that match, newest first, one call of row each as they are read (the
    // database stays locked meanwhile). False with error set when they cannot be read.
    bool Each(const HistoryFilter& filter, const HistoryRowFn& row, std::string& error);
    // The same, gathered.
    bool Read(const HistoryFilter& filter, std::vector<AttemptRecord>& records, std::string& error);

    // The outbox: up to limit records whose latest revision the server has not received, oldest
    // first. False when they cannot be read.
    bool Unsent(std::size_t limit, std::vector<AttemptRecord>& records);
    // Notes that the server holds these records at their revisions (a later revision stays
    // unsent). False when the note could not be stored; the records then go again.
    bool MarkSent(const std::vector<AttemptRecord>& records);

private:
    bool Open(bool create);
    bool Migrate(std::string& error);
    void NoteProblem(const std::string& what);

    std::filesystem::path m_file;
    mutable std::mutex m_lock;
    std::unique_ptr<CSqliteDatabase> m_db;
    std::unique_ptr<CSqliteStatement> m_upsert; // prepared once: every attempt stores three times
    bool m_usable = false;
    std::string m_problem;
};

// $XDG_STATE_HOME/lumo-update/history.sqlite3, with ~/.local/state when XDG_STATE_HOME is unset
// or not absolute. Empty when there is no home folder either.
std::filesystem::path DefaultHistoryFile();
