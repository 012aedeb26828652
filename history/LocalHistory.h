// The history on this machine: an SQLite database that every front end writes at once (WAL,
// one transaction per change) and that doubles as the outbox of a shared server: each record
// carries the revision the server last received.
//
// The database is never reached through a symbolic link, and its folder and files must be the
// user's own (HistoryFolder.h). A database another program holds never holds an update up for
// long: the writes of one attempt wait kAttemptWait in all. A record that could not be written
// in that time waits in memory and goes at the next write or at Finish; what is still waiting
// then is kept in a pending file beside the database (PendingRecords.h) and written at a later
// start.
#pragma once

#include "AttemptHistory.h"
#include "HistoryQuery.h"
#include "SqliteDatabase.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CLocalHistory final : public IAttemptHistory
{
public:
    // The schema this program writes (PRAGMA user_version); older files are brought up to it.
    static constexpr int kSchemaVersion = 2;

    // How long the writes of one attempt may wait in all for a database held by another program.
    static constexpr std::chrono::milliseconds kAttemptWait{2000};
    // How long opening, a reading and the end (Finish) may wait for it.
    static constexpr std::chrono::milliseconds kOpenWait{500};
    static constexpr std::chrono::milliseconds kReadWait{2000};
    static constexpr std::chrono::milliseconds kFinishWait{500};

    // Opens the database at file; with create, makes its folder (mode 0700) and the file when
    // missing, but never base or a folder above it (see PrepareHistoryFolder). Problem() says why
    // it cannot be used.
    CLocalHistory(const std::filesystem::path& file, bool create,
                  const std::filesystem::path& base = {});
    // Finish()es.
    ~CLocalHistory() override;
    CLocalHistory(const CLocalHistory&) = delete;
    CLocalHistory& operator=(const CLocalHistory&) = delete;

    const std::filesystem::path& File() const { return m_file; }
    bool IsUsable() const;
    // The first thing that went wrong (opening, or storing a record), in one line; empty while
    // nothing did.
    std::string Problem() const;

    void Record(const AttemptRecord& record) noexcept override;

    // Writes the records still waiting, waiting kFinishWait at most; those that cannot be
    // written go into a pending file. Records after it wait again.
    void Finish() noexcept;

    // The records that wait for a database another program holds, and where they wait (empty
    // while none does; the pending file's folder once Finish has kept them there). HeldBy says
    // the database and SQLite's words ("FILE: database is locked").
    std::size_t Waiting() const;
    std::string HeldBy() const;
    bool WaitingInFile() const;
    // Unsent records in the outbox (at most limit); 0 when it cannot be read.
    std::size_t UnsentCount(std::size_t limit);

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
    using Clock = std::chrono::steady_clock;

    bool Open(bool create);
    bool OpenDatabase(bool create);
    bool Migrate(std::string& error);
    void NoteProblem(const std::string& what);
    // Whether the last failure was another program holding the database.
    void NoteHeld();
    // Keeps record to be written (the latest revision of each attempt).
    void Keep(const AttemptRecord& record);
    // Writes what waits until the wait ends; false when the database was held.
    bool WriteWaiting();
    void LoadPendingFiles();
    // Removes the pending files LoadPendingFiles read, once what they held is kept elsewhere.
    void RemoveLoadedFiles();
    static int BusyWait(void* self, int count);

    std::filesystem::path m_file;
    std::filesystem::path m_base;
    std::filesystem::path m_real; // m_file with its folder's links above it resolved
    bool m_create = false;
    mutable std::mutex m_lock;
    std::unique_ptr<CSqliteDatabase> m_db;
    std::unique_ptr<CSqliteStatement> m_upsert; // prepared once: every attempt stores three times
    bool m_usable = false;
    bool m_openHeld = false; // opening met a held database: tried again at each write
    std::string m_problem;
    Clock::time_point m_waitUntil{};                      // when a busy database is given up
    std::map<std::string, AttemptRecord> m_waiting;       // by attempt id
    std::map<std::string, Clock::duration> m_attemptWait; // what each attempt has left
    std::vector<std::filesystem::path> m_loadedFiles;     // pending files read, not yet written
    std::string m_heldBy;
    bool m_waitingInFile = false;
    std::size_t m_inFile = 0; // records Finish has put into a pending file
};

// $XDG_STATE_HOME/lumo-update/history.sqlite3, with ~/.local/state when XDG_STATE_HOME is unset
// or not absolute. Empty when there is no home folder either.
std::filesystem::path DefaultHistoryFile();
// The folder above the default file that the history never makes, nor anything above it: the
// home folder, or the folder that holds XDG_STATE_HOME when that is not in the home folder.
std::filesystem::path DefaultHistoryBase();
