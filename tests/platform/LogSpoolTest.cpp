// Attempts logging at the same time through spools: each attempt's lines reach the log as one
// block when it ends, in the update log's own format, and a spool left by a killed process is
// appended at the next start, marked as recovered and in the order the spools were made; what is
// not a spool of ours is left alone.
#include "LogSpool.h"
#include "LogTestTime.h"
#include "TempFolder.h"
#include "UpdateLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Runs the spool writer and the recovery against temporary folders on disk, with forked children
// standing in for attempts that die. A test writes through spools, lets them close, be destroyed
// or be killed, then compares the log's bytes with what CUpdateLog writes for the same texts.
// Spools, reference logs and recovery share one title and one fixed time, so whole blocks can be
// compared exactly. The fixture's folder holds both the log and the spools, and recovery is called
// only after waitpid has seen the child's end.
const char kTitle[] = "Vantor Plus Display Update";

// The same time for spool, reference log and recovery: with a running clock, Expected and Marker
// could differ from the log by a second.
std::tm FixedLogTime()
{
    return LogTestTime();
}

// Each test gets a fixture with a folder of its own, so spool counts and log text start from
// nothing.
class LogSpoolTest : public testing::Test
{
protected:
    // The folder callback captures the fixture, so a spool must be gone before the fixture is.
    // Spools are locals of the test bodies or of a child, which keeps that order.
    std::unique_ptr<CLogSpool> MakeSpool()
    {
        return std::make_unique<CLogSpool>(kTitle, FixedLogTime,
                                           [this] { return m_folder.Path(); });
    }
    std::string Log() const { return ReadText(m_folder.Path() / CUpdateLog::kFileName); }
    // The spool files in the folder.
    std::vector<std::string> Spools() const
    {
        // Everything except the log counts, including links, folders and half-made files that a
        // test planted. directory_iterator gives no fixed order, so callers compare counts, pick
        // by elimination or sort.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        {
            if (entry.path().filename().string() != CUpdateLog::kFileName)
            {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // Runs body in a child process, which body ends with SIGKILL while its spools are open, as a
    // kill leaves them: no destructor, no end line.
    static void Killed(const std::function<void()>& body)
    {
        // The child gets a copy of the fixture and works in the same folder on disk, so what it
        // writes there is visible to the parent. Its changes to variables are not.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            body();
            ::_exit(0); // not killed: the test fails below
        }
        int status = 0;
        // Waiting does more than collect the status: once it returns, the child is dead and its
        // descriptors are closed, so its spools no longer belong to a running attempt. A failed
        // ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    // A killed attempt that wrote texts.
    void KilledAttempt(const std::vector<std::string>& texts)
    {
        Killed(
            [&]
            {
                auto spool = MakeSpool();
                spool->OpenLog();
                for (const std::string& text : texts)
                {
                    spool->WriteLog(text);
                }
                ::raise(SIGKILL);
            });
    }
    // The line recovery puts before the block of spool name.
    static std::string Marker(const std::string& name)
    {
        // The time is written out here, so it has to match what FixedLogTime gives, in the log's
        // own format.
        return "December 04, 2023  09:05:02 - Recovered after a stop: the lines below were left "
               "in " +
               name + " by an attempt that did not finish its log\n";
    }
    // Tests that expect the log to be free use the default wait; the one that holds the log's lock
    // passes a short one so that it does not sit through the full wait.
    SpoolRecovery Recover(std::chrono::milliseconds lockWait = kLogLockWait)
    {
        return RecoverLogSpools(m_folder.Path(), FixedLogTime, lockWait);
    }
    // What CUpdateLog writes for the same calls: the block a spool must produce.
    std::string Expected(const std::vector<std::string>& texts, bool ended)
    {
        // Declared before the log so that the folder outlives it. Being a separate folder, it
        // holds this one block and nothing from the test's own log.
        CTempFolder other;
        CUpdateLog log(kTitle, FixedLogTime, [&other] { return other.Path(); });
        log.OpenLog();
        for (const std::string& text : texts)
        {
            log.WriteLog(text);
        }
        // With ended false the file is read while the log is still open, so the text has no end
        // line, like that of an attempt that was killed or simply destroyed.
        if (ended)
        {
            log.CloseLog();
        }
        return ReadText(other.Path() / CUpdateLog::kFileName);
    }

    CTempFolder m_folder;
};

TEST_F(LogSpoolTest, InterleavedAttemptsReachTheLogAsWholeBlocksWhenTheyEnd)
{
    auto first = MakeSpool();
    auto second = MakeSpool();
    first->OpenLog();
    second->OpenLog();
    first->WriteLog("USB found Vantor Plus Display(2), App. Ver. 7.11 ");
    second->WriteLog("USB found Vantor Plus(1), App. Ver. 7.11 ");
    first->WriteLog("Sending Splash Screen Bitmap to Vantor Plus Display...");
    second->WriteLog("Improper Machine Type.  This update is not for Vantor Plus!");
    EXPECT_EQ(Log(), "") << "nothing reaches the log before its attempt ends";
    EXPECT_EQ(Spools().size(), 2u);

    // The second attempt ends first, so its block must come first in the log although it was
    // opened later: blocks are in order of ending, not of starting.
    second->CloseLog();
    EXPECT_FALSE(second->IsOpen());
    const std::string secondBlock = Expected({"USB found Vantor Plus(1), App. Ver. 7.11 ",
                                              "Improper Machine Type.  This update is not for "
                                              "Vantor Plus!"},
                                             true);
    EXPECT_EQ(Log(), secondBlock);

    first->WriteLog("Successfully updated the Vantor Plus Display.");
    first.reset(); // a successful attempt ends without an end line
    EXPECT_EQ(Log(), secondBlock + Expected({"USB found Vantor Plus Display(2), App. Ver. 7.11 ",
                                             "Sending Splash Screen Bitmap to Vantor Plus "
                                             "Display...",
                                             "Successfully updated the Vantor Plus Display."},
                                            false));
    EXPECT_TRUE(Spools().empty());
}

TEST_F(LogSpoolTest, AKilledAttemptsLinesAreAppendedAtTheNextStartAndLiveOnesAreLeftAlone)
{
    // Stays open in this process through the whole recovery, so the folder holds one live and one
    // abandoned spool side by side.
    auto live = MakeSpool();
    live->OpenLog();
    live->WriteLog("still running");

    KilledAttempt({"USB found Vantor Plus Display(2), App. Ver. 7.11 ",
                   "Sending Splash Screen Bitmap to Vantor Plus Display..."});
    const std::vector<std::string> before = Spools();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(Log(), "");

    const SpoolRecovery recovery = Recover();
    EXPECT_EQ(recovery.appended, 1u);
    EXPECT_TRUE(recovery.notes.empty());
    const std::vector<std::string> after = Spools();
    ASSERT_EQ(after.size(), 1u) << "the running attempt keeps its spool";
    // The name of the killed spool is found by elimination: of the two listed before, it is the
    // one that is not the survivor. The listing order says nothing about which is which.
    const std::string recovered = before[0] == after[0] ? before[1] : before[0];
    EXPECT_EQ(Log(), Marker(recovered) +
                         Expected({"USB found Vantor Plus Display(2), App. Ver. 7.11 ",
                                   "Sending Splash Screen Bitmap to Vantor Plus Display..."},
                                  false));
    EXPECT_EQ(Recover().appended, 0u) << "nothing is appended twice";

    // Recovery must not have disturbed the live spool: it can still end normally and deliver its
    // line.
    live->CloseLog();
    EXPECT_TRUE(Spools().empty());
    EXPECT_NE(Log().find("still running\n"), std::string::npos);
}

TEST_F(LogSpoolTest, KilledSpoolsComeBackInTheOrderTheyWereMade)
{
    // Three killed runs of four attempts each: twelve spools, which no listing of the folder
    // gives in the order they were made by chance.
    std::vector<std::string> made;
    for (int run = 0; run < 3; ++run)
    {
        std::vector<std::string> texts;
        for (int unit = 0; unit < 4; ++unit)
        {
            texts.push_back("run " + std::to_string(run) + ", unit " + std::to_string(unit));
        }
        // Collects the texts by run and then by unit, "run 0, unit 0" to "run 2, unit 3", which is
        // the order the log must show.
        made.insert(made.end(), texts.begin(), texts.end());
        Killed(
            [&]
            {
                std::vector<std::unique_ptr<CLogSpool>> spools;
                for (std::size_t unit = 0; unit < texts.size(); ++unit)
                {
                    // All four are made and opened before any is written, so the order of making
                    // is fixed here and stays apart from the order of writing. The fixed time
                    // stamps every line alike, so the log's times give no hint either.
                    spools.push_back(MakeSpool());
                    spools.back()->OpenLog();
                }
                // Written in the other order: the order they were made is the one that counts.
                for (std::size_t unit = texts.size(); unit-- > 0;)
                {
                    spools[unit]->WriteLog(texts[unit]);
                }
                ::raise(SIGKILL);
            });
    }
    ASSERT_EQ(Spools().size(), made.size());

    const SpoolRecovery recovery = Recover();
    EXPECT_EQ(recovery.appended, made.size());
    EXPECT_TRUE(recovery.notes.empty());
    std::vector<std::string> order;
    const std::string log = Log();
    // Cuts the text out of each line. If " - run " is found at 27 and the line's newline is at 43,
    // the text starts at 30 and is 43 - 27 - 3 = 13 characters long: "run 0, unit 0". The marker
    // lines hold no " - run " and are passed over.
    for (std::size_t at = log.find(" - run "); at != std::string::npos;
         at = log.find(" - run ", at + 1))
    {
        order.push_back(log.substr(at + 3, log.find('\n', at) - at - 3));
    }
    EXPECT_EQ(order, made) << log;
    EXPECT_TRUE(Spools().empty());
}

TEST_F(LogSpoolTest, OnlySpoolsOfThisProgramAreTakenAndAnythingElseIsLeftAloneWithAReason)
{
    CTempFolder elsewhere;
    const std::filesystem::path secret = elsewhere.Write("secret", "root-only secret\n");
    std::filesystem::permissions(secret, std::filesystem::perms::owner_read);
    // A proper header and a proper log line, so a file made from it can be refused only for the
    // one thing its case gets wrong. The words "planted line" would show in the log if it were
    // taken.
    const std::string spoolText = std::string(kSpoolHeader) +
                                  "December 04, 2023  09:05:02 - Vantor Plus Display Update: "
                                  "Version: 7.11\nplanted line\n";
    const auto regular = [](const std::string& text)
    {
        // The text is captured by value because the returned function runs later, when the
        // parameter is gone.
        return [text](const std::filesystem::path& path)
        { std::ofstream(path, std::ios::binary) << text; };
    };
    struct Case
    {
        std::string name; // as spools are named, unless it says otherwise
        std::function<void(const std::filesystem::path&)> make;
        std::string why; // empty: removed without a word
        bool asRoot = false;
    };
    const auto named = [](int n, const char* suffix)
    {
        // The numbers are padded with zeros to 20, 10 and 10 digits. With ".spool" a name is 62
        // characters plus the terminator, so it fits in 80.
        char name[80];
        std::snprintf(name, sizeof name, ".TQUpdate.log.%020d.%010d.%010d%s", n, 1, 0, suffix);
        return std::string(name);
    };
    // Two of these would do harm if recovery simply opened them: /dev/zero has no end to read to,
    // and opening a pipe for reading blocks while nobody writes to it.
    const Case cases[] = {
        {named(1, ".spool"),
         [&](const auto& path) { std::filesystem::create_symlink(secret, path); },
         "it is a symbolic link"},
        {named(2, ".spool"),
         [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "it is a symbolic link"},
        {named(3, ".spool"), [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "it is not a regular file"},
        {named(4, ".spool"), [](const auto& path) { std::filesystem::create_directory(path); },
         "it is not a regular file"},
        {named(5, ".spool"),
         [&](const auto& path)
         {
             regular(spoolText)(elsewhere.Path() / "kept");
             std::filesystem::create_hard_link(elsewhere.Path() / "kept", path);
         },
         "it has another name (a hard link)"},
        {named(6, ".spool"),
         [&](const auto& path)
         {
             regular(spoolText)(path);
             // Grows the file to 600 MiB behind a valid header, so its size alone can refuse it.
             // The added part is a hole where the file system supports them, and takes no disk
             // space.
             std::filesystem::resize_file(path, 600u << 20);
         },
         "it is larger than 64 KiB, more than one attempt's lines"},
        {named(7, ".spool"), regular("a file of some other program\n"),
         "it does not start with the first line of a spool"},
        {named(8, ".spool"),
         [&](const auto& path)
         {
             regular(spoolText)(path);
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         },
         "it belongs to another user", true},
        {".TQUpdate.log.1700000000.1234.0.spool", regular(spoolText),
         "it is not named as this program names its spools"},
        {named(9, ".new"), regular(spoolText),
         "it holds more than the first line of a spool being made"},
        {named(10, ".new"), regular(std::string(kSpoolHeader.substr(0, 10))), ""},
    };
    std::vector<std::string> expectedNotes;
    for (const Case& c : cases)
    {
        // Giving a file to another user needs root. Skipping before make also leaves out the
        // expected note, so the comparisons below hold with or without root.
        if (c.asRoot && ::geteuid() != 0)
        {
            continue;
        }
        c.make(m_folder.Path() / c.name);
        if (!c.why.empty())
        {
            expectedNotes.push_back("left " + (m_folder.Path() / c.name).string() +
                                    " alone: " + c.why);
        }
    }
    KilledAttempt({"the one genuine spool"});
    const std::vector<std::string> before = Spools();

    SpoolRecovery recovery = Recover();
    EXPECT_EQ(recovery.appended, 1u);
    // Notes are compared as a set, since the order in which recovery meets the files is not what
    // this test is about.
    std::sort(recovery.notes.begin(), recovery.notes.end());
    std::sort(expectedNotes.begin(), expectedNotes.end());
    EXPECT_EQ(recovery.notes, expectedNotes);

    // What was refused is still there as it was; the genuine spool and the empty spool being
    // made are gone.
    std::vector<std::string> after = Spools();
    std::sort(after.begin(), after.end());
    std::vector<std::string> refused;
    for (const std::string& note : expectedNotes)
    {
        // Takes the file name back out of a note: from ".TQUpdate" up to the next space, which is
        // the one before "alone:".
        const std::size_t start = note.find(".TQUpdate");
        refused.push_back(note.substr(start, note.find(' ', start) - start));
    }
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(after, refused);
    // The two that went are the genuine spool, which was appended, and the cut-off ".new" file,
    // which was removed without a note.
    EXPECT_EQ(before.size(), after.size() + 2);
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder.Path() / cases[0].name));
    EXPECT_TRUE(std::filesystem::is_fifo(m_folder.Path() / cases[2].name));
    EXPECT_EQ(ReadText(secret), "root-only secret\n");

    const std::string log = Log();
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("planted"), std::string::npos);
    // A zero byte in the log would mean that the link to /dev/zero had been followed or the hole
    // of the 600 MiB file copied.
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_NE(log.find("the one genuine spool"), std::string::npos) << log;
}

TEST_F(LogSpoolTest, ASpoolOfExactlyTheLimitIsWrittenAndRecoveredAndOneByteMoreIsNot)
{
    for (const std::size_t extra : {std::size_t{0}, std::size_t{1}})
    {
        // A new folder for each round, so the log and spool of the first cannot be mistaken for
        // those of the second.
        CTempFolder folder;
        const std::string last = extra == 0 ? "the last line" : "one byte too many";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            CLogSpool spool(kTitle, FixedLogTime, [&folder] { return folder.Path(); });
            spool.OpenLog();
            std::filesystem::path path;
            // The spool was just opened and nothing has been logged, so it is the one entry in the
            // folder and the loop ends with its path.
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            {
                path = entry.path();
            }
            spool.WriteLog("a");
            // Measuring by file size relies on each WriteLog having reached the file when it
            // returns.
            const std::size_t one = std::filesystem::file_size(path);
            spool.WriteLog("b");
            // line - 1 is what a line costs beyond its text. With a limit of 65536, one = 150,
            // line = 32 and a last text of 13 bytes, the filler is 65536 - 182 - 62 - 13 = 65279
            // bytes. The file then holds 182 + 31 + 65279 = 65492 bytes, and the last line adds 31
            // + 13 to reach 65536.
            const std::size_t line = std::filesystem::file_size(path) - one; // a 1-byte text's
            // A line that fills the spool to the limit, then the last one.
            spool.WriteLog(
                std::string(kMaxSpoolBytes - (one + line) - 2 * (line - 1) - last.size(), 'c'));
            spool.WriteLog(last);
            const bool full = std::filesystem::file_size(path) == kMaxSpoolBytes;
            if (extra == 1)
            {
                std::ofstream(path, std::ios::app) << "x"; // as a kill could leave it: refused
            }
            ::_exit(full && spool.Problem().empty() ? 9 : 8);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The child leaves through _exit, so no destructor runs and the spool stays behind as
        // after a kill. Status 9 means the file was exactly at the limit and the spool reported no
        // problem; 8 means one of the two failed.
        EXPECT_EQ(WEXITSTATUS(status), 9) << "the spool did not take lines up to its limit";
        const SpoolRecovery recovery = RecoverLogSpools(folder.Path(), FixedLogTime);
        const std::string log = ReadText(folder.Path() / CUpdateLog::kFileName);
        if (extra == 0)
        {
            EXPECT_EQ(recovery.appended, 1u);
            EXPECT_TRUE(recovery.notes.empty());
            EXPECT_NE(log.find(last + "\n"), std::string::npos) << log;
        }
        else
        {
            EXPECT_EQ(recovery.appended, 0u);
            ASSERT_EQ(recovery.notes.size(), 1u);
            EXPECT_NE(recovery.notes[0].find("larger than 64 KiB"), std::string::npos)
                << recovery.notes[0];
            EXPECT_EQ(log.find(last), std::string::npos) << log;
        }
    }
}

TEST_F(LogSpoolTest, WhileAnotherProgramHoldsTheLogEverySpoolWaitsForALaterStart)
{
    for (int i = 0; i < 3; ++i)
    {
        KilledAttempt({"killed " + std::to_string(i)});
    }
    const std::filesystem::path logPath = m_folder.Path() / CUpdateLog::kFileName;
    {
        // flock locks belong to the open file, not to the process, so this descriptor keeps out
        // another open of the log even from the same process. The inner scope ends the hold before
        // the last recovery.
        const CUniqueFd holder(::open(logPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(holder.IsValid());
        ASSERT_EQ(::flock(holder.Get(), LOCK_EX | LOCK_NB), 0);

        const SpoolRecovery recovery = Recover(std::chrono::milliseconds(100));
        EXPECT_EQ(recovery.appended, 0u);
        ASSERT_EQ(recovery.notes.size(), 1u) << "one line for the whole recovery";
        EXPECT_EQ(recovery.notes[0],
                  "the spools of earlier attempts in " + m_folder.Path().string() +
                      " wait for a later start: another program holds " + logPath.string());
        EXPECT_EQ(Spools().size(), 3u);
    }
    // The refused recovery must have left all three spools whole, so that this one can still
    // append them.
    EXPECT_EQ(Recover().appended, 3u);
    EXPECT_TRUE(Spools().empty());
}

TEST_F(LogSpoolTest, AnAttemptWhoseSpoolCannotBeMadeSaysWhy)
{
    CLogSpool spool(kTitle, FixedLogTime, [this] { return m_folder.Path() / "missing"; });
    spool.OpenLog();
    EXPECT_FALSE(spool.IsOpen());
    spool.CloseLog();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the path. It also shows that CloseLog after a failed open keeps the
    // reason.
    EXPECT_EQ(spool.Problem().rfind("cannot make " + (m_folder.Path() / "missing").string(), 0), 0u)
        << spool.Problem();
    EXPECT_NE(spool.Problem().find("No such file or directory"), std::string::npos);
}

TEST_F(LogSpoolTest, WithoutAFolderNothingIsWritten)
{
    // An empty path means there is no folder. Writing and closing must still be harmless, and
    // recovery given an empty path must append nothing.
    CLogSpool spool(kTitle, FixedLogTime, [] { return std::filesystem::path(); });
    spool.OpenLog();
    EXPECT_FALSE(spool.IsOpen());
    spool.WriteLog("lost on purpose");
    spool.CloseLog();
    EXPECT_EQ(spool.Problem(), CUpdateLog::kNoFolderProblem);
    EXPECT_EQ(RecoverLogSpools({}).appended, 0u);
}

} // namespace
