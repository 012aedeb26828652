/*
 * Stores update attempts in an SQLite file and reads them back, both by filter and as an outbox. A
 * record goes into the m_waiting map first and from there into the table by an upsert; if another
 * connection holds the database past the deadline, it stays in the map, and Finish saves it to a
 * pending file that a later start loads. Public methods that run SQL take m_lock and set
 * m_waitUntil first, since the busy handler reads that deadline. The private helpers expect the
 * lock to be held already.
 */
#include "LocalHistory.h"

#include "HistoryFolder.h"
#include "PendingRecords.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace
{

// Each step brings the file from the version before it to its own; never edited once shipped.
constexpr const char* kMigrations[CLocalHistory::kSchemaVersion] = {
    // 1: the first release.
    "CREATE TABLE attempts ("
    " attempt_id TEXT PRIMARY KEY NOT NULL,"
    " revision INTEGER NOT NULL,"
    " sent_revision INTEGER NOT NULL DEFAULT 0,"
    " started_at TEXT NOT NULL,"
    " ended_at TEXT,"
    " host TEXT NOT NULL,"
    " program_version TEXT NOT NULL,"
    " front_end TEXT NOT NULL,"
    " unit_path TEXT NOT NULL,"
    " usb_bus INTEGER,"
    " usb_ports TEXT,"
    " machine_type INTEGER,"
    " version_before INTEGER,"
    " boot_code INTEGER,"
    " version_written INTEGER,"
    " result_code INTEGER,"
    " result_text TEXT NOT NULL,"
    " bytes_written INTEGER NOT NULL,"
    " verified INTEGER NOT NULL,"
    " duration_ms INTEGER);"
    "CREATE INDEX attempts_by_unit ON attempts(unit_path, started_at);"
    "CREATE INDEX attempts_by_start ON attempts(started_at);"
    "CREATE INDEX attempts_unsent ON attempts(started_at) WHERE sent_revision < revision;",
    // 2: the unit's serial number; readings newest first walk an index.
    "ALTER TABLE attempts ADD COLUMN serial TEXT;"
    "CREATE INDEX attempts_by_serial ON attempts(serial, started_at);"
    "DROP INDEX attempts_by_start;"
    "CREATE INDEX attempts_by_start ON attempts(started_at, attempt_id);",
};

// Whether SQLite's answer means that another connection holds the database.
bool IsBusy(int code)
{
    // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY.
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// This order is shared by the placeholders of kUpsert, by BindRecord (counting from 1) and by
// ReadRecord (counting from 0), so a new column must go into all of them at the same place.
// sent_revision is left out: a new row starts at its default 0, and only kMarkSent changes it.
#define LUMO_ATTEMPT_COLUMNS                                                                       \
    "attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, "    \
    "usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, "  \
    "result_text, bytes_written, verified, duration_ms, serial"

// A revision that is not newer than the stored one changes nothing, so writing a record twice or
// out of order does no harm. started_at, host, program_version and front_end keep the values of
// the first insert. sent_revision stays as it was, so a row sent at revision 1 and raised to 2 is
// unsent again.
constexpr char kUpsert[] =
    "INSERT INTO attempts (" LUMO_ATTEMPT_COLUMNS ") "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
    "?20) "
    "ON CONFLICT(attempt_id) DO UPDATE SET revision = excluded.revision,"
    " ended_at = excluded.ended_at, unit_path = excluded.unit_path, usb_bus = excluded.usb_bus,"
    " usb_ports = excluded.usb_ports, machine_type = excluded.machine_type,"
    " version_before = excluded.version_before, boot_code = excluded.boot_code,"
    " version_written = excluded.version_written, result_code = excluded.result_code,"
    " result_text = excluded.result_text, bytes_written = excluded.bytes_written,"
    " verified = excluded.verified, duration_ms = excluded.duration_ms, serial = excluded.serial "
    "WHERE excluded.revision > attempts.revision";

constexpr char kHasSerial[] = "SELECT 1 FROM attempts WHERE serial = ?1 LIMIT 1";

// A reading's statement, made of fixed pieces; the filter's values go in as parameters (?1 the
// start, ?2 the unit, ?3 the limit).
std::string ReadStatement(const HistoryFilter& filter)
{
    // OutcomeCondition supplies the first condition, which is why the later ones can all begin
    // with AND. The parameters are numbered by hand, so leaving one piece out does not shift the
    // others: with only a limit set, the limit is still ?3.
    std::string sql = "SELECT " LUMO_ATTEMPT_COLUMNS " FROM attempts WHERE ";
    sql += OutcomeCondition(filter);
    if (!filter.since.empty())
    {
        sql += " AND started_at >= ?1";
    }
    if (!filter.unit.empty())
    {
        // Anything but Path is taken as a serial number here; Each settles SerialOrPath before it
        // asks for the statement.
        sql +=
            filter.unitMatch == HistoryUnitMatch::Path ? " AND unit_path = ?2" : " AND serial = ?2";
    }
    // The attempt id settles the order of attempts with the same start time, and the pair matches
    // attempts_by_start, walked backwards.
    sql += " ORDER BY started_at DESC, attempt_id DESC";
    if (filter.limit != 0)
    {
        sql += " LIMIT ?3";
    }
    return sql;
}

// The condition is the same as that of the partial index attempts_unsent, which lets SQLite answer
// from the unsent rows alone.
constexpr char kUnsent[] = "SELECT " LUMO_ATTEMPT_COLUMNS " FROM attempts"
                           " WHERE sent_revision < revision ORDER BY started_at LIMIT ?1";
constexpr char kCountUnsent[] = "SELECT count(*) FROM (SELECT 1 FROM attempts"
                                " WHERE sent_revision < revision LIMIT ?1)";
// The second condition keeps sent_revision from going down. If revision 2 was sent while the row
// moved on to 3, the row gets sent_revision 2, and 2 < 3 keeps it in the outbox.
constexpr char kMarkSent[] = "UPDATE attempts SET sent_revision = ?2"
                             " WHERE attempt_id = ?1 AND sent_revision < ?2";

void BindRecord(CSqliteStatement& statement, const AttemptRecord& record)
{
    statement.Bind(1, record.attemptId);
    statement.Bind(2, int64_t{record.revision});
    statement.Bind(3, record.startedAt);
    statement.BindTextOrNull(4, record.endedAt);
    statement.Bind(5, record.host);
    statement.Bind(6, record.programVersion);
    statement.Bind(7, record.frontEnd);
    statement.Bind(8, record.unitPath);
    statement.Bind(9, record.usbBus);
    statement.BindTextOrNull(10, record.usbPorts);
    statement.Bind(11, record.machineType);
    statement.Bind(12, record.versionBefore);
    statement.Bind(13, record.bootCode);
    statement.Bind(14, record.versionWritten);
    statement.Bind(15, record.resultCode);
    statement.Bind(16, record.resultText);
    statement.Bind(17, static_cast<int64_t>(record.bytesWritten));
    statement.Bind(18, int64_t{record.verified ? 1 : 0});
    statement.Bind(19, record.durationMs);
    statement.BindTextOrNull(20, record.serial);
}

// Keeps a NULL column apart from a stored 0, which Integer alone would not show.
template <typename T> std::optional<T> Optional(const CSqliteStatement& row, int column)
{
    if (row.IsNull(column))
    {
        return std::nullopt;
    }
    return static_cast<T>(row.Integer(column));
}

// Into a record that may hold another row: its texts keep their room.
void ReadRecord(const CSqliteStatement& row, AttemptRecord& record)
{
    row.Text(0, record.attemptId);
    record.revision = static_cast<uint32_t>(row.Integer(1));
    row.Text(2, record.startedAt);
    row.Text(3, record.endedAt);
    row.Text(4, record.host);
    row.Text(5, record.programVersion);
    row.Text(6, record.frontEnd);
    row.Text(7, record.unitPath);
    record.usbBus = Optional<uint32_t>(row, 8);
    row.Text(9, record.usbPorts);
    record.machineType = Optional<uint32_t>(row, 10);
    record.versionBefore = Optional<uint32_t>(row, 11);
    record.bootCode = Optional<bool>(row, 12);
    record.versionWritten = Optional<uint32_t>(row, 13);
    record.resultCode = Optional<int32_t>(row, 14);
    row.Text(15, record.resultText);
    record.bytesWritten = static_cast<uint64_t>(row.Integer(16));
    record.verified = row.Integer(17) != 0;
    record.durationMs = Optional<uint64_t>(row, 18);
    row.Text(19, record.serial);
}

// The folders the default history is placed by, as the environment names them: each one only
// when it is absolute, empty otherwise.
struct StateFolders
{
    std::filesystem::path home;  // HOME
    std::filesystem::path state; // XDG_STATE_HOME
};

StateFolders ReadStateFolders()
{
    auto absolute = [](const char* variable)
    {
        const char* value = std::getenv(variable);
        return value != nullptr && value[0] == '/' ? std::filesystem::path(value)
                                                   : std::filesystem::path();
    };
    return {absolute("HOME"), absolute("XDG_STATE_HOME")};
}

} // namespace

// With HOME=/home/u, a state folder /home/u/.local/state is ".local/state" relative to home, so
// the answer is /home/u. For /srv/state/u the relative path is "../../srv/state/u"; its first part
// is "..", so the answer is the parent, /srv/state. Without a usable XDG_STATE_HOME it is the home
// folder, which is empty if HOME is unusable too.
std::filesystem::path DefaultHistoryBase()
{
    const StateFolders folders = ReadStateFolders();
    const std::filesystem::path homeFolder = folders.home.lexically_normal();
    if (!folders.state.empty())
    {
        auto state = folders.state.lexically_normal();
        // A path with a trailing slash has an empty last part, and its parent_path would only drop
        // the slash, so the later parent_path would give the state folder itself instead of the
        // one above it.
        if (state.has_relative_path() && state.filename().empty())
        {
            state = state.parent_path(); // "/x/state/" names "/x/state"
        }
        const auto inHome = state.lexically_relative(homeFolder);
        if (!homeFolder.empty() && !inHome.empty() && *inHome.begin() != "..")
        {
            return homeFolder;
        }
        // Elsewhere: the state folder itself may be made, not what holds it.
        return state.has_relative_path() ? state.parent_path() : state;
    }
    return homeFolder;
}

std::filesystem::path DefaultHistoryFile()
{
    const StateFolders folders = ReadStateFolders();
    const std::filesystem::path state = !folders.state.empty()  ? folders.state
                                        : !folders.home.empty() ? folders.home / ".local" / "state"
                                                                : std::filesystem::path();
    return state.empty() ? state : state / "lumo-update" / "history.sqlite3";
}

CLocalHistory::CLocalHistory(const std::filesystem::path& file, bool create,
                             const std::filesystem::path& base)
    : m_file(file), m_base(base), m_create(create)
{
    const std::lock_guard lock(m_lock);
    try
    {
        // One deadline covers the opening, any migration and the writing of the records loaded
        // below.
        m_waitUntil = Clock::now() + kOpenWait;
        m_usable = Open(create);
        // Records an earlier run could not write go in first (or wait on with this run's).
        if (!m_real.empty() && (m_usable || m_openHeld))
        {
            // Also done while the database is held, so that the old records join this run's in
            // m_waiting. If opening failed for another reason, the pending files are not read and
            // stay on disk for a later start.
            LoadPendingFiles();
            WriteWaiting();
        }
    }
    catch (const std::bad_alloc&)
    {
        NoteProblem("out of memory");
    }
}

CLocalHistory::~CLocalHistory()
{
    Finish();
}

bool CLocalHistory::Open(bool create)
{
    if (m_file.empty())
    {
        NoteProblem("no home folder to keep it in");
        return false;
    }
    std::filesystem::path folder;
    std::string error;
    // The order matters: the first call fills in folder, which the second one builds its path
    // from.
    if (!PrepareHistoryFolder(m_file.parent_path(), m_base, create, folder, error) ||
        !CheckHistoryFiles(folder / m_file.filename(), error))
    {
        NoteProblem(error);
        return false;
    }
    // Set only after both checks have passed, so an empty m_real means that no place was accepted,
    // and the constructor then leaves pending files alone.
    m_real = folder / m_file.filename();
    return OpenDatabase(create);
}

// Used by Open and again by WriteWaiting after a held opening, so it starts afresh each time. The
// old upsert must go before the connection it was prepared on is replaced.
bool CLocalHistory::OpenDatabase(bool create)
{
    m_openHeld = false;
    m_upsert.reset();
    m_db = std::make_unique<CSqliteDatabase>(m_real, create);
    if (!m_db->IsOpen())
    {
        NoteProblem("cannot open " + m_file.string() + ": " + m_db->Error());
        return false;
    }
    // From here on, a statement that meets a lock waits in BusyWait until m_waitUntil, which the
    // caller must have set.
    sqlite3_busy_handler(m_db->Handle(), BusyWait, this);
    // WAL lets readers and one writer work at once; NORMAL keeps every commit across a crash of
    // the program (a power cut may lose the last ones).
    std::string error;
    // Turning a new file to WAL may meet another program doing the same, which SQLite answers
    // "locked" at once, without its busy wait: ask again, within the same bound.
    bool wal = m_db->Execute("PRAGMA journal_mode=WAL");
    while (!wal && IsBusy(sqlite3_errcode(m_db->Handle())) && Clock::now() < m_waitUntil)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wal = m_db->Execute("PRAGMA journal_mode=WAL");
    }
    const bool ready = wal && m_db->Execute("PRAGMA synchronous=NORMAL");
    if (!ready)
    {
        error = m_db->Error();
    }
    if (!ready || !Migrate(error))
    {
        // A held database leaves m_openHeld set, and the next WriteWaiting opens it again. After
        // any other failure both m_openHeld and m_usable are false, and Record returns without
        // keeping anything.
        if (IsBusy(sqlite3_extended_errcode(m_db->Handle())))
        {
            // Held by another program: tried again when there is something to write.
            m_openHeld = true;
            NoteHeld();
        }
        else
        {
            NoteProblem(m_file.string() + ": " + error);
        }
        return false;
    }
    // Prepared only after Migrate, because the statement names the serial column, which a file at
    // schema 1 does not have yet.
    m_upsert = std::make_unique<CSqliteStatement>(*m_db, kUpsert);
    if (!m_upsert->Ok())
    {
        NoteProblem(m_file.string() + ": " + m_db->Error());
        return false;
    }
    return true;
}

// SQLite calls this with the number of earlier calls for the same lock; 0 gives up, anything else
// tries again. The sleeps grow from 2 ms by 2 ms each to 24 ms at count 11 and stay at 25 ms after
// that, with the last one cut to the time left. It runs inside SQL calls made with m_lock held, so
// it reads m_waitUntil without locking; taking the lock here would deadlock.
int CLocalHistory::BusyWait(void* self, int count)
{
    const auto* history = static_cast<const CLocalHistory*>(self);
    const auto left = history->m_waitUntil - Clock::now();
    if (left <= Clock::duration::zero())
    {
        return 0;
    }
    const auto step = std::chrono::milliseconds(std::min(2 + 2 * count, 25));
    std::this_thread::sleep_for(std::min<Clock::duration>(left, step));
    return 1;
}

// BEGIN IMMEDIATE takes the write lock before the version is read, so two programs cannot both
// decide to run the same step. The steps and the new version number are committed together: a
// crash halfway leaves the old tables with the old number.
bool CLocalHistory::Migrate(std::string& error)
{
    // One writer at a time brings the schema up; the others then find it done.
    if (!m_db->Execute("BEGIN IMMEDIATE"))
    {
        error = m_db->Error();
        return false;
    }
    int64_t version = 0;
    {
        // The inner block ends this statement's life before the schema is changed.
        CSqliteStatement read(*m_db, "PRAGMA user_version");
        if (!read.Step())
        {
            error = m_db->Error();
            m_db->Execute("ROLLBACK");
            return false;
        }
        version = read.Integer(0);
    }
    // A file from a newer schema is refused and left unchanged, since its tables may not fit the
    // statements here.
    if (version > kSchemaVersion)
    {
        error = "written by a newer program (schema " + std::to_string(version) +
                ", this one knows " + std::to_string(kSchemaVersion) + ")";
        m_db->Execute("ROLLBACK");
        return false;
    }
    // user_version takes no bound parameter; the number is ours.
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
    // kMigrations[step] leads from version step to step + 1. A new file reads as 0 and runs both
    // entries, a file at 1 runs only the second, and one at 2 runs none and just ends the
    // transaction.
    for (int64_t step = version; step < kSchemaVersion; ++step)
    {
        if (!m_db->Execute(kMigrations[step]))
        {
            error = m_db->Error();
            m_db->Execute("ROLLBACK");
            return false;
        }
    }
    if ((version < kSchemaVersion && !m_db->Execute(setVersion.c_str())) ||
        !m_db->Execute("COMMIT"))
    {
        error = m_db->Error();
        m_db->Execute("ROLLBACK");
        return false;
    }
    return true;
}

bool CLocalHistory::IsUsable() const
{
    const std::lock_guard lock(m_lock);
    return m_usable;
}

std::string CLocalHistory::Problem() const
{
    const std::lock_guard lock(m_lock);
    return m_problem;
}

void CLocalHistory::NoteProblem(const std::string& what)
{
    if (m_problem.empty())
    {
        m_problem = what;
    }
}

// Keeps the first message, and does not clear it when a later write succeeds; Waiting tells
// whether records are still held back.
void CLocalHistory::NoteHeld()
{
    if (m_heldBy.empty())
    {
        m_heldBy = m_file.string() + ": " +
                   (m_db && m_db->IsOpen() ? sqlite3_errmsg(m_db->Handle()) : "database is locked");
    }
}

// An attempt has one entry, and only a higher revision replaces it: with revision 2 waiting, 1 is
// ignored and 3 takes its place. Intermediate revisions are therefore never written if the
// database was held meanwhile.
void CLocalHistory::Keep(const AttemptRecord& record)
{
    const auto [it, added] = m_waiting.try_emplace(record.attemptId, record);
    if (!added && it->second.revision < record.revision)
    {
        it->second = record;
    }
}

bool CLocalHistory::WriteWaiting()
{
    // A held opening is tried again here, within the deadline the caller has set.
    if (!m_usable && m_openHeld)
    {
        m_usable = OpenDatabase(m_create);
    }
    if (!m_usable)
    {
        return !m_openHeld;
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end();)
    {
        BindRecord(*m_upsert, it->second);
        const bool stored = m_upsert->Run();
        // Taken before Reset, so that it is the code of the run itself.
        const int code = sqlite3_extended_errcode(m_db->Handle());
        // Needed after each run, failed ones too: SQLite refuses to bind new values to a statement
        // that has been stepped and not reset.
        m_upsert->Reset();
        // This record and those after it stay in the map for the next call; the ones before it are
        // already stored and erased.
        if (!stored && IsBusy(code))
        {
            NoteHeld();
            return false;
        }
        if (!stored)
        {
            NoteProblem(m_file.string() + ": " + m_db->Error());
        }
        // Also reached after a failure that is not a lock: such a record is noted and dropped, so
        // it cannot block the ones behind it. erase returns the next entry, which is why the loop
        // has no increment.
        it = m_waiting.erase(it);
    }
    // Every pending file read at the start is in the database now.
    RemoveLoadedFiles();
    m_waitingInFile = false;
    return true;
}

// The records pass through Keep, so several files that hold the same attempt leave only its
// highest revision. The files are just remembered here and removed once their records are kept
// elsewhere; a crash before that leaves them for the next start.
void CLocalHistory::LoadPendingFiles()
{
    PendingFiles pending = LoadPendingRecords(m_real);
    for (const AttemptRecord& record : pending.records)
    {
        Keep(record);
    }
    m_loadedFiles = std::move(pending.files);
    m_waitingInFile = !m_loadedFiles.empty();
    if (!pending.refused.empty())
    {
        NoteProblem(pending.refused.front());
    }
}

// A failed unlink is ignored: if the file is loaded again later, the upsert skips revisions that
// are already stored.
void CLocalHistory::RemoveLoadedFiles()
{
    for (const std::filesystem::path& file : m_loadedFiles)
    {
        ::unlink(file.c_str());
    }
    m_loadedFiles.clear();
}

void CLocalHistory::Record(const AttemptRecord& record) noexcept
{
    try
    {
        const auto start = Clock::now();
        const std::lock_guard lock(m_lock);
        if (!m_usable && !m_openHeld)
        {
            return;
        }
        // The attempt's writes share one wait; the time spent waiting for the lock above
        // (another attempt's write) counts too.
        const auto [left, added] = m_attemptWait.try_emplace(record.attemptId, kAttemptWait);
        Keep(record);
        // An attempt starts with 2000 ms. If its first write takes 1500 ms, the second gets a
        // deadline 500 ms after its start; with nothing left the deadline is the start itself, and
        // BusyWait gives up at its first call.
        m_waitUntil = start + left->second;
        // The result is not needed: what could not be written stays in m_waiting for the next
        // Record or Finish.
        WriteWaiting();
        // The min stops the remainder at zero when a write ran past its deadline.
        left->second -= std::min(left->second, Clock::now() - start);
        if (record.Finished())
        {
            // The budget is dropped with the final record, so the map holds only attempts that are
            // still running.
            m_attemptWait.erase(left);
        }
    }
    catch (...)
    {
        // Out of memory or a lock that failed: the record is lost, the update goes on.
    }
}

// Can be called more than once: a successful save empties m_waiting, so the destructor's call then
// returns at once.
void CLocalHistory::Finish() noexcept
{
    try
    {
        const std::lock_guard lock(m_lock);
        if (m_waiting.empty())
        {
            return;
        }
        m_waitUntil = Clock::now() + kFinishWait;
        if (WriteWaiting())
        {
            return;
        }
        std::vector<AttemptRecord> records;
        for (const auto& [id, record] : m_waiting)
        {
            records.push_back(record);
        }
        std::string error;
        // If saving fails, the map and the files loaded at the start are left as they are, so
        // records that came from an earlier run are still on disk.
        if (m_real.empty() || !SavePendingRecords(m_real, records, error))
        {
            NoteProblem(error.empty() ? "records lost: " + m_heldBy : error);
            return;
        }
        // The new file holds what the ones read at the start held.
        RemoveLoadedFiles();
        m_waitingInFile = true;
        // Added before the map is cleared, so that Waiting goes on counting these records.
        m_inFile += m_waiting.size();
        m_waiting.clear();
    }
    catch (...)
    {
        // Out of memory: what waits is lost, the program ends as it would.
    }
}

std::size_t CLocalHistory::Waiting() const
{
    const std::lock_guard lock(m_lock);
    return m_waiting.size() + m_inFile;
}

std::string CLocalHistory::HeldBy() const
{
    const std::lock_guard lock(m_lock);
    return m_heldBy;
}

bool CLocalHistory::WaitingInFile() const
{
    const std::lock_guard lock(m_lock);
    return m_waitingInFile;
}

bool CLocalHistory::Read(const HistoryFilter& filter, std::vector<AttemptRecord>& records,
                         std::string& error)
{
    return Each(filter, GatherInto(records), error);
}

// m_lock is held while row runs, so row must not call a method of this object that locks it;
// std::mutex cannot be taken twice by one thread. The same record object is filled again for the
// next attempt, so row has to copy what it wants to keep.
bool CLocalHistory::Each(const HistoryFilter& asked, const HistoryRowFn& row, std::string& error)
{
    const std::lock_guard lock(m_lock);
    if (!m_usable)
    {
        // With no problem noted, the database is merely held, and m_heldBy says so.
        error = m_problem.empty() ? m_heldBy : m_problem;
        return false;
    }
    m_waitUntil = Clock::now() + kReadWait;
    HistoryFilter filter = asked;
    if (!filter.unit.empty() && filter.unitMatch == HistoryUnitMatch::SerialOrPath)
    {
        CSqliteStatement has(*m_db, kHasSerial);
        has.Bind(1, filter.unit);
        // The unit counts as a serial number if any stored attempt has it, even one the rest of
        // the filter leaves out; otherwise it is taken as a path. Step also answers false on an
        // error, hence the check of Failed below.
        filter.unitMatch = has.Step() ? HistoryUnitMatch::Serial : HistoryUnitMatch::Path;
        if (has.Failed())
        {
            error = m_file.string() + ": " + m_db->Error();
            return false;
        }
    }
    const std::string sql = ReadStatement(filter);
    CSqliteStatement read(*m_db, sql.c_str());
    // These conditions must mirror those in ReadStatement, so that each parameter in the text gets
    // its value.
    if (!filter.since.empty())
    {
        read.Bind(1, filter.since);
    }
    if (!filter.unit.empty())
    {
        read.Bind(2, filter.unit);
    }
    if (filter.limit != 0)
    {
        read.Bind(3, static_cast<int64_t>(filter.limit));
    }
    AttemptRecord record;
    while (read.Step())
    {
        ReadRecord(read, record);
        // A false from row ends the reading early, which counts as success.
        if (!row(record))
        {
            return true;
        }
    }
    if (read.Failed() || !read.Ok())
    {
        error = m_file.string() + ": " + m_db->Error();
        return false;
    }
    return true;
}

// True with no records means that the outbox is empty, which is how the relay knows it is done; a
// failure returns false, perhaps with some records already read. The lock is released on return,
// so Record is not blocked while the relay sends the batch.
bool CLocalHistory::Unsent(std::size_t limit, std::vector<AttemptRecord>& records)
{
    const std::lock_guard lock(m_lock);
    records.clear();
    if (!m_usable)
    {
        return false;
    }
    m_waitUntil = Clock::now() + kOpenWait;
    CSqliteStatement read(*m_db, kUnsent);
    read.Bind(1, static_cast<int64_t>(limit));
    while (read.Step())
    {
        ReadRecord(read, records.emplace_back());
    }
    return !read.Failed();
}

// An answer equal to limit means at least that many: with 1200 unsent and a limit of 1000 it is
// 1000.
std::size_t CLocalHistory::UnsentCount(std::size_t limit)
{
    // Counted by the database: the records themselves are not needed.
    const std::lock_guard lock(m_lock);
    if (!m_usable)
    {
        return 0;
    }
    m_waitUntil = Clock::now() + kOpenWait;
    CSqliteStatement count(*m_db, kCountUnsent);
    count.Bind(1, static_cast<int64_t>(limit));
    return count.Step() ? static_cast<std::size_t>(count.Integer(0)) : 0;
}

// One transaction covers the whole batch, so either all its marks are stored or none, and a batch
// costs one commit instead of one for each record.
bool CLocalHistory::MarkSent(const std::vector<AttemptRecord>& records)
{
    const std::lock_guard lock(m_lock);
    m_waitUntil = Clock::now() + kOpenWait;
    if (!m_usable || !m_db->Execute("BEGIN IMMEDIATE"))
    {
        return false;
    }
    CSqliteStatement mark(*m_db, kMarkSent);
    for (const AttemptRecord& record : records)
    {
        mark.Bind(1, record.attemptId);
        mark.Bind(2, int64_t{record.revision});
        if (!mark.Run())
        {
            m_db->Execute("ROLLBACK");
            return false;
        }
        mark.Reset();
    }
    return m_db->Execute("COMMIT");
}
