// The history a line of stations shares, against a real PostgreSQL server that the test starts:
// records arrive once each, whatever is sent twice or late changes nothing, a server that is
// down holds records in the outbox until it is back, and a password comes from the password
// file alone.
#include "History.h"
#include "HistoryTestRecords.h"
#include "PostgresSuite.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace
{

using historytest::MadeUpRecord;

// Only parses the text and connects to nothing, so it also serves for servers that are down or
// silent. The check is an EXPECT because the function returns a value.
ServerConnInfo Server(const std::string& conninfo)
{
    ServerConnInfo info;
    std::string error;
    EXPECT_TRUE(ParseServerConnInfo(conninfo, info, error)) << error;
    return info;
}

class ServerHistory : public CPostgresSuite
{
protected:
    static std::string Count(const std::string& where = "true")
    {
        // The condition goes into the SQL as it stands, so it has to be a complete one: the
        // default "true" counts every row. The count comes back as text, and the tests compare it
        // with strings.
        return s_server->Query("SELECT count(*) FROM lumo_update_history WHERE " + where)[0][0];
    }
    // The same, "none" while the table is not made yet.
    static std::string Arrived()
    {
        // Query throws when the table is not there. "none" equals no count, so a test that polls
        // with this just goes on waiting.
        try
        {
            return Count();
        }
        catch (const std::runtime_error&)
        {
            return "none";
        }
    }

    // gtest builds a new fixture for every test, so each has its own empty folder and outbox,
    // while the server is shared through the static s_server.
    CTestFolder m_folder;
};

TEST_F(ServerHistory, RecordsArriveOnceWhateverIsSentAgainOrLate)
{
    CLocalHistory outbox(m_folder / "h.sqlite3", true);
    for (int n = 1; n <= 5; ++n)
    {
        for (uint32_t revision = 1; revision <= 3; ++revision)
        {
            // Odd numbers are the USB unit's and even ones sim:/u's, and attempt n starts at
            // minute n. The outbox ends with one row for each attempt at revision 3, so one record
            // each is sent and not three.
            outbox.Record(MadeUpRecord(n, n % 2 ? "usb:1-4.2:1.0" : "sim:/u", n, revision));
        }
    }
    outbox.Record(MadeUpRecord(6, "sim:/u", 6, 1)); // running, or killed
    CServerHistory server(Server(s_server->ConnInfo()));
    std::string error;
    ASSERT_TRUE(CHistoryRelay::SendOutbox(outbox, server, error)) << error;
    EXPECT_EQ(Count(), "6");

    std::vector<AttemptRecord> local;
    std::vector<AttemptRecord> shared;
    ASSERT_TRUE(outbox.Read({}, local, error)) << error;
    ASSERT_TRUE(server.Read({}, shared, error)) << error;
    // One comparison covers the way of every field to PostgreSQL and back, and also that both
    // stores sort alike.
    EXPECT_EQ(shared, local) << "every field, in the same order";

    // Killed between sending and noting it sent: everything goes again, nothing doubles.
    sqlite3* db = nullptr;
    sqlite3_open((m_folder / "h.sqlite3").c_str(), &db);
    // Every revision is at least 1, so a sent revision of 0 puts all six attempts back into the
    // outbox.
    sqlite3_exec(db, "UPDATE attempts SET sent_revision = 0", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_TRUE(CHistoryRelay::SendOutbox(outbox, server, error)) << error;
    // A late, older revision (another station's resend) does not undo an outcome.
    ASSERT_TRUE(server.Send({MadeUpRecord(1, "usb:1-4.2:1.0", 1, 1)}, error)) << error;
    std::vector<AttemptRecord> again;
    ASSERT_TRUE(server.Read({}, again, error)) << error;
    EXPECT_EQ(again, local);

    // The outcome of the unfinished one still arrives.
    outbox.Record(MadeUpRecord(6, "sim:/u", 6, 3));
    ASSERT_TRUE(CHistoryRelay::SendOutbox(outbox, server, error)) << error;
    // Attempt 6 arrived at revision 1 without a result code. Its row must now be updated in place,
    // which makes six with an outcome.
    EXPECT_EQ(Count("result_code IS NOT NULL"), "6");

    HistoryFilter filter;
    filter.unit = "sim:/u";
    // sim:/u has attempts 2, 4 and 6. Attempt 2 started at 00:02 and falls out, while attempt 4 at
    // 00:04 exactly stays in.
    filter.since = "2026-12-16T00:04:00.000Z";
    ASSERT_TRUE(server.Read(filter, shared, error)) << error;
    ASSERT_EQ(shared.size(), 2U);
    // The id depends on the number alone, so the other arguments can be anything when only the id
    // is compared.
    EXPECT_EQ(shared[0].attemptId, MadeUpRecord(6, "", 0, 1).attemptId);
    EXPECT_EQ(shared[1].attemptId, MadeUpRecord(4, "", 0, 1).attemptId);
}

TEST_F(ServerHistory, FiltersByUnitSerialOutcomeAndLimit)
{
    CServerHistory server(Server(s_server->ConnInfo()));
    std::string error;
    ASSERT_TRUE(server.Send(historytest::SerialRecords(), error)) << error;
    historytest::CheckSerialFilters(
        [&](const HistoryFilter& filter)
        {
            std::vector<AttemptRecord> records;
            std::string failure;
            EXPECT_TRUE(server.Read(filter, records, failure)) << failure;
            return records;
        });
    // A reader that stops early leaves the rest unread; the next reading starts afresh.
    std::size_t seen = 0;
    // The callback answers false at the second record. Stopping is not an error, so Each still
    // returns true.
    EXPECT_TRUE(server.Each(
        {}, [&](const AttemptRecord&) { return ++seen < 2; }, error));
    EXPECT_EQ(seen, 2U);
    std::vector<AttemptRecord> all;
    // The same object reads again. A PostgreSQL connection takes no new query while rows of the
    // last one are still to be fetched, so the stopped reading must not leave any behind. All
    // seven records are found.
    ASSERT_TRUE(server.Read({}, all, error)) << error;
    EXPECT_EQ(all.size(), 7U);
}

TEST_F(ServerHistory, ATableOfEveryKeptSchemaVersionIsBroughtUpWithNothingLost)
{
    for (const char* kept : {"server-schema-1.sql"})
    {
        SCOPED_TRACE(kept);
        // The shared server may still have tables at the current schema from other tests, and the
        // kept script has to make its own.
        s_server->Query("DROP TABLE IF EXISTS lumo_update_history;"
                        "DROP TABLE IF EXISTS lumo_update_history_schema");
        std::ifstream in(std::filesystem::path(HISTORY_TEST_DATA) / kept);
        // The whole script goes over as one query of several statements.
        s_server->Query(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_EQ(Count(), "12");

        CServerHistory server(Server(s_server->ConnInfo()));
        std::vector<AttemptRecord> records;
        std::string error;
        // Reading alone brings the table up: nothing has been sent through this connection yet.
        ASSERT_TRUE(server.Read({}, records, error)) << error;
        const auto expected = historytest::FirstReleaseRecords();
        EXPECT_EQ(records, std::vector<AttemptRecord>(expected.rbegin(), expected.rend()))
            << "every field, no serial number";
        EXPECT_EQ(s_server->Query("SELECT version FROM lumo_update_history_schema")[0][0], "2");

        // A higher revision of a record the old table already held, now with a serial number and
        // an outcome. It replaces its row, so the count at the end is still 12.
        AttemptRecord later = expected[10];
        later.revision = 3;
        later.serial = "SN-9";
        later.resultCode = 0;
        ASSERT_TRUE(server.Send({later}, error)) << error;
        HistoryFilter filter;
        // Given without the "serial:" prefix here, and it still has to find the record by its
        // serial number.
        ASSERT_TRUE(ParseHistoryUnit("SN-9", filter));
        ASSERT_TRUE(server.Read(filter, records, error)) << error;
        EXPECT_EQ(records, std::vector<AttemptRecord>{later});

        // A second station finds the table up to date and changes nothing.
        CServerHistory other(Server(s_server->ConnInfo()));
        ASSERT_TRUE(other.Connect(error)) << error;
        // One row in the schema table: a station that connects later must not add another version
        // row.
        EXPECT_EQ(s_server->Query("SELECT count(*) FROM lumo_update_history_schema")[0][0], "1");
        EXPECT_EQ(Count(), "12");
    }
}

TEST_F(ServerHistory, BatchesArriveWholeAndOnceAndNeverUndoALaterRevision)
{
    // More than a batch of records, a third of them sent once already at a later revision.
    CLocalHistory outbox(m_folder / "h.sqlite3", true);
    CServerHistory server(Server(s_server->ConnInfo()));
    std::vector<AttemptRecord> ahead;
    // Multiples of 3 go ahead at revision 3, which makes 400 of the 1200. The outbox holds all of
    // them at revision 2. The start minute is kept below 1440, the minutes of one day.
    for (int n = 1; n <= 1200; ++n)
    {
        outbox.Record(MadeUpRecord(n, "sim:/u", n % 1440, 2));
        if (n % 3 == 0)
        {
            ahead.push_back(MadeUpRecord(n, "sim:/u", n % 1440, 3));
        }
    }
    std::string error;
    // Must come before the outbox is sent, so that the batches run into rows that are already
    // further on.
    ASSERT_TRUE(server.Send(ahead, error)) << error;
    ASSERT_TRUE(CHistoryRelay::SendOutbox(outbox, server, error)) << error;
    EXPECT_EQ(Count(), "1200");
    // 800 rows are new at revision 2, and the 400 already at 3 were not set back.
    EXPECT_EQ(Count("revision = 3"), "400") << "an older revision in a batch changes nothing";
    std::vector<AttemptRecord> unsent;
    ASSERT_TRUE(outbox.Unsent(10, unsent));
    // The 400 that changed nothing count as received too. Otherwise they would stay in the outbox
    // and be sent again for ever.
    EXPECT_TRUE(unsent.empty());

    // Sent but not noted (the program killed): everything goes again, nothing doubles.
    sqlite3* db = nullptr;
    sqlite3_open((m_folder / "h.sqlite3").c_str(), &db);
    sqlite3_exec(db, "UPDATE attempts SET sent_revision = 0", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_TRUE(CHistoryRelay::SendOutbox(outbox, server, error)) << error;
    EXPECT_EQ(Count(), "1200");
    EXPECT_EQ(Count("revision = 3"), "400");

    // A batch the server refuses stores none of its records.
    std::vector<AttemptRecord> bad = {MadeUpRecord(5000, "sim:/u", 1, 3),
                                      MadeUpRecord(5001, "sim:/u", 2, 3)};
    bad[1].attemptId = "not a uuid";
    EXPECT_FALSE(server.Send(bad, error));
    EXPECT_EQ(Count(), "1200") << "all or none";
}

TEST_F(ServerHistory, ServerDownKeepsRecordsInTheOutboxUntilItIsBack)
{
    HistoryOptions options;
    options.file = m_folder / "h.sqlite3";
    options.server = Server(s_server->ConnInfo());
    // Stopped before the history exists, so not even its first connection succeeds.
    ASSERT_TRUE(s_server->Stop());
    {
        CHistory history(options);
        for (int n = 1; n <= 3; ++n)
        {
            history.Record(MadeUpRecord(n, "sim:/u", n, 1));
            history.Record(MadeUpRecord(n, "sim:/u", n, 3));
        }
        history.Finish();
        const auto lines = history.NewProblems();
        // Six writes while the server is down give one line and not one for each. The program is
        // told once that records wait.
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].rfind("History server ", 0), 0U) << lines[0];
        EXPECT_NE(lines[0].find("records not sent yet"), std::string::npos) << lines[0];
        EXPECT_TRUE(history.NewProblems().empty()) << "said once";
    }
    // The first history is gone before the server starts, so only the outbox file can carry its
    // three records over.
    std::string error;
    ASSERT_TRUE(s_server->Start(error)) << error;
    {
        CHistory history(options); // every start sends what waits
        history.Record(MadeUpRecord(4, "sim:/u", 4, 1));
        history.Record(MadeUpRecord(4, "sim:/u", 4, 3));
        history.Finish();
        EXPECT_TRUE(history.NewProblems().empty());
    }
    // Three that waited and the new one, each at its last revision and with its outcome.
    EXPECT_EQ(Count(), "4");
    EXPECT_EQ(Count("revision = 3 AND result_code IS NOT NULL"), "4");
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Waits (at most 20 s) until done says so.
bool Eventually(const std::function<bool()>& done)
{
    const auto until = Clock::now() + std::chrono::seconds(20);
    // Asks before looking at the clock, so done is called at least once. The 20 s are checked
    // between calls only and do not cut one short.
    while (!done())
    {
        if (Clock::now() > until)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Servers that let a client in and never say a word: a socket named as a PostgreSQL server's
// in a folder of their own, and listeners on 127.0.0.1. Connections wait in the backlog.
class CSilentServers
{
public:
    CSilentServers()
    {
        const int unix = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // libpq takes a host that begins with a slash as a folder and looks in it for a socket of
        // this name, with 5432 as the usual port.
        const std::string path = (m_folder / ".s.PGSQL.5432").string();
        // Copies one byte less than the array holds. std::string::copy writes no terminator, but
        // the structure was zeroed above, so a zero always follows the path.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(unix, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Nobody ever calls accept. The kernel completes the connection by itself, so a client
        // gets in and then waits for an answer that does not come.
        EXPECT_EQ(::listen(unix, 16), 0);
        m_fds.push_back(unix);
        for (int i = 0; i < 3; ++i)
        {
            const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // The port stays 0, so the system picks a free one, and getsockname below finds out
            // which.
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::bind(tcp, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
            EXPECT_EQ(::listen(tcp, 16), 0);
            socklen_t size = sizeof local;
            ::getsockname(tcp, reinterpret_cast<sockaddr*>(&local), &size);
            m_ports.push_back(std::to_string(ntohs(local.sin_port)));
            m_fds.push_back(tcp);
        }
    }
    ~CSilentServers()
    {
        // Closing a listener also ends the connections still waiting in its backlog.
        for (const int fd : m_fds)
        {
            ::close(fd);
        }
    }
    // Not to be copied, since two objects would close the same descriptors.
    CSilentServers(const CSilentServers&) = delete;
    CSilentServers& operator=(const CSilentServers&) = delete;

    std::string Folder() const { return m_folder.Path().string(); }
    const std::string& Port(std::size_t i) const { return m_ports.at(i); }

private:
    CTestFolder m_folder;
    std::vector<int> m_fds;
    std::vector<std::string> m_ports;
};

TEST_F(ServerHistory, ASilentServerHoldsNoConversationLongerThanItsConnectTimeout)
{
    const CSilentServers silent;
    // Three hosts in one list, all silent. libpq counts connect_timeout for each host, so trying
    // them in turn could take three times as long. The bound tested below is for the whole list.
    const std::string tcp = "host=127.0.0.1,127.0.0.1,127.0.0.1 port=" + silent.Port(0) + "," +
                            silent.Port(1) + "," + silent.Port(2);
    struct Case
    {
        std::string conninfo;
        double bound; // seconds
    };
    // The bound is the connect timeout, at most 5 s (see HistoryTextTest); two bounds are shown.
    const Case cases[] = {
        {"host=" + silent.Folder() + " user=lumo dbname=line", kServerConnectTimeout},
        {tcp + " user=lumo dbname=line connect_timeout=1", 1},
    };
    CLocalHistory outbox(m_folder / "h.sqlite3", true);
    outbox.Record(MadeUpRecord(1, "sim:/u", 1, 3));
    for (const Case& c : cases)
    {
        CServerHistory server(Server(c.conninfo));
        std::string error;
        auto start = Clock::now();
        EXPECT_FALSE(server.Send({MadeUpRecord(1, "sim:/u", 1, 3)}, error)) << c.conninfo;
        const double sent = Seconds(start);
        EXPECT_NE(error.find("did not answer in time"), std::string::npos) << error;

        // --history: the outbox sent and the line read within one bound, then this machine's.
        HistoryOptions options;
        // The same file as outbox above. Its one record is what a reading falls back to when the
        // server says nothing.
        options.file = outbox.File();
        options.server = Server(c.conninfo);
        std::vector<AttemptRecord> records;
        std::string note;
        start = Clock::now();
        // True although the server failed: this machine's records are still an answer, and the
        // note tells the user that the line's are not among them.
        EXPECT_TRUE(ReadHistory(options, {}, GatherInto(records), error, note)) << error;
        const double read = Seconds(start);
        EXPECT_EQ(records.size(), 1U);
        EXPECT_NE(note.find("showing this machine's attempts only"), std::string::npos) << note;
        std::printf("  %s: a send gave up after %.1f s, a reading after %.1f s (bound %.0f s)\n",
                    c.conninfo.c_str(), sent, read, c.bound);
        // One second on top allows for a busy machine.
        EXPECT_LT(sent, c.bound + 1.0) << c.conninfo;
        EXPECT_LT(read, c.bound + 1.0) << c.conninfo;
    }

    // A server that lets the client in and then keeps it waiting (the table held by another
    // session): each statement and the commit within the same bound.
    {
        CServerHistory server(Server(s_server->ConnInfo()));
        std::string error;
        // Makes the table and a first row, so that the next send has something to wait for.
        ASSERT_TRUE(server.Send({MadeUpRecord(1, "sim:/u", 1, 1)}, error)) << error;
        PGconn* holder = PQconnectdb(s_server->ConnInfo().c_str());
        ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
        PQclear(PQexec(holder, "BEGIN"));
        // This lock conflicts with every other one on the table, even a plain SELECT's, and lasts
        // until the transaction ends. The connection is fine, so only a limit on the statement
        // itself can end the wait.
        PQclear(PQexec(holder, "LOCK TABLE lumo_update_history IN ACCESS EXCLUSIVE MODE"));
        const auto start = Clock::now();
        EXPECT_FALSE(server.Send({MadeUpRecord(1, "sim:/u", 1, 3)}, error));
        const double sent = Seconds(start);
        std::printf("  a held table: a send gave up after %.1f s\n", sent);
        EXPECT_LT(sent, kServerConnectTimeout + 1.0);
        EXPECT_NE(error.find("did not answer in time"), std::string::npos) << error;
        // Closing the session rolls its transaction back and frees the table. The DELETE below
        // would wait for the lock otherwise.
        PQfinish(holder);
        // Removes the row sent above, so the count at the end of the test can only come from the
        // failover send.
        s_server->Query("DELETE FROM lumo_update_history");
    }

    // A silent host before one that answers: the next one is tried within the same bound.
    const std::string failover = "host=127.0.0.1," + s_server->Folder() +
                                 " port=" + silent.Port(0) + ",5432 user=lumo dbname=postgres";
    CServerHistory server(Server(failover));
    std::string error;
    EXPECT_TRUE(server.Send({MadeUpRecord(1, "sim:/u", 1, 3)}, error)) << error;
    EXPECT_EQ(Count(), "1");
}

TEST_F(ServerHistory, ARelayReconnectsWhenItsServerComesBack)
{
    CLocalHistory outbox(m_folder / "h.sqlite3", true);
    outbox.Record(MadeUpRecord(1, "sim:/u", 1, 3));
    // Declared after the outbox it reads from, so it is destroyed first.
    CHistoryRelay relay(outbox, Server(s_server->ConnInfo()));
    // The first pass connects; the connection then stays open between passes.
    ASSERT_TRUE(Eventually([&] { return Arrived() == "1"; }));
    ASSERT_TRUE(s_server->Stop());
    outbox.Record(MadeUpRecord(2, "sim:/u", 2, 3));
    // Asks for a pass now. The connection the relay holds is dead by this time, and it only finds
    // out by using it.
    relay.Kick();
    // Waits until the relay has met the outage. If the server came back sooner, the test could
    // pass without any failure to recover from.
    ASSERT_TRUE(Eventually([&] { return !relay.Problem().empty(); }));

    std::string error;
    ASSERT_TRUE(s_server->Start(error)) << error;
    outbox.Record(MadeUpRecord(3, "sim:/u", 3, 3));
    relay.Kick();
    // Attempt 2 waited through the outage and 3 came after it. Together with 1 that makes three
    // rows, all through the same relay object.
    EXPECT_TRUE(Eventually([&] { return Arrived() == "3"; }))
        << "both records arrive without a restart: " << relay.Problem();
    relay.Finish();
}

TEST_F(ServerHistory, TheEndSaysOnlyWhatIsStillUnsent)
{
    HistoryOptions options;
    options.file = m_folder / "h.sqlite3";
    options.server = Server(s_server->ConnInfo());
    ASSERT_TRUE(s_server->Stop());
    CHistory history(options);
    history.Record(MadeUpRecord(1, "sim:/u", 1, 3));
    // The first failure must really have been seen, so that there is a problem which the end could
    // wrongly repeat.
    ASSERT_TRUE(Eventually([&] { return !history.ServerProblem().empty(); }));
    std::string error;
    ASSERT_TRUE(s_server->Start(error)) << error;
    history.Record(MadeUpRecord(2, "sim:/u", 2, 3));
    // Both attempts are in before Finish is called, so nothing is left unsent when the lines are
    // asked for.
    ASSERT_TRUE(Eventually([&] { return Arrived() == "2"; }));
    history.Finish();
    const auto lines = history.NewProblems();
    // An outage that is over and cost no record is not worth a line. gtest evaluates lines[0] only
    // when the check fails, and then there is one.
    EXPECT_TRUE(lines.empty()) << "every record was sent in the end: " << lines[0];
}

TEST(ServerHistoryPassword, ComesFromThePasswordFileAlone)
{
    const std::string password = "Corr3ct-H0rse";
    // A server of its own, set up with a password, since this test needs logins that are refused
    // without one.
    CPostgresServer server(password);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const CTestFolder folder;
    const auto passfile = folder / "pgpass";
    // The fields are host, port, database, user and password. The stars match anything, so the
    // entry fits whatever socket folder the server uses.
    std::ofstream(passfile) << "*:*:*:lumo:" << password << "\n";
    // libpq ignores a password file that its group or others may read, so without this the second
    // send would fail too.
    std::filesystem::permissions(passfile, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);

    CLocalHistory outbox(folder / "h.sqlite3", true);
    outbox.Record(MadeUpRecord(1, "sim:/u", 1, 3));
    const char* given = std::getenv("PGPASSFILE");
    // Copied before setenv, which may make the pointer from getenv invalid. nullopt remembers that
    // the variable was not set at all, so it can be removed again at the end.
    const std::optional<std::string> before =
        given != nullptr ? std::optional<std::string>(given) : std::nullopt;
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    // Same connection text as below, and only the password file differs. The send fails, and its
    // record stays in the outbox for the second try.
    CServerHistory without(Server(server.ConnInfo()));
    EXPECT_FALSE(CHistoryRelay::SendOutbox(outbox, without, error));
    // The error may end up in front of a user or in a log, so it must not contain the password.
    EXPECT_EQ(error.find(password), std::string::npos);

    ::setenv("PGPASSFILE", passfile.c_str(), 1);
    CServerHistory with(Server(server.ConnInfo()));
    EXPECT_TRUE(CHistoryRelay::SendOutbox(outbox, with, error)) << error;
    // Put back as it was, because the environment belongs to the whole process and tests that run
    // later would see the change.
    if (before)
    {
        ::setenv("PGPASSFILE", before->c_str(), 1);
    }
    else
    {
        ::unsetenv("PGPASSFILE");
    }
    // One row from two tries: the first one stored nothing.
    EXPECT_EQ(server.Query("SELECT count(*) FROM lumo_update_history")[0][0], "1");
    // The server's log is searched as well, after both the refused and the accepted login.
    EXPECT_EQ(server.Log().find(password), std::string::npos);
}

} // namespace
