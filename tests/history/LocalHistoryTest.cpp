// The history on this machine: records stored and read back, revisions that only move forward,
// the schema's version, writers in several threads and processes at once, and a database that
// cannot be used, which must never take an update down with it.
#include "LocalHistory.h"
#include "History.h"
#include "HistoryTestRecords.h"
#include "PendingRecords.h"
#include "TestFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace
{

using historytest::MadeUpRecord;

// One value from the database, read with SQLite directly.
std::string Pragma(const std::filesystem::path& file, const char* sql)
{
    // A connection of its own, apart from any the history holds, so the answer shows what is in
    // the file and not what the history believes. Tests call this while a history is still open on
    // the same file.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW)
    {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// EXPECT and not ASSERT, because an ASSERT needs a function returning void. After a failed read
// the caller gets whatever was gathered, and its own checks then fail too.
std::vector<AttemptRecord> ReadAll(CLocalHistory& history, const HistoryFilter& filter = {})
{
    std::vector<AttemptRecord> records;
    std::string error;
    EXPECT_TRUE(history.Read(filter, records, error)) << error;
    return records;
}

// Records an attempt into a history that cannot keep it: neither throws nor stops, and one line
// says why, once.
void ExpectUnusableSaysWhyOnce(const HistoryOptions& options, const std::string& name,
                               const std::string& why)
{
    // Two revisions of one attempt go in, so there are two chances to complain, while exactly one
    // line may come out. The history is used as a program would use it: recorded into, finished,
    // then asked for its problems.
    CHistory history(options);
    history.Record(MadeUpRecord(1, "sim:/a", 1, 1));
    history.Record(MadeUpRecord(1, "sim:/a", 1, 3));
    history.Finish();
    const auto lines = history.NewProblems();
    // Ends this helper only, which keeps lines[0] below from being read when there is no line. A
    // caller looping over cases goes on with its next one.
    ASSERT_EQ(lines.size(), 1U) << name;
    // rfind with position 0 can only match at the start, so this asks whether the line begins with
    // the text.
    EXPECT_EQ(lines[0].rfind("History: the attempts are not recorded in full (", 0), 0U)
        << lines[0];
    EXPECT_NE(lines[0].find(why), std::string::npos) << name << ": " << lines[0];
    // NewProblems hands a line out once, so a second call straight after the first must find
    // nothing.
    EXPECT_TRUE(history.NewProblems().empty()) << name << ": said once";
}

TEST(LocalHistory, KeepsTheLatestRevisionOfEachAttemptAndReadsNewestFirst)
{
    const CTestFolder folder;
    // Neither state nor lumo-update exists yet: the history has to make both. Only the innermost
    // one is checked for its permissions below.
    const auto file = folder / "state" / "lumo-update" / "history.sqlite3";
    CLocalHistory history(file, true);
    ASSERT_TRUE(history.IsUsable()) << history.Problem();
    // Masking with perms::all drops the set-id and sticky bits, so exactly 0700 must remain
    // whatever umask the test runs under.
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // The revisions of the two attempts are interleaved, so each write has to find its own
    // attempt's row and not simply the last one written.
    for (uint32_t revision = 1; revision <= 3; ++revision)
    {
        history.Record(MadeUpRecord(1, "usb:1-4.2:1.0", 10, revision));
        history.Record(MadeUpRecord(2, "sim:/run/unit0", 20, revision));
    }
    // A revision that arrives late (another thread, a resend) changes nothing.
    history.Record(MadeUpRecord(1, "usb:1-4.2:1.0", 10, 1));
    // The newest start, minute 30, and revision 1 only. It must come first in the reading and stay
    // unfinished, which shows that attempts without an outcome are listed too.
    history.Record(MadeUpRecord(3, "sim:/run/unit0", 30, 1)); // still running

    const auto records = ReadAll(history);
    // Eight Record calls leave three rows: three revisions each for attempts 1 and 2, the late
    // one, and the single revision of attempt 3.
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0], MadeUpRecord(3, "sim:/run/unit0", 30, 1));
    EXPECT_EQ(records[1], MadeUpRecord(2, "sim:/run/unit0", 20, 3));
    EXPECT_EQ(records[2], MadeUpRecord(1, "usb:1-4.2:1.0", 10, 3));
    EXPECT_FALSE(records[0].Finished());
    EXPECT_TRUE(history.Problem().empty()) << history.Problem();

    EXPECT_EQ(Pragma(file, "PRAGMA user_version"), std::to_string(CLocalHistory::kSchemaVersion));
    EXPECT_EQ(Pragma(file, "PRAGMA journal_mode"), "wal");
}

TEST(LocalHistory, FiltersByStartAndUnit)
{
    const CTestFolder folder;
    CLocalHistory history(folder / "h.sqlite3", true);
    const std::vector<std::string> units = {"sim:/a", "sim:/b", "usb:1-4.2:1.0"};
    for (int n = 0; n < 9; ++n)
    {
        // Units go round by n % 3, and attempt n starts n * 10 minutes after midnight. So sim:/b
        // has attempts 1, 4 and 7, starting at 00:10, 00:40 and 01:10.
        history.Record(MadeUpRecord(n, units[static_cast<size_t>(n) % 3], n * 10, 3));
    }
    struct Case
    {
        // The time the attempts start from, then the unit, in that order.
        HistoryFilter filter;
        std::vector<int> attempts; // newest first
    };
    // The start time is inclusive: attempt 6 starts at 01:00 exactly and is in the second case, as
    // attempt 4 at 00:40 is in the fourth. With both conditions given an attempt must meet both,
    // and a unit without attempts gives an empty list, not an error.
    const Case cases[] = {
        {{}, {8, 7, 6, 5, 4, 3, 2, 1, 0}}, {{"2026-12-16T01:00:00.000Z", ""}, {8, 7, 6}},
        {{"", "sim:/b"}, {7, 4, 1}},       {{"2026-12-16T00:40:00.000Z", "sim:/b"}, {7, 4}},
        {{"", "sim:/nothing"}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int> got;
        for (const AttemptRecord& record : ReadAll(history, c.filter))
        {
            // The id is a UUID, and its last group begins at character 24 (8+1+4+1+4+1+4+1). That
            // group holds the attempt's number in decimal, and stoi passes over the leading zeros.
            got.push_back(std::stoi(record.attemptId.substr(24)));
        }
        EXPECT_EQ(got, c.attempts) << c.filter.since << " " << c.filter.unit;
    }
}

TEST(LocalHistory, FiltersByUnitSerialOutcomeAndLimit)
{
    const CTestFolder folder;
    CLocalHistory history(folder / "h.sqlite3", true);
    for (const AttemptRecord& record : historytest::SerialRecords())
    {
        history.Record(record);
    }
    // The filters and what they must find live in the shared helper, which only needs a way to
    // read. The server's test runs the same check, so both stores have to answer alike.
    historytest::CheckSerialFilters([&](const HistoryFilter& filter)
                                    { return ReadAll(history, filter); });
    // A reader may stop at any record.
    std::size_t seen = 0;
    std::string error;
    // The callback answers true for records 1 and 2 and false for the third, so the reading ends
    // with seen at 3. Being stopped by the reader counts as success, hence EXPECT_TRUE.
    EXPECT_TRUE(history.Each(
        {}, [&](const AttemptRecord&) { return ++seen < 3; }, error));
    EXPECT_EQ(seen, 3U);
}

TEST(LocalHistory, EveryKeptSchemaVersionIsBroughtUpWithNothingLost)
{
    // One row for each kept database. A new schema version adds its file here together with the
    // number of records already marked as sent in it.
    const struct
    {
        const char* file;
        std::size_t sentBefore; // records the server had received
    } kept[] = {{"history-schema-1.sqlite3", 4}};
    for (const auto& k : kept)
    {
        SCOPED_TRACE(k.file);
        const CTestFolder folder;
        const auto file = folder / "history.sqlite3";
        // Opening changes the schema in place, so the test works on a copy and the kept file stays
        // at its old version for the next run.
        std::filesystem::copy_file(std::filesystem::path(HISTORY_TEST_DATA) / k.file, file);
        {
            CLocalHistory history(file, true);
            ASSERT_TRUE(history.IsUsable()) << history.Problem();
            const auto expected = historytest::FirstReleaseRecords();
            // The expected records are listed oldest first while Read gives the newest first, so
            // they are turned round before comparing.
            std::vector<AttemptRecord> newestFirst(expected.rbegin(), expected.rend());
            EXPECT_EQ(ReadAll(history), newestFirst) << "every field, no serial number";
            std::vector<AttemptRecord> unsent;
            // The limit of 100 lies well above the number of records, so the size is the whole
            // outbox: 12 records less the 4 sent leaves 8.
            ASSERT_TRUE(history.Unsent(100, unsent));
            EXPECT_EQ(unsent.size(), expected.size() - k.sentBefore) << "the outbox as it was";

            AttemptRecord moved = expected[0];
            // The revision has to be above the stored one, since a lower or equal one would change
            // nothing and the serial number would not get in.
            moved.revision = 4;
            moved.serial = "SN-7";
            history.Record(moved);
            HistoryFilter filter;
            ASSERT_TRUE(ParseHistoryUnit("serial:SN-7", filter));
            // Finding the record by its serial number shows that the new column is both written
            // and searched. Exactly one match also shows that the other attempts were not given a
            // serial number.
            EXPECT_EQ(ReadAll(history, filter), std::vector<AttemptRecord>{moved});
        }
        // The block above has closed the history, so this reads what was left in the file and not
        // the state of an open connection.
        EXPECT_EQ(Pragma(file, "PRAGMA user_version"),
                  std::to_string(CLocalHistory::kSchemaVersion));
        CLocalHistory again(file, false);
        // Still 12, because the record with the serial number replaced its attempt's row and did
        // not add one.
        EXPECT_EQ(ReadAll(again).size(), 12U) << "opened again, nothing moves";
    }
}

TEST(LocalHistory, OutboxHoldsWhatTheServerHasNotReceivedAtItsLatestRevision)
{
    const CTestFolder folder;
    CLocalHistory history(folder / "h.sqlite3", true);
    // One attempt still at revision 1 and one finished at revision 3: both belong in the outbox,
    // which does not wait for an attempt to end.
    history.Record(MadeUpRecord(1, "sim:/a", 1, 1));
    history.Record(MadeUpRecord(2, "sim:/a", 2, 3));
    std::vector<AttemptRecord> unsent;
    ASSERT_TRUE(history.Unsent(10, unsent));
    ASSERT_EQ(unsent.size(), 2U);
    // Notes the revisions just read, 1 for the first attempt and 3 for the second, so nothing is
    // left to send.
    ASSERT_TRUE(history.MarkSent(unsent));
    ASSERT_TRUE(history.Unsent(10, unsent));
    EXPECT_TRUE(unsent.empty());

    // Attempt 1 goes on while its first revision is on the server: its end must go too, and a
    // late note of the old revision must not hide it.
    history.Record(MadeUpRecord(1, "sim:/a", 1, 3));
    // The note names revision 1 while the attempt now stands at 3. What counts is the revision
    // sent and not the attempt alone, so 1 < 3 keeps it in the outbox. A plain sent flag would
    // lose the outcome here.
    ASSERT_TRUE(history.MarkSent({MadeUpRecord(1, "sim:/a", 1, 1)}));
    ASSERT_TRUE(history.Unsent(10, unsent));
    ASSERT_EQ(unsent.size(), 1U);
    EXPECT_EQ(unsent[0], MadeUpRecord(1, "sim:/a", 1, 3));
}

TEST(LocalHistory, ThreadsAndProcessesWritingAtOnceLoseNothing)
{
    const CTestFolder folder;
    const auto file = folder / "h.sqlite3";
    // Threads and processes together write (6 + 4) * 150 = 1500 attempts, each at revisions 1 and
    // 3.
    constexpr int kWriters = 6;
    constexpr int kProcesses = 4;
    constexpr int kEach = 150;

    // Processes first (fork before this process has threads of its own).
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p)
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            // The child opens its own connection after the fork, as a SQLite connection must not
            // be carried across one. It leaves by _exit, so it never returns into gtest or runs
            // the destructors of the objects it shares with the parent.
            CLocalHistory own(file, true);
            for (int i = 0; i < kEach; ++i)
            {
                for (uint32_t revision = 1; revision <= 3; revision += 2)
                {
                    // Numbers from 100000 to 100599, apart from the threads' 0 to 899, so no two
                    // writers share an attempt and the final count is exact.
                    own.Record(MadeUpRecord(100000 + p * kEach + i, "sim:/p", i, revision));
                }
            }
            // A gtest failure in the child would stay in the child. The reason goes to stderr and
            // the result to the parent through the exit status.
            if (!own.Problem().empty())
            {
                std::fprintf(stderr, "child: %s\n", own.Problem().c_str());
            }
            ::_exit(own.Problem().empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Threads: half share one connection (as --all does), half have their own.
    CLocalHistory shared(file, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::unique_ptr<CLocalHistory> own;
                // Threads 1, 3 and 5 open a connection of their own, and 0, 2 and 4 write through
                // shared. That tries both the locking inside one object and the locking between
                // connections.
                if (t % 2 == 1)
                {
                    own = std::make_unique<CLocalHistory>(file, true);
                }
                CLocalHistory& history = own ? *own : shared;
                for (int i = 0; i < kEach; ++i)
                {
                    for (uint32_t revision = 1; revision <= 3; revision += 2)
                    {
                        history.Record(MadeUpRecord(t * kEach + i, "sim:/t", i, revision));
                    }
                }
                EXPECT_TRUE(history.Problem().empty()) << history.Problem();
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // Every child is waited for before the count, for one still writing would make it too low.
    for (const pid_t pid : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process lost records";
    }
    const auto records = ReadAll(shared);
    EXPECT_EQ(records.size(), static_cast<size_t>((kWriters + kProcesses) * kEach));
    for (const AttemptRecord& record : records)
    {
        // Only revision 3 carries an outcome, so one unfinished record here means a second write
        // was lost although its attempt is present.
        ASSERT_TRUE(record.Finished()) << record.attemptId;
    }
}

TEST(LocalHistory, ADatabaseThatCannotBeUsedSaysWhyOnceAndKeepsNothing)
{
    const CTestFolder folder;
    // 8192 bytes without SQLite's header: there is a regular file to open, but its contents are
    // refused as not being a database.
    std::ofstream(folder / "damaged.sqlite3") << std::string(8192, 'x');
    std::ofstream(folder / "a-file") << "not a folder";
    std::filesystem::create_directory(folder / "a-folder.sqlite3");
    struct Case
    {
        const char* name;
        std::filesystem::path file;
        const char* why; // part of the reason
    };
    // Three different stages fail: reading the contents, making the folders (a-file is a file, so
    // nothing can be made below it), and the check of what stands at the database's own path.
    const Case cases[] = {
        {"damaged", folder / "damaged.sqlite3", "not a database"},
        {"folder cannot be made", folder / "a-file" / "lumo-update" / "h.sqlite3",
         "Not a directory"},
        {"a folder in the file's place", folder / "a-folder.sqlite3", "not a regular file"},
    };
    for (const Case& c : cases)
    {
        HistoryOptions options;
        options.file = c.file;
        ExpectUnusableSaysWhyOnce(options, c.name, c.why);
    }
    // Comparing every byte shows that the file was neither emptied nor replaced by a new database,
    // so whoever wants to rescue it still can.
    EXPECT_EQ(ReadFileText(folder / "damaged.sqlite3"), std::string(8192, 'x'))
        << "a damaged file is left as it is";
}

TEST(LocalHistory, AFileFromANewerProgramIsLeftAlone)
{
    const CTestFolder folder;
    const auto file = folder / "h.sqlite3";
    {
        CLocalHistory history(file, true);
        history.Record(MadeUpRecord(1, "sim:/a", 1, 3));
    }
    // The history above is closed by now. Version 7 stands for a schema this program does not know
    // yet, so this test needs kSchemaVersion to stay below 7.
    Pragma(file, "PRAGMA user_version=7");
    CLocalHistory newer(file, true);
    EXPECT_FALSE(newer.IsUsable());
    EXPECT_NE(newer.Problem().find("newer"), std::string::npos) << newer.Problem();
    // Recording into the unusable history must be harmless: no exception, and no row written to a
    // table whose layout may have changed. The count below stays at 1.
    newer.Record(MadeUpRecord(2, "sim:/a", 2, 3));
    EXPECT_EQ(Pragma(file, "SELECT count(*) FROM attempts"), "1");
}

TEST(LocalHistory, ReadingAHistoryThatDoesNotExistYetFindsNothingAndMakesNothing)
{
    const CTestFolder folder;
    HistoryOptions options;
    options.file = folder / "state" / "history.sqlite3";
    // Starts with a record in it, so the empty result below shows that ReadHistory clears the list
    // and does not just leave it untouched.
    std::vector<AttemptRecord> records{MadeUpRecord(1, "sim:/a", 1, 1)};
    std::string error;
    EXPECT_TRUE(ReadHistory(options, {}, records, error)) << error;
    EXPECT_TRUE(records.empty());
    // Even the folder must not appear: only recording may make things, reading may not.
    EXPECT_FALSE(std::filesystem::exists(folder / "state"));
}

// What a user who is not the one running the program owns: the test runs as root, so nobody.
constexpr uid_t kOtherUser = 65534;

TEST(LocalHistory, RefusesLinksAndFoldersOthersControlAndSaysWhy)
{
    const CTestFolder folder;
    const auto state = folder / "state";     // a state folder a user controls
    // The links planted below point in here. It must be empty after every case, as a file in it
    // would mean that something was written through a link.
    const auto guarded = folder / "guarded"; // a folder of the running user's alone
    std::filesystem::create_directories(state);
    std::filesystem::create_directories(guarded);
    const auto own = state / "lumo-update";
    const auto file = own / "history.sqlite3";
    struct Case
    {
        const char* name;
        // Runs when the history's folder does not exist, and leaves behind the one thing that must
        // be refused.
        std::function<void()> plant;
        const char* why;
    };
    // The lambdas take the paths by reference, which is fine as the paths outlive the vector. Each
    // case is proper in all but one respect, so the reason given can only come from that one: the
    // linked file, for example, lies in a folder of the right owner with mode 0700.
    std::vector<Case> cases = {
        {"the folder is a link", [&] { std::filesystem::create_directory_symlink(guarded, own); },
         "symbolic link"},
        {"the file is a link to a new name",
         [&]
         {
             std::filesystem::create_directory(own, state);
             std::filesystem::permissions(own, std::filesystem::perms::owner_all);
             // The target does not exist. Opening the database by this name would create
             // made.sqlite3 inside guarded, so a check that only looks at existing targets would
             // not notice it.
             std::filesystem::create_symlink(guarded / "made.sqlite3", file);
         },
         "symbolic link"},
        {"the folder is another user's",
         [&]
         {
             std::filesystem::create_directory(own);
             ASSERT_EQ(::chown(own.c_str(), kOtherUser, kOtherUser), 0);
         },
         "belongs to user"},
        {"the folder is open to others",
         [&]
         {
             std::filesystem::create_directory(own);
             std::filesystem::permissions(own, std::filesystem::perms::all);
         },
         "may be written by other users"},
    };
    // The names SQLite itself opens beside a database: the write-ahead log, its shared memory and
    // the rollback journal. A link under any of them would have SQLite write elsewhere although
    // the database file itself is in order.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
    {
        // The suffix is captured by value because the loop variable is gone by the time the lambda
        // runs.
        cases.push_back({suffix,
                         [&, suffix]
                         {
                             {
                                 // Makes a proper folder and database, so only the link can be at
                                 // fault. Closing the last connection removes the log and the
                                 // shared memory file, which leaves their names free for the link.
                                 CLocalHistory made(file, true);
                             }
                             std::filesystem::create_symlink(guarded / "made",
                                                             file.string() + suffix);
                         },
                         "symbolic link"});
    }
    for (const Case& c : cases)
    {
        // Each case starts without the history's folder. remove_all takes away a link itself and
        // does not follow it, so guarded is not touched from here.
        std::filesystem::remove_all(own);
        if (std::filesystem::is_symlink(own))
        {
            std::filesystem::remove(own);
        }
        c.plant();
        HistoryOptions options;
        options.file = file;
        // What is refused lies below this base. The base itself may be reached through a link, as
        // the end of this test shows.
        options.base = state;
        ExpectUnusableSaysWhyOnce(options, c.name, c.why);
        EXPECT_TRUE(std::filesystem::is_empty(guarded)) << c.name << ": written through a link";
    }
    // A link above the history's own folder is the user's layout, not a trap.
    std::filesystem::remove_all(own);
    std::filesystem::create_directory_symlink(state, folder / "state-link");
    // The base given here is the link itself, and the folder below it is a plain one made by the
    // history, so the history is usable.
    CLocalHistory through(folder / "state-link" / "lumo-update" / "history.sqlite3", true,
                          folder / "state-link");
    EXPECT_TRUE(through.IsUsable()) << through.Problem();
}

TEST(LocalHistory, MakesItsOwnFolderButNeverTheHomeFolderOrAboveIt)
{
    const CTestFolder folder;
    std::ofstream(folder / "a-file") << "not a folder";
    struct Case
    {
        std::filesystem::path base;
        const char* why; // empty: made and used
    };
    // Under an existing base the three levels .local, state and lumo-update may be made. When the
    // base itself is not there, none of the path is: a home folder that is not mounted, say, must
    // not be replaced by a new one.
    const Case cases[] = {
        {folder / "home", ""},
        {folder / "no-home", "does not exist"},
        {folder / "no" / "home", "does not exist"},
        {folder / "a-file" / "home", "does not exist"},
    };
    std::filesystem::create_directory(folder / "home");
    for (const Case& c : cases)
    {
        HistoryOptions options;
        options.base = c.base;
        options.file = c.base / ".local" / "state" / "lumo-update" / "history.sqlite3";
        CHistory history(options);
        history.Record(MadeUpRecord(1, "sim:/a", 1, 3));
        history.Finish();
        const auto lines = history.NewProblems();
        if (c.why[0] == '\0')
        {
            // gtest evaluates the message only when the check fails, and then there is a first
            // line to show.
            EXPECT_TRUE(lines.empty()) << lines[0];
            EXPECT_TRUE(std::filesystem::exists(options.file));
            continue;
        }
        // Ends the test if there is no line, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1U) << c.base;
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        // For the path below a-file, exists answers false and does not throw, as a path through a
        // plain file counts as not found.
        EXPECT_FALSE(std::filesystem::exists(c.base)) << "made " << c.base;
    }
}

TEST(LocalHistory, TheFolderItNeverMakesIsTheHomeFolderOrWhatHoldsItsStateFolder)
{
    struct Case
    {
        const char* home;
        const char* state; // XDG_STATE_HOME; null: unset
        const char* base;
    };
    // A state folder inside the home folder gives the home folder, and one elsewhere gives the
    // folder that holds it. A trailing slash must not count as a level: /var/lib/station/state/
    // gives /var/lib/station. A relative state folder is ignored, and a relative home gives an
    // empty base.
    const Case cases[] = {
        {"/home/op", nullptr, "/home/op"},
        {"/home/op", "/home/op/.local/state", "/home/op"},
        {"/home/op/", "/home/op/.state/", "/home/op/"},
        {"/home/op", "/var/lib/station/state", "/var/lib/station"},
        {"/home/op", "/var/lib/station/state/", "/var/lib/station"},
        {"/home/op", "relative/state", "/home/op"},
        {"relative", nullptr, ""},
    };
    const char* home = std::getenv("HOME");
    // Copied into a string, because the pointer from getenv may no longer hold once setenv changes
    // the variable.
    const std::string savedHome = home != nullptr ? home : "";
    for (const Case& c : cases)
    {
        ::setenv("HOME", c.home, 1);
        if (c.state != nullptr)
        {
            ::setenv("XDG_STATE_HOME", c.state, 1);
        }
        else
        {
            ::unsetenv("XDG_STATE_HOME");
        }
        // Paths are compared part by part, and a trailing slash is a part. So /home/op/ is
        // expected with its slash when HOME has one.
        EXPECT_EQ(DefaultHistoryBase(), std::filesystem::path(c.base))
            << c.home << " " << (c.state != nullptr ? c.state : "(unset)");
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    ::unsetenv("XDG_STATE_HOME");
}

// Another program's connection holding the database in an exclusive transaction.
class CHolder
{
public:
    explicit CHolder(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &m_db); }
    ~CHolder() { sqlite3_close(m_db); }
    void Run(const char* sql)
    {
        ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // Takes the write lock until COMMIT. The insert selects no rows, so the table stays as it was.
    // In WAL mode other connections can still read meanwhile, in DELETE mode they cannot even do
    // that, which is why the test below runs in both.
    void Hold() { Run("BEGIN EXCLUSIVE; INSERT INTO attempts SELECT * FROM attempts WHERE 0"); }
    void Release() { Run("COMMIT"); }

private:
    sqlite3* m_db = nullptr;
};

// Measured on the steady clock, so setting the system's time during a test does not change the
// result.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(LocalHistory, AHeldDatabaseDelaysAnAttemptBrieflyAndLosesNoRecord)
{
    for (const char* mode : {"WAL", "DELETE"})
    {
        const CTestFolder folder;
        const auto file = folder / "h.sqlite3";
        {
            // Makes the file and its schema and closes again. The holder needs the attempts table
            // for its insert, and the journal mode can only be changed while no other connection
            // is open.
            CLocalHistory made(file, true);
        }
        CHolder holder(file);
        holder.Run((std::string("PRAGMA journal_mode=") + mode).c_str());
        holder.Hold();
        HistoryOptions options;
        options.file = file;
        {
            // Taken before the history is built, so the time spent opening a held database counts
            // as well.
            const auto start = std::chrono::steady_clock::now();
            CHistory history(options);
            for (uint32_t revision = 1; revision <= 3; ++revision) // one attempt's writes
            {
                history.Record(MadeUpRecord(1, "sim:/a", 1, revision));
            }
            const double waited = Seconds(start);
            std::printf("  %s: an attempt's writes waited %.1f s in all\n", mode, waited);
            // The bound is for the opening and all three writes together. A full wait for every
            // write would add up and hold the attempt too long.
            EXPECT_LT(waited, 4.0) << mode;

            // Free again: what waited goes with the next attempt.
            holder.Release();
            // Only attempt 2 is recorded here, but attempt 1, which has been waiting in memory,
            // must go in with it.
            history.Record(MadeUpRecord(2, "sim:/a", 2, 3));
            // Read without calling Finish first, so both rows must be in when Record returns. One
            // "3" for each attempt: the three waiting revisions ended as one row at the latest.
            EXPECT_EQ(Pragma(file, "SELECT group_concat(revision) FROM attempts"), "3,3") << mode;

            // Held to the end: what waits is kept beside the database for the next start.
            holder.Hold();
            history.Record(MadeUpRecord(3, "sim:/a", 3, 3));
            // The lock is still held, so Finish cannot write attempt 3 and has to put it into a
            // file. Attempts 1 and 2 are already in, hence the "1 record" expected below.
            history.Finish();
            const auto lines = history.NewProblems();
            ASSERT_EQ(lines.size(), 1U) << mode;
            EXPECT_NE(lines[0].find("another program holds " + file.string()), std::string::npos)
                << lines[0];
            EXPECT_NE(lines[0].find("1 record waits in a file beside it for the next start"),
                      std::string::npos)
                << lines[0];
            EXPECT_TRUE(history.NewProblems().empty()) << "said once";
        }
        // Freed only after the history is gone, so attempt 3 can have reached the next start
        // through the file alone.
        holder.Release();
        // Opening is enough to take the waiting record in: nothing is recorded between this line
        // and the reading.
        CLocalHistory next(file, true);
        EXPECT_TRUE(next.Problem().empty()) << next.Problem();
        const auto records = ReadAll(next);
        ASSERT_EQ(records.size(), 3U) << mode;
        EXPECT_EQ(records[0], MadeUpRecord(3, "sim:/a", 3, 3)) << "every field kept";
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        {
            // The comparison gives 0 or 1, so this counts the names that contain "pending".
            files += entry.path().filename().string().find("pending") != std::string::npos;
        }
        EXPECT_EQ(files, 0U) << "the pending file goes once its records are in";
    }
}

TEST(LocalHistory, APendingFileThatIsNotOneOfOursIsLeftAloneAndNamed)
{
    // A genuine pending file with one record, kept elsewhere: what is planted points at it or
    // is made from it.
    const CTestFolder elsewhere;
    std::string error;
    // The file's name is chosen by SavePendingRecords, so the test finds it as the only entry of a
    // folder of its own.
    ASSERT_TRUE(
        SavePendingRecords(elsewhere / "h.sqlite3", {MadeUpRecord(9, "sim:/p", 9, 3)}, error))
        << error;
    const auto genuine = std::filesystem::directory_iterator(elsewhere.Path())->path();
    // Kept to compare after every case: a link must not lead to the genuine file being changed or
    // emptied.
    const std::string genuineText = ReadFileText(genuine);
    using Plant = std::function<void(const std::filesystem::path&)>;
    const auto copy = [&](const std::filesystem::path& path)
    { std::filesystem::copy_file(genuine, path); };
    struct Case
    {
        const char* name;
        Plant plant;
        const char* why;
    };
    // Most of these are, or point at, the genuine record, so a check of the contents alone would
    // accept them. What counts is the kind of file, its links, owner and size. The pipe matters
    // for another reason: opening one to read waits for a writer, so a start that did so would
    // hang.
    const Case cases[] = {
        {"a link", [&](const auto& path) { std::filesystem::create_symlink(genuine, path); },
         "it is a symbolic link"},
        {"a hard link", [&](const auto& path) { std::filesystem::create_hard_link(genuine, path); },
         "it is not a pending file of this user's"},
        {"a pipe", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "it is not a pending file of this user's"},
        {"another user's",
         [&](const auto& path)
         {
             copy(path);
             ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
         },
         "it is not a pending file of this user's"},
        {"too large",
         [&](const auto& path)
         {
             copy(path);
             // Grows the copy to 9 MiB (9 * 1048576 = 9437184 bytes) by filling it with zeros. The
             // genuine record is still at its beginning, so the size is what must decide.
             std::filesystem::resize_file(path, 9u << 20);
         },
         "it is not a pending file of this user's"},
        {"no records", [](const auto& path) { std::ofstream(path) << "{\"records\": 7}\n"; },
         "it does not hold records"},
    };
    for (const Case& c : cases)
    {
        const CTestFolder folder;
        const auto file = folder / "h.sqlite3";
        // Named after the database with "-pending-" behind it, which is how the history comes to
        // look at it when it opens the database.
        const auto planted = folder / "h.sqlite3-pending-1700000000000000000-1";
        c.plant(planted);
        CLocalHistory history(file, true);
        // A pending file it will not take is a problem to report, but it does not keep the history
        // from recording.
        EXPECT_TRUE(history.IsUsable()) << c.name << ": " << history.Problem();
        EXPECT_EQ(history.Problem(), "left " + planted.string() + " alone: " + c.why) << c.name;
        history.Record(MadeUpRecord(1, "sim:/a", 1, 3));
        const auto records = ReadAll(history);
        // One record means that attempt 9 from the planted file was not taken in, while recording
        // itself went on as usual.
        ASSERT_EQ(records.size(), 1U) << c.name << ": took the records of a file not ours";
        EXPECT_EQ(records[0].attemptId, MadeUpRecord(1, "sim:/a", 1, 3).attemptId) << c.name;
        // symlink_status looks at the link and not at its target, so a removed link is noticed
        // even though the genuine file still exists.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(planted)))
            << c.name << ": removed";
        EXPECT_EQ(ReadFileText(genuine), genuineText) << c.name;
    }
}

} // namespace
