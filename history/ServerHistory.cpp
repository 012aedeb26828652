#include "ServerHistory.h"

#include "FormatText.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace
{

using Clock = std::chrono::steady_clock;

// The tables on the server, named in the statements below (identifiers are ours, never taken
// from outside): the records, and the version of their schema.
#define LUMO_SERVER_TABLE "lumo_update_history"
#define LUMO_SCHEMA_TABLE LUMO_SERVER_TABLE "_schema"
static_assert(std::string_view(CServerHistory::kTable) == LUMO_SERVER_TABLE);

// A number the server's table and its creation lock are known by.
constexpr char kCreationLock[] = "74120017";

constexpr char kCreateTable[] = "CREATE TABLE IF NOT EXISTS " LUMO_SERVER_TABLE " ("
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
constexpr char kCreateIndex[] = "CREATE INDEX IF NOT EXISTS " LUMO_SERVER_TABLE "_by_unit"
                                " ON " LUMO_SERVER_TABLE " (unit_path, started_at)";

// The schema's version is kept in a table of its own (the first release has none: version 1).
constexpr int kSchemaVersion = 2;
constexpr char kSchemaTable[] = LUMO_SCHEMA_TABLE;
constexpr char kCreateSchemaTable[] =
    "CREATE TABLE IF NOT EXISTS " LUMO_SCHEMA_TABLE " (version integer NOT NULL)";
constexpr char kSchemaVersionNow[] = "SELECT coalesce(max(version), 1) FROM " LUMO_SCHEMA_TABLE;

// Each step brings the table from the version before it to its own, one statement at a time;
// never edited once shipped.
constexpr std::size_t kMostStatementsOfAStep = 3;
using MigrationStep = std::array<const char*, kMostStatementsOfAStep>; // the rest null
constexpr std::array<MigrationStep, kSchemaVersion - 1> kMigrations = {{
    // 2: the unit's serial number; readings newest first walk an index.
    {"ALTER TABLE " LUMO_SERVER_TABLE " ADD COLUMN IF NOT EXISTS serial text",
     "CREATE INDEX IF NOT EXISTS " LUMO_SERVER_TABLE "_by_serial"
     " ON " LUMO_SERVER_TABLE " (serial, started_at)",
     "CREATE INDEX IF NOT EXISTS " LUMO_SERVER_TABLE "_by_start"
     " ON " LUMO_SERVER_TABLE " (started_at, attempt_id)"},
}};

#define LUMO_SERVER_COLUMNS                                                                        \
    "attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, "    \
    "usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, "  \
    "result_text, bytes_written, verified, duration_ms, serial"

constexpr auto kColumns =
    static_cast<std::size_t>(std::ranges::count(std::string_view(LUMO_SERVER_COLUMNS), ',') + 1);

// A later revision replaces what the server holds; the same or an older one changes nothing.
// The rows' values ("($1, …), ($21, …)") go between the two halves.
constexpr char kUpsertHead[] =
    "INSERT INTO " LUMO_SERVER_TABLE " (" LUMO_SERVER_COLUMNS ") VALUES ";
constexpr char kUpsertTail[] =
    " ON CONFLICT (attempt_id) DO UPDATE SET revision = EXCLUDED.revision,"
    " ended_at = EXCLUDED.ended_at, unit_path = EXCLUDED.unit_path, usb_bus = EXCLUDED.usb_bus,"
    " usb_ports = EXCLUDED.usb_ports, machine_type = EXCLUDED.machine_type,"
    " version_before = EXCLUDED.version_before, boot_code = EXCLUDED.boot_code,"
    " version_written = EXCLUDED.version_written, result_code = EXCLUDED.result_code,"
    " result_text = EXCLUDED.result_text, bytes_written = EXCLUDED.bytes_written,"
    " verified = EXCLUDED.verified, duration_ms = EXCLUDED.duration_ms, serial = EXCLUDED.serial "
    "WHERE " LUMO_SERVER_TABLE ".revision < EXCLUDED.revision";

#define LUMO_SERVER_TIME(column)                                                                   \
    "to_char(" column " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"

constexpr char kReadHead[] =
    "SELECT attempt_id::text, revision, " LUMO_SERVER_TIME("started_at") ", " LUMO_SERVER_TIME(
        "ended_at") ", host, program_version, front_end, unit_path, usb_bus, usb_ports,"
                    " machine_type, version_before, boot_code, version_written, result_code,"
                    " result_text, bytes_written, verified, duration_ms, serial"
                    " FROM " LUMO_SERVER_TABLE " WHERE ";

constexpr char kHasSerial[] = "SELECT 1 FROM " LUMO_SERVER_TABLE " WHERE serial = $1::text LIMIT 1";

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

// Sends one statement with its parameters as texts (null for SQL NULL), in single-row mode
// when asked, and waits until it has gone out, at most until deadline. False with error set.
bool SendStatement(PGconn* conn, const char* sql, const std::vector<const char*>& params,
                   bool singleRows, Clock::time_point deadline, std::string& error)
{
    if (PQsendQueryParams(conn, sql, static_cast<int>(params.size()), nullptr, params.data(),
                          nullptr, nullptr, 0) == 0 ||
        (singleRows && PQsetSingleRowMode(conn) == 0))
    {
        error = FirstLine(PQerrorMessage(conn));
        return false;
    }
    for (;;)
    {
        const int flushed = PQflush(conn);
        if (flushed == 0)
        {
            return true;
        }
        if (flushed < 0 || !WaitFor(conn, POLLIN | POLLOUT, deadline) || PQconsumeInput(conn) == 0)
        {
            error =
                flushed < 0 ? FirstLine(PQerrorMessage(conn)) : "the server did not answer in time";
            return false;
        }
    }
}

// Waits until the next result of the statement in flight is there (or there is none), at most
// until deadline. False with error set.
bool AwaitResult(PGconn* conn, Clock::time_point deadline, std::string& error)
{
    while (PQisBusy(conn) != 0)
    {
        if (!WaitFor(conn, POLLIN, deadline))
        {
            error = "the server did not answer in time";
            return false;
        }
        if (PQconsumeInput(conn) == 0)
        {
            error = FirstLine(PQerrorMessage(conn));
            return false;
        }
    }
    return true;
}

// One statement with its parameters as texts (null for SQL NULL), waited for until the
// conversation's deadline. The result of a statement that succeeded, else null with error set.
Result Exchange(PGconn* conn, const char* sql, const std::vector<const char*>& params,
                Clock::time_point deadline, std::string& error)
{
    if (!SendStatement(conn, sql, params, false, deadline, error))
    {
        return nullptr;
    }
    Result last;
    std::string failure;
    for (;;)
    {
        if (!AwaitResult(conn, deadline, error))
        {
            return nullptr;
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

// The parameters of one row of the upsert, in the order of its columns.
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
            number(record.durationMs),
            text(record.serial)};
}

// The statement that stores count records: one row of parameters each.
std::string UpsertStatement(std::size_t count)
{
    std::string sql = kUpsertHead;
    for (std::size_t row = 0; row < count; ++row)
    {
        sql += row == 0 ? "(" : ", (";
        for (std::size_t column = 1; column <= kColumns; ++column)
        {
            sql += (column == 1 ? "$" : ", $") + std::to_string(row * kColumns + column);
        }
        sql += ")";
    }
    return sql + kUpsertTail;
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

void TextField(const PGresult* result, int row, int column, std::string& into)
{
    into.assign(PQgetvalue(result, row, column),
                static_cast<size_t>(PQgetlength(result, row, column)));
}

// Row row of a reading (kReadHead's columns) into record, whose texts keep their room.
void ReadRecord(const PGresult* r, int row, AttemptRecord& record)
{
    TextField(r, row, 0, record.attemptId);
    record.revision = Field<uint32_t>(r, row, 1).value_or(0);
    TextField(r, row, 2, record.startedAt);
    TextField(r, row, 3, record.endedAt);
    TextField(r, row, 4, record.host);
    TextField(r, row, 5, record.programVersion);
    TextField(r, row, 6, record.frontEnd);
    TextField(r, row, 7, record.unitPath);
    record.usbBus = Field<uint32_t>(r, row, 8);
    TextField(r, row, 9, record.usbPorts);
    record.machineType = Field<uint32_t>(r, row, 10);
    record.versionBefore = Field<uint32_t>(r, row, 11);
    record.bootCode = Flag(r, row, 12);
    record.versionWritten = Field<uint32_t>(r, row, 13);
    record.resultCode = Field<int32_t>(r, row, 14);
    TextField(r, row, 15, record.resultText);
    record.bytesWritten = Field<uint64_t>(r, row, 16).value_or(0);
    record.verified = Flag(r, row, 17).value_or(false);
    record.durationMs = Field<uint64_t>(r, row, 18);
    TextField(r, row, 19, record.serial);
}

// A reading's statement and its parameters, made of fixed pieces and the filter's values.
struct ReadStatement
{
    std::string sql = kReadHead;
    std::vector<std::string> values;

    void Add(const char* condition, const std::string& value)
    {
        values.push_back(value);
        sql += FormatText(condition, static_cast<int>(values.size()));
    }
};

ReadStatement MakeReadStatement(const HistoryFilter& filter)
{
    ReadStatement statement;
    statement.sql += OutcomeCondition(filter);
    if (!filter.since.empty())
    {
        statement.Add(" AND started_at >= $%d::timestamptz", filter.since);
    }
    if (!filter.unit.empty())
    {
        statement.Add(filter.unitMatch == HistoryUnitMatch::Path ? " AND unit_path = $%d::text"
                                                                 : " AND serial = $%d::text",
                      filter.unit);
    }
    statement.sql += " ORDER BY started_at DESC, attempt_id DESC";
    if (filter.limit != 0)
    {
        statement.Add(" LIMIT $%d::bigint", std::to_string(filter.limit));
    }
    return statement;
}

// Runs a reading in single-row mode: row gets each row as it arrives, so that no more than one
// is held. The first row comes by deadline; once rows flow, each next one within between.
// False with error set; true also when row asked to stop (the rest is then left unread: the
// caller drops the connection).
bool StreamRows(PGconn* conn, const ReadStatement& statement,
                const std::function<bool(const PGresult*)>& row, bool& stopped,
                Clock::time_point deadline, Clock::duration between, std::string& error)
{
    std::vector<const char*> params;
    for (const std::string& value : statement.values)
    {
        params.push_back(value.c_str());
    }
    stopped = false;
    if (!SendStatement(conn, statement.sql.c_str(), params, true, deadline, error))
    {
        return false;
    }
    std::string failure;
    for (;;)
    {
        if (!AwaitResult(conn, deadline, error))
        {
            return false;
        }
        const Result result(PQgetResult(conn));
        if (!result)
        {
            break;
        }
        deadline = Clock::now() + between;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_SINGLE_TUPLE)
        {
            if (failure.empty() && !row(result.get()))
            {
                stopped = true;
                return true;
            }
        }
        else if (status != PGRES_TUPLES_OK && failure.empty())
        {
            failure = FirstLine(PQresultErrorMessage(result.get()));
        }
    }
    if (!failure.empty())
    {
        error = failure;
        return false;
    }
    return true;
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

} // namespace

CServerHistory::Clock::time_point CServerHistory::Deadline() const
{
    const auto own = Clock::now() + m_server.bound;
    return m_limit ? std::min(*m_limit, own) : own;
}

bool CServerHistory::ConnectToAHost(std::string& error)
{
    const auto hosts = EachHost(m_server.options);
    for (std::size_t i = 0; i < hosts.size(); ++i)
    {
        const auto left = m_deadline - Clock::now();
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

bool CServerHistory::Connect(std::string& error)
{
    m_deadline = Deadline();
    return ConnectNow(error);
}

bool CServerHistory::ConnectNow(std::string& error)
{
    if (m_conn != nullptr)
    {
        return true;
    }
    if (!ConnectToAHost(error))
    {
        return false;
    }
    PQsetnonblocking(m_conn, 1);
    // The server's notices ("already exists, skipping") are not for the console.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    if (!BringSchemaUp(error))
    {
        Disconnect();
        return false;
    }
    return true;
}

int CServerHistory::SchemaVersion(std::string& error)
{
    const Result exists = Exchange(
        m_conn, "SELECT to_regclass($1::text) IS NOT NULL AND to_regclass($2::text) IS NOT NULL",
        {kTable, kSchemaTable}, m_deadline, error);
    if (!exists)
    {
        return -1;
    }
    if (std::string(PQgetvalue(exists.get(), 0, 0)) != "t")
    {
        return 0;
    }
    const Result version = Exchange(m_conn, kSchemaVersionNow, {}, m_deadline, error);
    return version ? std::atoi(PQgetvalue(version.get(), 0, 0)) : -1;
}

bool CServerHistory::BringSchemaUp(std::string& error)
{
    const int found = SchemaVersion(error);
    if (found < 0)
    {
        return false;
    }
    if (found >= kSchemaVersion)
    {
        // A newer program's table takes this one's records as well: its columns are a subset.
        return true;
    }
    // Stations that start together make or migrate the table once: the first one holds the
    // lock, the others then find it done.
    auto fail = [this, &error]
    {
        error = "cannot bring the table " + std::string(kTable) + " up to date: " + error;
        std::string ignored;
        Exchange(m_conn, "ROLLBACK", {}, m_deadline, ignored);
        return false;
    };
    auto step = [this, &error, &fail](const char* sql, std::vector<const char*> params = {})
    { return Exchange(m_conn, sql, params, m_deadline, error) != nullptr || fail(); };
    if (!step("BEGIN") || !step("SELECT pg_advisory_xact_lock($1::bigint)", {kCreationLock}))
    {
        return false;
    }
    const Result existed =
        Exchange(m_conn, "SELECT to_regclass($1::text) IS NOT NULL", {kTable}, m_deadline, error);
    if (!existed)
    {
        return fail();
    }
    const bool tableWasThere = std::string(PQgetvalue(existed.get(), 0, 0)) == "t";
    if ((!tableWasThere && (!step(kCreateTable) || !step(kCreateIndex))) ||
        !step(kCreateSchemaTable))
    {
        return false;
    }
    int version = 1; // a table made just now, or by the first release
    if (tableWasThere)
    {
        const Result now = Exchange(m_conn, kSchemaVersionNow, {}, m_deadline, error);
        if (!now)
        {
            return fail();
        }
        version = std::atoi(PQgetvalue(now.get(), 0, 0));
    }
    for (int at = version; at < kSchemaVersion; ++at)
    {
        for (const char* sql : kMigrations[static_cast<std::size_t>(at - 1)])
        {
            if (sql != nullptr && !step(sql))
            {
                return false;
            }
        }
    }
    const std::string versionText = std::to_string(std::max(version, kSchemaVersion));
    return step("DELETE FROM " LUMO_SCHEMA_TABLE) &&
           step("INSERT INTO " LUMO_SCHEMA_TABLE " (version) VALUES ($1::integer)",
                {versionText.c_str()}) &&
           step("COMMIT");
}

void CServerHistory::Disconnect()
{
    PQfinish(m_conn);
    m_conn = nullptr;
}

bool CServerHistory::Send(const std::vector<AttemptRecord>& records, std::string& error)
{
    if (records.empty())
    {
        return true;
    }
    if (!Connect(error))
    {
        return false;
    }
    // One statement for the whole batch: all of it arrives or none.
    std::vector<std::optional<std::string>> values;
    values.reserve(records.size() * kColumns);
    for (const AttemptRecord& record : records)
    {
        for (auto& value : UpsertValues(record))
        {
            values.push_back(std::move(value));
        }
    }
    std::vector<const char*> params;
    params.reserve(values.size());
    for (const auto& value : values)
    {
        params.push_back(value ? value->c_str() : nullptr);
    }
    if (!Exchange(m_conn, UpsertStatement(records.size()).c_str(), params, m_deadline, error))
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
    return Each(filter, GatherInto(records), error);
}

bool CServerHistory::Each(const HistoryFilter& asked, const HistoryRowFn& row, std::string& error)
{
    if (!Connect(error))
    {
        return false;
    }
    HistoryFilter filter = asked;
    if (!filter.unit.empty() && filter.unitMatch == HistoryUnitMatch::SerialOrPath)
    {
        const Result has = Exchange(m_conn, kHasSerial, {filter.unit.c_str()}, m_deadline, error);
        if (!has)
        {
            Disconnect();
            return false;
        }
        filter.unitMatch =
            PQntuples(has.get()) > 0 ? HistoryUnitMatch::Serial : HistoryUnitMatch::Path;
    }
    AttemptRecord record;
    bool stopped = false;
    const bool read = StreamRows(
        m_conn, MakeReadStatement(filter),
        [&](const PGresult* result)
        {
            ReadRecord(result, 0, record);
            return row(record);
        },
        stopped, m_deadline, m_server.bound, error);
    if (!read || stopped)
    {
        // Rows left unread, or a connection in doubt: the next exchange starts afresh.
        Disconnect();
    }
    return read;
}
