// Attempts logging at the same time through spools: each attempt's lines reach the log as one
// block when it ends, in the update log's own format, and a spool left by a killed process is
// appended at the next start.
#include "LogSpool.h"
#include "LogTestTime.h"
#include "TempFolder.h"
#include "UpdateLog.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{

const char kTitle[] = "Vantor Plus Display Update";

// Gives the same time at each reading. A block from a spool and one from Expected can then be
// compared as plain text, however often either of them reads the clock.
std::tm FixedLogTime()
{
    return LogTestTime();
}

class LogSpoolTest : public testing::Test
{
protected:
    // The folder function keeps a pointer to the fixture, so a spool must be gone before the
    // fixture is. Spools held in a test's local variables are.
    std::unique_ptr<CLogSpool> MakeSpool()
    {
        return std::make_unique<CLogSpool>(kTitle, FixedLogTime,
                                           [this] { return m_folder.Path(); });
    }
    // ReadText gives empty text for a missing file, so "" here also stands for a log that has not
    // been created yet.
    std::string Log() const { return ReadText(m_folder.Path() / CUpdateLog::kFileName); }
    // The spool files in the folder.
    std::vector<std::string> Spools() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        {
            // Whatever is not the log counts as a spool, so these tests must put no other files
            // into m_folder. The folder is listed in no particular order, which is why the tests
            // look only at how many names there are.
            if (entry.path().filename().string() != CUpdateLog::kFileName)
            {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // What CUpdateLog writes for the same calls: the block a spool must produce.
    std::string Expected(const std::vector<std::string>& texts, bool ended)
    {
        // A folder of its own keeps this comparison log apart from the one under test. It is
        // declared before the log, whose folder function refers to it, and so outlives it.
        CTempFolder other;
        CUpdateLog log(kTitle, FixedLogTime, [&other] { return other.Path(); });
        log.OpenLog();
        for (const std::string& text : texts)
        {
            log.WriteLog(text);
        }
        // CloseLog adds the end line; without it the block looks like that of an attempt which was
        // destroyed or killed.
        if (ended)
        {
            log.CloseLog();
        }
        // Read while the log object still exists, so the text holds just what the calls above have
        // put on disk.
        return ReadText(other.Path() / CUpdateLog::kFileName);
    }

    CTempFolder m_folder;
};

// The second attempt starts later but ends first, and its block comes first in the log: the order
// of ending decides, not the order of opening or writing.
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
    // Both ways of ending, CloseLog and destruction, must remove the spool once its lines are in
    // the log.
    EXPECT_TRUE(Spools().empty());
}

TEST_F(LogSpoolTest, AKilledAttemptsLinesAreAppendedAtTheNextStartAndLiveOnesAreLeftAlone)
{
    auto live = MakeSpool();
    live->OpenLog();
    live->WriteLog("still running");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. A normal return would run the destructors, and its copy
    // of m_folder would delete the folder the parent is still using; it would also go on with the
    // remaining tests.
    if (child == 0)
    {
        // Dies part-way, as a kill leaves it: no destructor, no end line, spool left behind.
        CLogSpool killed(kTitle, FixedLogTime, [this] { return m_folder.Path(); });
        killed.OpenLog();
        killed.WriteLog("USB found Vantor Plus Display(2), App. Ver. 7.11 ");
        killed.WriteLog("Sending Splash Screen Bitmap to Vantor Plus Display...");
        ::_exit(0);
    }
    int status = 0;
    // Waits until the child is really gone, as recovery may take only the spools of processes that
    // have ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // One spool belongs to the live attempt and one to the dead child, and neither has reached the
    // log so far.
    EXPECT_EQ(Spools().size(), 2u);
    EXPECT_EQ(Log(), "");

    // The result is the number of spools appended: 1 for the child's, with the live one not
    // counted.
    EXPECT_EQ(RecoverLogSpools(m_folder.Path()), 1u);
    EXPECT_EQ(Log(), Expected({"USB found Vantor Plus Display(2), App. Ver. 7.11 ",
                               "Sending Splash Screen Bitmap to Vantor Plus Display..."},
                              false));
    EXPECT_EQ(Spools().size(), 1u) << "the running attempt keeps its spool";
    EXPECT_EQ(RecoverLogSpools(m_folder.Path()), 0u) << "nothing is appended twice";

    live->CloseLog();
    EXPECT_TRUE(Spools().empty());
    // Searched for and not compared whole, because the log already begins with the recovered
    // block.
    EXPECT_NE(Log().find("still running\n"), std::string::npos);
}

// An empty path stands for no folder. Opening then fails quietly, later calls do nothing, and
// recovery finds 0 spools.
TEST_F(LogSpoolTest, WithoutAFolderNothingIsWritten)
{
    CLogSpool spool(kTitle, FixedLogTime, [] { return std::filesystem::path(); });
    spool.OpenLog();
    EXPECT_FALSE(spool.IsOpen());
    spool.WriteLog("lost on purpose");
    spool.CloseLog();
    EXPECT_EQ(RecoverLogSpools({}), 0u);
}

} // namespace
