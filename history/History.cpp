#include "History.h"

#include <cstdlib>
#include <system_error>

bool HistoryOptionsFromEnvironment(HistoryOptions& options, std::string& error)
{
    options = {};
    const char* conninfo = std::getenv(kHistoryServerVariable);
    if (conninfo == nullptr || conninfo[0] == '\0')
    {
        return true;
    }
    ServerConnInfo server;
    if (!ParseServerConnInfo(conninfo, server, error))
    {
        error = std::string(kHistoryServerVariable) + ": " + error;
        return false;
    }
    options.server = std::move(server);
    return true;
}

CHistory::CHistory(const HistoryOptions& options) : m_local(options.file, true)
{
    if (options.server)
    {
        m_serverShown = options.server->shown;
        m_relay = std::make_unique<CHistoryRelay>(m_local, *options.server);
    }
}

CHistory::~CHistory()
{
    Finish();
}

void CHistory::Finish()
{
    if (m_relay)
    {
        m_relay->Finish();
    }
}

void CHistory::Record(const AttemptRecord& record) noexcept
{
    m_local.Record(record);
    if (m_relay && record.Finished())
    {
        m_relay->Kick();
    }
}

std::vector<std::string> CHistory::NewProblems()
{
    std::vector<std::string> lines;
    const std::lock_guard lock(m_said);
    if (!m_localSaid)
    {
        if (const std::string problem = m_local.Problem(); !problem.empty())
        {
            m_localSaid = true;
            lines.push_back("History: the attempts are not recorded in full (" + problem + ")");
        }
    }
    if (m_relay && !m_serverSaid)
    {
        if (const std::string problem = m_relay->Problem(); !problem.empty())
        {
            m_serverSaid = true;
            lines.push_back("History server " + m_serverShown + ": records not sent yet (" +
                            problem + "); they wait in " + m_local.File().string() +
                            " and go at the next start");
        }
    }
    return lines;
}

bool ReadHistory(const HistoryOptions& options, const HistoryFilter& filter,
                 const HistoryRowFn& row, std::string& error)
{
    std::error_code ignored;
    const bool haveLocal = !options.file.empty() && std::filesystem::exists(options.file, ignored);
    if (options.server)
    {
        CServerHistory server(*options.server);
        if (haveLocal)
        {
            // This machine's latest attempts belong in the line's history: sent first. When
            // they cannot be, the reading below says why.
            CLocalHistory outbox(options.file, false);
            std::string unsent;
            CHistoryRelay::SendOutbox(outbox, server, unsent);
        }
        if (!server.Each(filter, row, error))
        {
            error = "history server " + options.server->shown + ": " + error;
            return false;
        }
        return true;
    }
    if (!haveLocal)
    {
        return true;
    }
    CLocalHistory local(options.file, false);
    return local.Each(filter, row, error);
}

bool ReadHistory(const HistoryOptions& options, const HistoryFilter& filter,
                 std::vector<AttemptRecord>& records, std::string& error)
{
    return ReadHistory(options, filter, GatherInto(records), error);
}
