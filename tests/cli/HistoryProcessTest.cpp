// The update history as people and scripts meet it: lumo-update run as a process against
// display-unit-sim records every attempt of every front end, a killed attempt stays unfinished,
// a history that cannot be written stops no update, and --history reads it all back; with a
// real PostgreSQL server started here, the records of a line of stations arrive once each.
#include "LumoUpdateRun.h"
#include "PostgresSuite.h"
#include "SimProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace
{

using nlohmann::json;

// Runs lumo-update as a separate process, as a user would, and judges it by its exit status, its
// output and the history it reads back. A Station gives each test a home folder and simulated
// units of its own, so tests do not see one another's attempts. LineHistory adds a PostgreSQL
// server shared by its tests, and the password test starts one for itself. Many checks count this
// success text: one occurrence stands for one successful attempt in a table or a log.
const char kSuccess[] = "Successfully updated the Vantor Plus Display.";

// One station: its own folder (home, log, history) and its own simulated units.
class Station
{
public:
    // Starts the simulator and waits for its ready line before it fills paths, so a path is not
    // handed out before its unit can be opened. paths[i] is the unit named "unit" followed by i,
    // and further simulator options go after the standard ones.
    void StartUnits(int count, std::vector<std::string> options = {})
    {
        std::filesystem::create_directory(folder / "units");
        std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);
        std::vector<std::string> args = {"--dir", (folder / "units").string(), "--units",
                                         std::to_string(count)};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(sim.Start(DISPLAY_UNIT_SIM, args));
        ASSERT_EQ(sim.FirstLine().rfind("ready:", 0), 0U) << sim.Errors();
        for (int i = 0; i < count; ++i)
        {
            paths.push_back("sim:" + (folder / "units" / ("unit" + std::to_string(i))).string());
        }
    }

    // lumo-update --history --json with more options, parsed.
    json History(const std::string& options = "", const std::vector<std::string>& extra = {})
    {
        const CommandResult run = LumoUpdate(folder, "--history --json " + options, "2>&1", extra);
        EXPECT_EQ(run.status, 0) << run.output;
        // Standard error is part of the text, so a stray message breaks the JSON. Parsing without
        // exceptions then returns a discarded value, and the test fails at its own checks instead
        // of ending in an exception.
        return json::parse(run.output, nullptr, false);
    }

    // Declared before sim because members are destroyed in reverse order: the simulator object
    // goes first, while the folder its units live in still exists.
    CTestFolder folder;
    CSimProcess sim;
    std::vector<std::string> paths;
};

std::string HostName()
{
    // gethostname need not end a cut name with a zero. The buffer starts as zeros and its last
    // byte is left out of the call, so the text is ended in any case.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// Counts the places where part begins, going on one character after each hit, so overlapping hits
// count as well. Callers pass a text that is not empty.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}

TEST(History, EveryFrontEndsAttemptsAreRecordedAndReadBack)
{
    Station station;
    station.StartUnits(2);
    ASSERT_EQ(LumoUpdate(station.folder, "--device " + station.paths[0] + " --verify").status, 0);
    // The history now holds three attempts. Newest first, records 0 and 1 come from --all and
    // record 2 from the single run above, which the checks on i below rely on.
    ASSERT_EQ(LumoUpdate(station.folder, "--all").status, 0);
    // --watch: the station runs the same sequence with kFrontEndWatch ("lumo-update --watch");
    // once it is here, run it on a unit and expect one more record with that front end.

    const json records = station.History();
    // Also stops here if the output was not valid JSON, before the loop indexes into it.
    ASSERT_TRUE(records.is_array() && records.size() == 3U) << records.dump(2);
    std::set<std::string> allUnits;
    for (std::size_t i = 0; i < 3; ++i)
    {
        const json& r = records[i];
        SCOPED_TRACE(r.dump(2));
        EXPECT_EQ(r["front_end"], i < 2 ? "lumo-update --all" : "lumo-update");
        // The form of a random UUID: the third group starts with the version digit 4, and the
        // fourth with the variant, one of 8, 9, a or b.
        EXPECT_TRUE(std::regex_match(
            r["attempt_id"].get<std::string>(),
            std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        EXPECT_TRUE(std::regex_match(r["started_at"].get<std::string>(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
        // Both times have the same fixed-width form, so comparing them as texts compares them as
        // times.
        EXPECT_GE(r["ended_at"].get<std::string>(), r["started_at"].get<std::string>());
        EXPECT_EQ(r["host"], HostName());
        EXPECT_EQ(r["program_version"], "7.11");
        EXPECT_EQ(r["type"], 2);
        EXPECT_EQ(r["type_name"], "Vantor Plus Display");
        EXPECT_EQ(r["version_before"], "7.11");
        EXPECT_EQ(r["boot"], false);
        EXPECT_EQ(r["version_written"], "7.11");
        EXPECT_EQ(r["result"], 0);
        EXPECT_EQ(r["text"], kSuccess);
        EXPECT_GT(r["bytes_written"].get<uint64_t>(), 3000000U);
        // Only the oldest run was given --verify.
        EXPECT_EQ(r["verified"], i == 2);
        EXPECT_GT(r["duration_ms"].get<uint64_t>(), 0U);
        EXPECT_TRUE(r["usb_bus"].is_null() && r["usb_ports"].is_null());
        if (i < 2)
        {
            allUnits.insert(r["unit"].get<std::string>());
        }
    }
    EXPECT_EQ(records[2]["unit"], station.paths[0]);
    // The two attempts of --all are compared as a set, since their order relative to each other is
    // not what is tested here.
    EXPECT_EQ(allUnits, std::set<std::string>(station.paths.begin(), station.paths.end()));
    EXPECT_GE(records[1]["started_at"], records[2]["ended_at"]) << "newest first";

    const json one = station.History("--unit " + station.paths[1]);
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0]["unit"], station.paths[1]);
    EXPECT_TRUE(station.History("--since 2999-01-01").empty());

    const CommandResult table = LumoUpdate(station.folder, "--history");
    EXPECT_EQ(Count(table.output, kSuccess), 3U) << table.output;
    EXPECT_EQ(table.output.rfind("started (UTC)  ", 0), 0U) << table.output;
    const CommandResult none = LumoUpdate(station.folder, "--history --since 2999-01-01");
    EXPECT_EQ(none.output, "No update attempt is recorded that matches.\n");
}

TEST(History, CsvQuotesTextsWithLineBreaksCommasAndQuotes)
{
    Station station; // no units: the attempt fails with the two-line connection text
    // The folder exists with the right permissions but holds no unit, so the search itself works
    // and finds nothing.
    std::filesystem::create_directory(station.folder / "units");
    std::filesystem::permissions(station.folder / "units", std::filesystem::perms::owner_all);
    ASSERT_EQ(LumoUpdate(station.folder, "").status, 1);
    const CommandResult csv = LumoUpdate(station.folder, "--history --csv", "2>/dev/null");
    ASSERT_EQ(csv.status, 0);
    const std::string header =
        "attempt_id,started (UTC),ended (UTC),host,serial,unit,front_end,program_version,usb_bus,"
        "usb_ports,type,type_name,version_before,version_before_word,boot,version_written,"
        "version_written_word,result,text,bytes_written,verified,duration_ms\r\n";
    ASSERT_EQ(csv.output.rfind(header, 0), 0U) << csv.output;
    const std::string row = csv.output.substr(header.size());
    // The version is written as ="7.11" with its quotes doubled for CSV. Nine fields from usb_bus
    // to version_written_word are empty because no unit was ever opened. Inside the quoted text a
    // line break stays a bare \n, while the record ends in \r\n.
    EXPECT_TRUE(std::regex_search(
        row, std::regex(",lumo-update,\"=\"\"7\\.11\"\"\",,,,,,,,,,1,\"Unable to open a connection "
                        "with your machine.\n"
                        "Please make sure the machine is turned On and the USB cable is firmly "
                        "connected\nno display unit found: [^\"]*\",0,false,\\d+\r\n$")))
        << row;
}

// Runs lumo-update in the background until a test ends it; its environment as LumoUpdate's.
void StartLumoUpdate(CSimProcess& process, const CTestFolder& folder,
                     const std::vector<std::string>& args)
{
    std::vector<std::string> command = LumoUpdateEnvironment(folder);
    command.push_back(LUMO_UPDATE);
    command.insert(command.end(), args.begin(), args.end());
    // env takes the NAME=value settings, then replaces itself with lumo-update in the same
    // process. A signal sent through this object therefore reaches the program itself and not a
    // wrapper. No shell is involved, so the arguments need no quoting.
    ASSERT_TRUE(process.Start("/usr/bin/env", command));
}

TEST(History, AnAttemptKilledMidWayStaysUnfinished)
{
    Station station;
    station.StartUnits(1, {"--hang-at", "300"}); // stops answering inside the splash screen
    CSimProcess update;
    StartLumoUpdate(update, station.folder, {"--device", station.paths[0]});
    // Killed once the history names the unit: the payloads are being written.
    json records;
    // Polls up to 300 times with 50 ms between tries, which is 15 s plus the time the --history
    // runs take. A type that is no longer null shows that the unit was opened and identified, so
    // the kill comes after the first part of the record was stored.
    for (int tries = 0; tries < 300; ++tries)
    {
        records = station.History();
        if (records.size() == 1 && !records[0]["type"].is_null())
        {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    update.Stop(SIGKILL);
    // Proves that the program was still at work when the signal came. Had it ended by itself, the
    // record could be a finished one and the checks below would test something else.
    ASSERT_EQ(update.EndedBySignal(), SIGKILL);
    records = station.History();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["unit"], station.paths[0]);
    EXPECT_EQ(records[0]["type"], 2);
    // SIGKILL cannot be caught, so the program has no chance to close its record. The missing
    // result and end time are what marks the attempt as unfinished in the table.
    EXPECT_TRUE(records[0]["result"].is_null()) << records.dump(2);
    EXPECT_TRUE(records[0]["ended_at"].is_null()) << records.dump(2);
    const CommandResult table = LumoUpdate(station.folder, "--history");
    EXPECT_NE(table.output.find("unfinished"), std::string::npos) << table.output;
}

TEST(History, AHistoryThatCannotBeWrittenStopsNoUpdateAndLeavesTheLogAlone)
{
    Station station;
    station.StartUnits(1);
    const auto damaged = station.folder / "damaged";
    std::filesystem::create_directories(damaged / "lumo-update");
    std::ofstream(damaged / "lumo-update" / "history.sqlite3") << std::string(4096, '#');
    std::ofstream(station.folder / "a-file") << "not a folder";
    // Two ways to fail: a history file that is not a database, and a state folder that is a
    // regular file, so nothing can be created below it.
    const std::string cases[] = {"XDG_STATE_HOME=" + damaged.string(),
                                 "XDG_STATE_HOME=" + (station.folder / "a-file").string()};
    std::string previousLog;
    for (const std::string& state : cases)
    {
        const CommandResult run =
            LumoUpdate(station.folder, "--device " + station.paths[0], "2>&1", {state});
        EXPECT_EQ(run.status, 0) << state << "\n" << run.output;
        EXPECT_EQ(Count(run.output, "History: the attempts are not recorded in full ("), 1U)
            << run.output;
        const std::string log = ReadFileText(station.folder / "TQUpdate.log");
        // The log grows over both runs, so the count is compared with the one before: one success
        // more per run, starting from an empty text.
        EXPECT_EQ(Count(log, kSuccess), Count(previousLog, kSuccess) + 1) << log;
        EXPECT_EQ(log.find("History"), std::string::npos) << log;
        previousLog = log;
    }
    // The damaged file is neither repaired nor replaced: its 4096 characters are still there after
    // the run.
    EXPECT_EQ(ReadFileText(damaged / "lumo-update" / "history.sqlite3"), std::string(4096, '#'));
}

TEST(History, ProcessesUpdatingAtOnceLoseNoRecord)
{
    Station station;
    station.StartUnits(4);
    std::string command = "env";
    for (const std::string& variable : LumoUpdateEnvironment(station.folder))
    {
        command += " " + variable;
    }
    std::string script;
    for (const std::string& path : station.paths)
    {
        // The & at the end of each command lets the next one start at once, and the final wait
        // keeps the shell until all have ended. Their output is thrown away, so the history is the
        // only evidence of how they went.
        script += command + " " LUMO_UPDATE " --device " + path + " >/dev/null 2>&1 </dev/null & ";
    }
    RunCommand(script + "wait");
    const json records = station.History();
    ASSERT_EQ(records.size(), 4U) << records.dump(2);
    for (const json& record : records)
    {
        EXPECT_EQ(record["result"], 0) << record.dump(2);
    }
}

TEST(History, BadDatesAndPasswordsOnTheCommandLineAreUsageErrors)
{
    const CTestFolder folder;
    struct Case
    {
        // The options and settings pass through a shell, which is why values with spaces carry
        // single quotes of their own.
        std::string options;
        std::vector<std::string> environment;
        std::string says;
    };
    // The date 2026-02-30 has the right form but is no day of the calendar. The last three cases
    // put a password into each place a server can be named: a conninfo string, a URL and the
    // environment variable.
    const Case cases[] = {
        {"--history --since 2026-02-30", {}, "--since: '2026-02-30' is not a date"},
        {"--history --since", {}, "--since needs a date"},
        {"--history --json --csv", {}, "give one of --json, --csv and --report"},
        {"--history --report r.html --csv", {}, "give one of --json, --csv and --report"},
        {"--history --report", {}, "--report needs the name of the report's file"},
        {"--unit sim:/x",
         {},
         "--since, --unit, --limit, --result, --csv and --report go with --history"},
        {"--all --report r.html",
         {},
         "--since, --unit, --limit, --result, --csv and --report go with --history"},
        {"--limit 3", {}, "go with --history"},
        {"--history --limit 0", {}, "--limit: '0' is not a number of attempts"},
        {"--history --limit -2", {}, "--limit: '-2' is not a number of attempts"},
        {"--history --limit 5x", {}, "--limit: '5x' is not a number of attempts"},
        {"--history --result fail", {}, "--result: 'fail' is not an outcome"},
        {"--history --result 256", {}, "--result: '256' is not an outcome"},
        {"--history --unit serial:", {}, "--unit needs a unit's path or serial:SERIAL"},
        {"--history --history-server 'host=db password=Sekr1t-pw'", {}, "PGPASSFILE"},
        {"--history-server postgresql://station:Sekr1t-pw@db/line", {}, "PGPASSFILE"},
        {"--history", {"LUMO_HISTORY_SERVER='host=db password=Sekr1t-pw'"}, "LUMO_HISTORY_SERVER"},
    };
    for (const Case& c : cases)
    {
        const CommandResult run = LumoUpdate(folder, c.options, "2>&1", c.environment);
        // 64 is the conventional exit status for a usage error, apart from the results an update
        // itself can give.
        EXPECT_EQ(run.status, 64) << c.options << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // Looks for the first part of the password alone, so a message that shows it cut short
        // fails as well.
        EXPECT_EQ(run.output.find("Sekr1t"), std::string::npos) << run.output;
    }
}

TEST(History, NoFolderIsMadeThatTheLogDidNotAskFor)
{
    Station station;
    station.StartUnits(1);
    std::ofstream(station.folder / "a-file") << "not a folder";
    // The first home does not exist but could be created, the second cannot, because its parent is
    // a regular file. In both cases the update must succeed and leave the path absent.
    for (const auto& home : {station.folder / "no-home", station.folder / "a-file" / "home"})
    {
        const CommandResult run =
            LumoUpdate(station.folder, "--all", "2>&1", {"HOME=" + home.string()});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(std::filesystem::exists(home)) << run.output;
        EXPECT_EQ(Count(run.output, "History: the attempts are not recorded in full ("), 1U)
            << run.output;
        EXPECT_EQ(run.output.find("Log: /"), std::string::npos)
            << "no log was written: " << run.output;
    }
}

TEST(History, AServerThatCannotBeReadLeavesThisMachinesAttemptsWithANote)
{
    Station station;
    station.StartUnits(1);
    // Stores one attempt locally without naming a server. It is what both runs below must still
    // show.
    ASSERT_EQ(LumoUpdate(station.folder, "--device " + station.paths[0]).status, 0);
    // A folder with a socket named as a server's that lets clients in and never answers.
    const CTestFolder silent;
    // libpq treats a host that begins with a slash as a folder and looks there for a socket named
    // after the port. This one listens but never accepts: the kernel completes the connection from
    // the backlog, and the client then waits for a reply that does not come.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (silent / ".s.PGSQL.5432").string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    // The first server fails at once, as its folder does not exist. The second is the slow case,
    // where nothing but the timeout ends the wait.
    for (const std::string& server :
         {(station.folder / "no-server").string(), silent.Path().string()})
    {
        const auto start = std::chrono::steady_clock::now();
        const CommandResult run = LumoUpdate(
            station.folder, "--history --history-server 'host=" + server + " dbname=line'");
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  --history with the server at %s unreadable took %.1f s\n", server.c_str(),
                    took);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Count(run.output, kSuccess), 1U) << run.output;
        EXPECT_EQ(Count(run.output, "showing this machine's attempts only"), 1U) << run.output;
        EXPECT_NE(run.output.find("host=" + server + ":"), std::string::npos)
            << run.output;
        // The limit leaves 2 s above the timeout for the rest of the run. A second full wait on
        // the server would take 6 s and fail.
        EXPECT_LT(took, 5.0) << "the connect timeout is 3 s\n" << run.output;
    }
    ::close(listener);
}

// A line of stations with one PostgreSQL server, started here.
class LineHistory : public CPostgresSuite
{
protected:
    // The single quotes keep the connection string, which contains spaces, one argument when the
    // shell splits the command.
    static std::string Server() { return "--history-server '" + s_server->ConnInfo() + "'"; }
    // Puts the fields of all rows into one text with a space after each, so an expected value ends
    // in a space: three counts of two read "2 2 2 ".
    static std::string Rows(const std::string& sql)
    {
        std::string text;
        for (const auto& row : s_server->Query(sql))
        {
            for (const std::string& field : row)
            {
                text += field + " ";
            }
        }
        return text;
    }
};

TEST_F(LineHistory, RecordsArriveAndTheLineReadsThemBack)
{
    Station station;
    station.StartUnits(2);
    const CommandResult run = LumoUpdate(station.folder, "--all " + Server());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("History"), std::string::npos) << run.output;
    // count(*) counts the rows, the distinct count shows that no attempt was stored twice, and
    // count(result_code) skips NULL, so it shows that each one arrived finished. The three agree
    // only if all of that holds.
    EXPECT_EQ(Rows("SELECT count(*), count(DISTINCT attempt_id), count(result_code) FROM "
                   "lumo_update_history"),
              "2 2 2 ");
    const json local = station.History();
    const json line = station.History(Server());
    // Compares the whole documents, so fields, values and order must be the same whether they come
    // from the server or from the local file.
    EXPECT_EQ(line, local);
    // The variable names the server as the option does.
    EXPECT_EQ(station.History("", {"LUMO_HISTORY_SERVER='" + s_server->ConnInfo() + "'"}), local);
}

TEST_F(LineHistory, ServerDownDuringRunsEveryRecordArrivesOnceWhenItIsBack)
{
    Station station;
    station.StartUnits(2);
    // Both runs below happen without a server: two runs of two units leave four records waiting in
    // the local history.
    ASSERT_TRUE(s_server->Stop());
    for (int run = 0; run < 2; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        const CommandResult update = LumoUpdate(station.folder, "--all " + Server());
        EXPECT_EQ(update.status, 0) << update.output;
        // One message per run, not one per unit, and the update itself still succeeds.
        EXPECT_EQ(Count(update.output, "History server "), 1U) << update.output;
        EXPECT_NE(update.output.find("host=" + s_server->Folder()), std::string::npos);
        EXPECT_NE(update.output.find("records not sent yet"), std::string::npos);
        std::printf(
            "  an --all run of 2 units with the server down took %.1f s\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::string error;
    ASSERT_TRUE(s_server->Start(error)) << error;
    // One more attempt now that the server is back. This run has to deliver the four waiting
    // records along with its own, which makes the five expected below.
    const CommandResult update =
        LumoUpdate(station.folder, "--device " + station.paths[0] + " " + Server());
    EXPECT_EQ(update.status, 0) << update.output;
    EXPECT_EQ(Rows("SELECT count(*), count(DISTINCT attempt_id), count(result_code) FROM "
                   "lumo_update_history"),
              "5 5 5 ");
    EXPECT_EQ(station.History(Server()), station.History());
}

TEST_F(LineHistory, TwoStationsAtOnceEachRecordArrives)
{
    Station first;
    Station second;
    first.StartUnits(2);
    second.StartUnits(2);
    std::string script;
    // Each station's command carries its own settings, so the two processes write separate local
    // histories and meet only at the server.
    for (Station* station : {&first, &second})
    {
        std::string command = "env";
        for (const std::string& variable : LumoUpdateEnvironment(station->folder))
        {
            command += " " + variable;
        }
        script += command + " " LUMO_UPDATE " --all " + Server() + " >/dev/null 2>&1 </dev/null & ";
    }
    RunCommand(script + "wait");
    EXPECT_EQ(Rows("SELECT count(*), count(DISTINCT attempt_id), count(result_code) FROM "
                   "lumo_update_history WHERE result_code = 0"),
              "4 4 4 ");
    // The first station updated two units itself. Four records show that reading from the server
    // covers the whole line.
    EXPECT_EQ(first.History(Server()).size(), 4U);
}

TEST(LineHistoryPassword, ComesFromThePasswordFileAndIsNeverShown)
{
    const std::string password = "Corr3ct-H0rse";
    CPostgresServer server(password);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    Station station;
    station.StartUnits(1);
    const auto passfile = station.folder / "pgpass";
    std::ofstream(passfile) << "*:*:*:lumo:" << password << "\n";
    // libpq ignores a password file that the group or others can read, so the permissions have to
    // be cut down to the owner before the file is used.
    std::filesystem::permissions(passfile, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
    const std::string options = "--history-server '" + server.ConnInfo() + " sslmode=disable'";

    // Names a password file that does not exist, so the server refuses the connection. The update
    // must still succeed, and its record waits locally.
    const CommandResult refused = LumoUpdate(station.folder, options, "2>&1",
                                             {"PGPASSFILE=" + (station.folder / "none").string()});
    EXPECT_EQ(refused.status, 0) << "a server that refuses stops no update\n" << refused.output;
    EXPECT_NE(refused.output.find("records not sent yet"), std::string::npos) << refused.output;

    const CommandResult run =
        LumoUpdate(station.folder, options, "2>&1", {"PGPASSFILE=" + passfile.string()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("History"), std::string::npos) << run.output;
    // The record of the refused run arrives together with this run's own, hence two.
    EXPECT_EQ(server.Query("SELECT count(*) FROM lumo_update_history")[0][0], "2");
    const CommandResult line = LumoUpdate(station.folder, "--history " + options, "2>&1",
                                          {"PGPASSFILE=" + passfile.string()});
    EXPECT_EQ(Count(line.output, kSuccess), 2U) << line.output;
    // The refused run is included because an error text is a likely place for connection details
    // to appear. The log is searched too, since it outlives the runs.
    for (const std::string& text :
         {refused.output, run.output, line.output, ReadFileText(station.folder / "TQUpdate.log")})
    {
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
}

} // namespace
