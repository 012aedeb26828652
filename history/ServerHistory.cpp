#include "ServerHistory.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace
{

using Clock = std::chrono::steady_clock;

// A number the server's table and its creation lock are known by.
constexpr char kCreationLock[] = "74120017";

constexpr char kCreateTable[] = "CREATE TABLE IF NOT EXISTS lumo_update_history ("
                                " attempt_id uuid PRIMARY KEY,"
                                " revision integer NOT NULL,"
                                " started_at timestamptz NOT NULL,"
                                " ended_at timestamptz,"
                                " host text NOT NULL,"
                                " program_version text NOT NULL,"
                                " front_end text NOT NULL,"
                                " unit_path text NOT NULL,"
                                " usb_bus integer,"
                                " usb_ports text,"
                                " machine_type bigint,"
                                " version_before bigint,"
                                " boot_code boolean,"
                                " version_written bigint,"
                                " result_code integer,"
                                " result_text text NOT NULL,"
                                " bytes_written bigint NOT NULL,"
                                " verified boolean NOT NULL,"
                                " duration_ms bigint,"
                                " received_at timestamptz NOT NULL DEFAULT now())";
constexpr char kCreateIndex[] = "CREATE INDEX IF NOT EXISTS lumo_update_history_by_unit"
                                " ON lumo_update_history (unit_path, started_at)";

#define LUMO_SERVER_COLUMNS                                                                        \
    "attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, "    \
    "usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, "  \
    "result_text, bytes_written, verified, duration_ms"

// A later revision replaces what the server holds; the same or an older one changes nothing.
constexpr char kUpsert[] =
    "INSERT INTO lumo_update_history (" LUMO_SERVER_COLUMNS ") "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19) "
    "ON CONFLICT (attempt_id) DO UPDATE SET revision = EXCLUDED.revision,"
    " ended_at = EXCLUDED.ended_at, unit_path = EXCLUDED.unit_path, usb_bus = EXCLUDED.usb_bus,"
    " usb_ports = EXCLUDED.usb_ports, machine_type = EXCLUDED.machine_type,"
    " version_before = EXCLUDED.version_before, boot_code = EXCLUDED.boot_code,"
    " version_written = EXCLUDED.version_written, result_code = EXCLUDED.result_code,"
    " result_text = EXCLUDED.result_text, bytes_written = EXCLUDED.bytes_written,"
    " verified = EXCLUDED.verified, duration_ms = EXCLUDED.duration_ms "
    "WHERE lumo_update_history.revision < EXCLUDED.revision";

#define LUMO_SERVER_TIME(column)                                                                   \
    "to_char(" column " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"

constexpr char kRead[] =
    "SELECT attempt_id::text, revision, " LUMO_SERVER_TIME("started_at") ", " LUMO_SERVER_TIME(
        "ended_at") ", host, program_version, front_end, unit_path, usb_bus, usb_ports,"
                    " machine_type, version_before, boot_code, version_written, result_code,"
                    " result_text, bytes_written, verified, duration_ms"
                    " FROM lumo_update_history"
                    " WHERE ($1::timestamptz IS NULL OR started_at >= $1::timestamptz)"
                    " AND ($2::text IS NULL OR unit_path = $2::text)"
                    " ORDER BY started_at DESC, attempt_id DESC";

struct ResultClear
{
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

// libpq's messages end in a line break and may run over several lines: the first line.
std::string FirstLine(const char* message)
{
    std::string text = message != nullptr ? message : "";
    text = text.substr(0, text.find('\n'));
    return text.empty() ? "no reason given" : text;
}

// Waits until the connection's socket is ready for events, at most until deadline.
bool WaitFor(PGconn* conn, short events, Clock::time_point deadline)
{
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
        {
            return false;
        }
        pollfd entry{PQsocket(conn), events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0)
        {
            return true;
        }
        if (ready < 0 && errno != EINTR)
        {
            return false;
        }
    }
}

// One statement with its parameters as texts (null for SQL NULL), waited for until the
// exchange's deadline. The result of a statement that succeeded, else null with error set.
Result Exchange(PGconn* conn, const char* sql, const std::vector<const char*>& params,
                Clock::time_point deadline, std::string& error)
{
    if (PQsendQueryParams(conn, sql, static_cast<int>(params.size()), nullptr, params.data(),
                          nullptr, nullptr, 0) == 0)
    {
        error = FirstLine(PQerrorMessage(conn));
        return nullptr;
    }
    for (;;)
    {
        const int flushed = PQflush(conn);
        if (flushed == 0)
        {
            break;
        }
        if (flushed < 0 || !WaitFor(conn, POLLIN | POLLOUT, deadline) || PQconsumeInput(conn) == 0)
        {
            error =
                flushed < 0 ? FirstLine(PQerrorMessage(conn)) : "the server did not answer in time";
            return nullptr;
        }
    }
    Result last;
    std::string failure;
    for (;;)
    {
        while (PQisBusy(conn) != 0)
        {
            if (!WaitFor(conn, POLLIN, deadline))
            {
                error = "the server did not answer in time";
                return nullptr;
            }
            if (PQconsumeInput(conn) == 0)
            {
                error = FirstLine(PQerrorMessage(conn));
                return nullptr;
            }
        }
        Result result(PQgetResult(conn));
        if (!result)
        {
            break;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && failure.empty())
        {
            failure = FirstLine(PQresultErrorMessage(result.get()));
        }
        last = std::move(result);
    }
    if (!failure.empty() || !last)
    {
        error = failure.empty() ? FirstLine(PQerrorMessage(conn)) : failure;
        return nullptr;
    }
    return last;
}

// A comma-separated list of libpq's (host, hostaddr, port) as its items.
std::vector<std::string> Items(const std::string& list)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
        {
            return items;
        }
        start = comma + 1;
    }
}

// The connection options for each host the options name, in their order: host, hostaddr and
// port each given for that host alone. One set, the options as they are, when no list is given.
std::vector<std::vector<std::pair<std::string, std::string>>>
EachHost(const std::vector<std::pair<std::string, std::string>>& options)
{
    std::map<std::string, std::vector<std::string>> lists;
    std::size_t hosts = 1;
    for (const auto& [keyword, value] : options)
    {
        if (keyword == "host" || keyword == "hostaddr" || keyword == "port")
        {
            lists[keyword] = Items(value);
            hosts = std::max(hosts, lists[keyword].size());
        }
    }
    std::vector<std::vector<std::pair<std::string, std::string>>> each(hosts);
    for (std::size_t i = 0; i < hosts; ++i)
    {
        for (const auto& [keyword, value] : options)
        {
            const auto list = lists.find(keyword);
            if (list == lists.end())
            {
                each[i].emplace_back(keyword, value);
            }
            else if (list->second.size() == 1 || i < list->second.size())
            {
                // A single port serves every host.
                each[i].emplace_back(keyword, list->second[list->second.size() == 1 ? 0 : i]);
            }
        }
    }
    return each;
}

// The parameters of kUpsert, in its order.
std::vector<std::optional<std::string>> UpsertValues(const AttemptRecord& record)
{
    auto text = [](const std::string& value)
    { return value.empty() ? std::nullopt : std::optional<std::string>(value); };
    auto number = [](const auto& value)
    { return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt; };
    return {record.attemptId,
            std::to_string(record.revision),
            record.startedAt,
            text(record.endedAt),
            record.host,
            record.programVersion,
            record.frontEnd,
            record.unitPath,
            number(record.usbBus),
            text(record.usbPorts),
            number(record.machineType),
            number(record.versionBefore),
            record.bootCode ? std::optional<std::string>(*record.bootCode ? "true" : "false")
                            : std::nullopt,
            number(record.versionWritten),
            number(record.resultCode),
            record.resultText,
            std::to_string(record.bytesWritten),
            std::string(record.verified ? "true" : "false"),
            number(record.durationMs)};
}

template <typename T> std::optional<T> Field(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column) != 0)
    {
        return std::nullopt;
    }
    const char* text = PQgetvalue(result, row, column);
    int64_t value = 0;
    std::from_chars(text, text + PQgetlength(result, row, column), value);
    return static_cast<T>(value);
}

std::optional<bool> Flag(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column) != 0)
    {
        return std::nullopt;
    }
    return PQgetvalue(result, row, column)[0] == 't';
}

std::string TextField(const PGresult* result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column),
                       static_cast<size_t>(PQgetlength(result, row, column)));
}

} // namespace

CServerHistory::Clock::time_point CServerHistory::Deadline() const
{
    const auto own = Clock::now() + m_server.bound;
    return m_limit ? std::min(*m_limit, own) : own;
}

bool CServerHistory::Connect(std::string& error)
{
    return Connect(Deadline(), error);
}

bool CServerHistory::ConnectToAHost(Clock::time_point deadline, std::string& error)
{
    const auto hosts = EachHost(m_server.options);
    for (std::size_t i = 0; i < hosts.size(); ++i)
    {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
        {
            error = "the server did not answer in time";
            return false;
        }
        // Each host that is still to be tried gets an equal share of what is left.
        const auto until = Clock::now() + left / static_cast<long>(hosts.size() - i);
        std::vector<const char*> keywords;
        std::vector<const char*> values;
        for (const auto& [keyword, value] : hosts[i])
        {
            keywords.push_back(keyword.c_str());
            values.push_back(value.c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        m_conn = PQconnectStartParams(keywords.data(), values.data(), 0);
        if (m_conn == nullptr)
        {
            error = "out of memory";
            return false;
        }
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        while (PQstatus(m_conn) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
               state != PGRES_POLLING_FAILED)
        {
            if (!WaitFor(m_conn, state == PGRES_POLLING_READING ? POLLIN : POLLOUT, until))
            {
                error = "the server did not answer in time";
                state = PGRES_POLLING_FAILED;
                break;
            }
            state = PQconnectPoll(m_conn);
        }
        if (state == PGRES_POLLING_OK && PQstatus(m_conn) == CONNECTION_OK)
        {
            return true;
        }
        if (PQstatus(m_conn) == CONNECTION_BAD)
        {
            error = FirstLine(PQerrorMessage(m_conn));
        }
        Disconnect();
    }
    return false;
}

bool CServerHistory::Connect(Clock::time_point deadline, std::string& error)
{
    if (m_conn != nullptr)
    {
        return true;
    }
    if (!ConnectToAHost(deadline, error))
    {
        return false;
    }
    PQsetnonblocking(m_conn, 1);
    const Result exists =
        Exchange(m_conn, "SELECT to_regclass($1::text) IS NOT NULL", {kTable}, deadline, error);
    if (!exists)
    {
        Disconnect();
        return false;
    }
    if (std::string(PQgetvalue(exists.get(), 0, 0)) == "t")
    {
        return true;
    }
    // Stations that start together make the table once: the first one holds the lock.
    for (const char* sql : {"BEGIN", "SELECT pg_advisory_xact_lock($1::bigint)", kCreateTable,
                            kCreateIndex, "COMMIT"})
    {
        const bool locking = sql[0] == 'S';
        if (!Exchange(m_conn, sql,
                      locking ? std::vector<const char*>{kCreationLock}
                              : std::vector<const char*>{},
                      deadline, error))
        {
            error = "cannot create the table " + std::string(kTable) + ": " + error;
            Disconnect();
            return false;
        }
    }
    return true;
}

void CServerHistory::Disconnect()
{
    PQfinish(m_conn);
    m_conn = nullptr;
}

bool CServerHistory::Send(const std::vector<AttemptRecord>& records, std::string& error)
{
    const auto deadline = Deadline();
    if (!Connect(deadline, error))
    {
        return false;
    }
    bool sent = Exchange(m_conn, "BEGIN", {}, deadline, error) != nullptr;
    for (std::size_t i = 0; sent && i < records.size(); ++i)
    {
        const auto values = UpsertValues(records[i]);
        std::vector<const char*> params;
        for (const auto& value : values)
        {
            params.push_back(value ? value->c_str() : nullptr);
        }
        sent = Exchange(m_conn, kUpsert, params, deadline, error) != nullptr;
    }
    if (!sent || !Exchange(m_conn, "COMMIT", {}, deadline, error))
    {
        // Whatever the server did, the connection is in doubt: start afresh next time.
        Disconnect();
        return false;
    }
    return true;
}

bool CServerHistory::Read(const HistoryFilter& filter, std::vector<AttemptRecord>& records,
                          std::string& error)
{
    const auto deadline = Deadline();
    if (!Connect(deadline, error))
    {
        return false;
    }
    const Result result = Exchange(m_conn, kRead,
                                   {filter.since.empty() ? nullptr : filter.since.c_str(),
                                    filter.unit.empty() ? nullptr : filter.unit.c_str()},
                                   deadline, error);
    if (!result)
    {
        Disconnect();
        return false;
    }
    records.clear();
    const int rows = PQntuples(result.get());
    for (int row = 0; row < rows; ++row)
    {
        const PGresult* r = result.get();
        AttemptRecord record;
        record.attemptId = TextField(r, row, 0);
        record.revision = Field<uint32_t>(r, row, 1).value_or(0);
        record.startedAt = TextField(r, row, 2);
        record.endedAt = TextField(r, row, 3);
        record.host = TextField(r, row, 4);
        record.programVersion = TextField(r, row, 5);
        record.frontEnd = TextField(r, row, 6);
        record.unitPath = TextField(r, row, 7);
        record.usbBus = Field<uint32_t>(r, row, 8);
        record.usbPorts = TextField(r, row, 9);
        record.machineType = Field<uint32_t>(r, row, 10);
        record.versionBefore = Field<uint32_t>(r, row, 11);
        record.bootCode = Flag(r, row, 12);
        record.versionWritten = Field<uint32_t>(r, row, 13);
        record.resultCode = Field<int32_t>(r, row, 14);
        record.resultText = TextField(r, row, 15);
        record.bytesWritten = Field<uint64_t>(r, row, 16).value_or(0);
        record.verified = Flag(r, row, 17).value_or(false);
        record.durationMs = Field<uint64_t>(r, row, 18);
        records.push_back(std::move(record));
    }
    return true;
}
