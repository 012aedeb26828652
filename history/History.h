// The update history as a front end opens it: the local database, and, when a server is named,
// the relay that sends the records on to the history a line of stations shares. The front end
// says which store to open, hands the object to the sequence (UpdateServices::history) and
// prints what NewProblems() returns; everything else happens here.
#pragma once

#include "AttemptHistory.h"
#include "HistoryQuery.h"
#include "HistoryRelay.h"
#include "LocalHistory.h"
#include "ServerConnInfo.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The environment variable that names the shared server when no option does.
inline constexpr char kHistoryServerVariable[] = "LUMO_HISTORY_SERVER";

struct HistoryOptions
{
    std::filesystem::path file = DefaultHistoryFile();
    // Never made by the history, nor anything above it (see PrepareHistoryFolder).
    std::filesystem::path base = DefaultHistoryBase();
    std::optional<ServerConnInfo> server; // checked with ParseServerConnInfo
};

// The store a front end without a command line opens: the local one, and the server that
// LUMO_HISTORY_SERVER names. False with error set (naming the variable, never quoting it) when
// its connection string cannot be used; options then name the local store alone.
bool HistoryOptionsFromEnvironment(HistoryOptions& options, std::string& error);

class CHistory final : public IAttemptHistory
{
public:
    explicit CHistory(const HistoryOptions& options);
    // Sends what is still unsent (see CHistoryRelay::Finish).
    ~CHistory();
    CHistory(const CHistory&) = delete;
    CHistory& operator=(const CHistory&) = delete;

    // Into the local database; a finished record is sent on to the server at once.
    void Record(const AttemptRecord& record) noexcept override;

    // Waits for the relay's last pass and writes what waits for a held database, or keeps it
    // for the next start (the destructor does it too).
    void Finish();

    // Lines for the console about what kept records from being kept or sent, each cause once
    // over the object's life: "History: …" and "History server …: …". Records that wait (for a
    // held database, for the server) are named only while some still wait.
    std::vector<std::string> NewProblems();

    const std::filesystem::path& File() const { return m_local.File(); }
    // The first reason a pass to the server failed; empty while none did, or without a server.
    std::string ServerProblem() const { return m_relay ? m_relay->Problem() : std::string(); }

private:
    CLocalHistory m_local;
    std::string m_serverShown;
    std::unique_ptr<CHistoryRelay> m_relay;
    std::mutex m_said;
    bool m_localSaid = false;
    bool m_serverSaid = false;
    bool m_heldSaid = false;
};

// The attempts that match, newest first, one call of row each as they are read: from the
// server when one is named (after sending this machine's outbox to it), else from the local
// database (none when it does not exist yet). This is the history's query interface for every
// reader; nothing is gathered on the way.
bool ReadHistory(const HistoryOptions& options, const HistoryFilter& filter,
                 const HistoryRowFn& row, std::string& error);
// The same, where a server that cannot be read within its bound, before any row came from it,
// gives the local attempts with note set to one line that says so ("history server …: …;
// showing this machine's attempts only").
bool ReadHistory(const HistoryOptions& options, const HistoryFilter& filter,
                 const HistoryRowFn& row, std::string& error, std::string& note);
// The same, gathered (for readers of a few records).
bool ReadHistory(const HistoryOptions& options, const HistoryFilter& filter,
                 std::vector<AttemptRecord>& records, std::string& error);
