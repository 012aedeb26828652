/*
 * Keeps the attempts of one run in a local database and, when a server is named, passes them on
 * through a relay that works from that same database. An attempt is stored locally first, and a
 * finished one then wakes the relay, so the server gets only what the local store was given
 * before. Problems on either side are kept until the front end asks for them. Reading does not go
 * through the recording object: each call opens stores of its own, tries the server first and
 * turns to the local database under the rules in ReadFrom.
 */
#include "History.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

bool HistoryOptionsFromEnvironment(HistoryOptions& options, std::string& error)
{
    // Reset before the first return, so a failure leaves the defaults and not what the caller had
    // in options.
    options = {};
    const char* conninfo = std::getenv(kHistoryServerVariable);
    // A variable that is set but empty counts as not set: success, with no server.
    if (conninfo == nullptr || conninfo[0] == '\0')
    {
        return true;
    }
    // Parsed into an object of its own, so a half-read connection string never reaches options.
    ServerConnInfo server;
    if (!ParseServerConnInfo(conninfo, server, error))
    {
        error = std::string(kHistoryServerVariable) + ": " + error;
        return false;
    }
    options.server = std::move(server);
    return true;
}

namespace
{

// The most unsent records counted for a line about them.
constexpr std::size_t kCountedUnsent = 100000;

// The texts bring their own leading space: with " record waits" and " records wait", 1 gives "1
// record waits" and 2 gives "2 records wait".
std::string Records(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + (count == 1 ? one : many);
}

} // namespace

// m_local is declared before m_relay, so it is built before the relay that is handed it and
// destroyed after it. Keep that order in the class.
CHistory::CHistory(const HistoryOptions& options) : m_local(options.file, true, options.base)
{
    if (options.server)
    {
        m_serverShown = options.server->shown;
        m_relay = std::make_unique<CHistoryRelay>(m_local, *options.server);
    }
}

CHistory::~CHistory()
{
    // After an explicit Finish() this is a second call, so Finish() of the relay and of the local
    // store must both bear being repeated.
    Finish();
}

void CHistory::Finish()
{
    if (m_relay)
    {
        // The relay goes first because its last pass still needs the local database.
        m_relay->Finish();
    }
    m_local.Finish();
}

void CHistory::Record(const AttemptRecord& record) noexcept
{
    // Stored before the relay is woken, so that its pass can find the record. An attempt still
    // running is stored but wakes nothing.
    m_local.Record(record);
    if (m_relay && record.Finished())
    {
        m_relay->Kick();
    }
}

std::vector<std::string> CHistory::NewProblems()
{
    std::vector<std::string> lines;
    // Guards the three flags, so two threads asking at once cannot both report the same cause.
    const std::lock_guard lock(m_said);
    if (!m_localSaid)
    {
        // The flag goes up only when there is something to tell, so a problem that appears later
        // is still reported by a later call.
        if (const std::string problem = m_local.Problem(); !problem.empty())
        {
            m_localSaid = true;
            lines.push_back("History: the attempts are not recorded in full (" + problem + ")");
        }
    }
    if (!m_heldSaid)
    {
        if (const std::size_t waiting = m_local.Waiting(); waiting > 0)
        {
            m_heldSaid = true;
            lines.push_back("History: another program holds " + m_local.HeldBy() + "; " +
                            Records(waiting, " record waits", " records wait") +
                            (m_local.WaitingInFile() ? " in a file beside it for the next start"
                                                     : " until it is free"));
        }
    }
    if (m_relay && !m_serverSaid)
    {
        // Said only while something is still unsent: a server that was back in time leaves
        // nothing to say.
        const std::string problem = m_relay->Problem();
        // Without a problem the count is skipped and taken as 0, which leaves the flag down for a
        // later failure.
        const std::size_t unsent = problem.empty() ? 0 : m_local.UnsentCount(kCountedUnsent);
        if (unsent > 0)
        {
            m_serverSaid = true;
            lines.push_back("History server " + m_serverShown + ": records not sent yet (" +
                            problem + "); " + Records(unsent, " waits in ", " wait in ") +
                            m_local.File().string() + " and go at the next start");
        }
    }
    return lines;
}

namespace
{

// ReadHistory, with the local attempts in place of a server that cannot be read when note is
// given.
bool ReadFrom(const HistoryOptions& options, const HistoryFilter& filter, const HistoryRowFn& row,
              std::string& error, std::string* note)
{
    // With an error code given, exists() answers false instead of throwing, so a path that cannot
    // be examined is treated as having no database.
    std::error_code ignored;
    const bool haveLocal = !options.file.empty() && std::filesystem::exists(options.file, ignored);
    if (options.server)
    {
        CServerHistory server(*options.server);
        // The whole conversation (the outbox sent, the reading) within one bound.
        server.LimitTo(std::chrono::steady_clock::now() + options.server->bound);
        if (haveLocal)
        {
            // This machine's latest attempts belong in the line's history: sent first. When
            // they cannot be, the reading below says why.
            CLocalHistory outbox(options.file, false, options.base);
            std::string unsent;
            CHistoryRelay::SendOutbox(outbox, server, unsent);
        }
        bool any = false;
        std::string why;
        if (server.Each(
                filter,
                [&](const AttemptRecord& record)
                {
                    // Set before the row is handed over, so even a first row at which the caller
                    // stops counts as delivered.
                    any = true;
                    return row(record);
                },
                why))
        {
            return true;
        }
        if (any || note == nullptr)
        {
            // Cut off part-way, this machine's rows would stand among the server's.
            error = "history server " + options.server->shown + ": " + why;
            return false;
        }
        *note = "history server " + options.server->shown + ": " + why +
                "; showing this machine's attempts only";
    }
    // No database yet means an empty history, not an error. After a failed server this returns
    // true with no rows, and note is then all the caller gets.
    if (!haveLocal)
    {
        return true;
    }
    CLocalHistory local(options.file, false, options.base);
    return local.Each(filter, row, error);
}

} // namespace

bool ReadHistory(const HistoryOptions& options, const HistoryFilter& filter,
                 const HistoryRowFn& row, std::string& error, std::string& note)
{
    // Cleared first, because a text left from an earlier call would look like a fallback to the
    // local attempts.
    note.clear();
    return ReadFrom(options, filter, row, error, &note);
}

bool ReadHistory(const HistoryOptions& options, const HistoryFilter& filter,
                 const HistoryRowFn& row, std::string& error)
{
    // The null note turns the fallback off: a failed server is an error here even before its first
    // row.
    return ReadFrom(options, filter, row, error, nullptr);
}

bool ReadHistory(const HistoryOptions& options, const HistoryFilter& filter,
                 std::vector<AttemptRecord>& records, std::string& error)
{
    // GatherInto empties records before the reading starts. If the reading then fails, the rows
    // gathered up to that point stay in records.
    return ReadHistory(options, filter, GatherInto(records), error);
}
