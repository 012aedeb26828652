// The update log: where it goes, what its lines say, appending, locking and silent failure.
#include "UpdateLog.h"
#include "FormatText.h"
#include "LogTestTime.h"
#include "TempFolder.h"
#include "VersionNumbers.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace
{

const char kTitle[] = "Vantor Plus Display Update";

// A clock that starts at December 04, 2023 09:05:02 and moves one second per reading.
class CSteppingClock
{
public:
    std::tm operator()() { return LogTestTime(m_readings++); }

private:
    int m_readings = 0;
};

std::string Version()
{
    return FormatText("%d.%02d", kProductVersionFirst, kProductVersionThird);
}

class UpdateLogTest : public testing::Test
{
protected:
    std::unique_ptr<CUpdateLog> MakeLog()
    {
        return std::make_unique<CUpdateLog>(kTitle, CSteppingClock(),
                                            [this] { return m_folder.Path(); });
    }
    std::string Contents() const { return ReadText(File()); }
    std::filesystem::path File() const { return m_folder.Path() / "TQUpdate.log"; }

    CTempFolder m_folder;
};

TEST_F(UpdateLogTest, FirstOpenCreatesTheFileWithItsHeaderLine)
{
    auto log = MakeLog();
    log->OpenLog();
    EXPECT_TRUE(log->IsOpen());
    // Flushed before anything else happens.
    EXPECT_EQ(Contents(), "December 04, 2023  09:05:02 - Vantor Plus Display Update: Version: " +
                              Version() + "\n");
}

TEST_F(UpdateLogTest, AttemptsAppendAfterWhatIsThereAndEachLineTakesTheTimeAnew)
{
    m_folder.Write("TQUpdate.log", "an earlier line\n");
    auto log = MakeLog();
    log->OpenLog();
    log->WriteLog("Connecting to the display unit");
    log->WriteLog("Display unit not found!");
    log->CloseLog();
    EXPECT_FALSE(log->IsOpen());
    log->OpenLog();
    log->WriteLog("Successfully updated the Vantor Plus.");

    const std::string header = " - Vantor Plus Display Update: Version: " + Version() + "\n";
    EXPECT_EQ(Contents(),
              "an earlier line\n"
              "December 04, 2023  09:05:02" +
                  header +
                  "December 04, 2023  09:05:03 - Connecting to the display unit\n"
                  "December 04, 2023  09:05:04 - Display unit not found!\n"
                  "December 04, 2023  09:05:05 - Exiting\n"
                  "December 04, 2023  09:05:06" +
                  header + "December 04, 2023  09:05:07 - Successfully updated the Vantor Plus.\n");

    // A successful attempt ends without an end line: the log just goes with its owner.
    const std::string before = Contents();
    log.reset();
    EXPECT_EQ(Contents(), before);
}

TEST_F(UpdateLogTest, TextsAreWrittenUnchangedWhateverTheyHold)
{
    auto log = MakeLog();
    log->OpenLog();
    const std::string longText(2000, 'x');
    log->WriteLog("first line\nsecond line");
    log->WriteLog("100% done, %s %d %n");
    log->WriteLog(longText);
    log->WriteLog("");
    log->CloseLog();

    const std::string contents = Contents();
    EXPECT_NE(contents.find("09:05:03 - first line\nsecond line\n"), std::string::npos);
    EXPECT_NE(contents.find("09:05:04 - 100% done, %s %d %n\n"), std::string::npos);
    EXPECT_NE(contents.find("09:05:05 - " + longText + "\n"), std::string::npos);
    EXPECT_NE(contents.find("09:05:06 - \n"), std::string::npos);
    EXPECT_EQ(contents.find('\r'), std::string::npos);
}

TEST_F(UpdateLogTest, ASecondInstanceGetsNoLogWhileTheFirstHoldsIt)
{
    auto first = MakeLog();
    auto second = MakeLog();
    first->OpenLog();
    second->OpenLog();
    EXPECT_FALSE(second->IsOpen());
    second->WriteLog("from the second");
    second->CloseLog();
    first->WriteLog("from the first");
    EXPECT_EQ(Contents().find("second"), std::string::npos);
    EXPECT_NE(Contents().find("from the first"), std::string::npos);

    // The lock goes with the first log's close, and with its destruction.
    first->CloseLog();
    second->OpenLog();
    EXPECT_TRUE(second->IsOpen());
    second.reset();
    first->OpenLog();
    EXPECT_TRUE(first->IsOpen());
}

TEST_F(UpdateLogTest, OpeningAndClosingTwiceWriteNothingMore)
{
    auto log = MakeLog();
    log->CloseLog();
    log->WriteLog("never opened");
    EXPECT_FALSE(std::filesystem::exists(File()));

    log->OpenLog();
    log->OpenLog();
    log->CloseLog();
    log->CloseLog();
    const std::string contents = Contents();
    EXPECT_EQ(contents.find("Version:"), contents.rfind("Version:"));
    EXPECT_EQ(contents.find("Exiting"), contents.rfind("Exiting"));
}

TEST_F(UpdateLogTest, APlaceThatCannotHoldTheLogIsSkippedSilently)
{
    std::filesystem::create_directory(m_folder.Path() / "TQUpdate.log");
    const std::filesystem::path pipeFolder = m_folder.Path() / "pipe";
    std::filesystem::create_directory(pipeFolder);
    ASSERT_EQ(::mkfifo((pipeFolder / "TQUpdate.log").c_str(), 0600), 0);
    struct Case
    {
        const char* why;
        std::filesystem::path folder;
    };
    const Case cases[] = {
        {"no folder known", {}},
        {"a folder that does not exist", m_folder.Path() / "missing"},
        {"a folder in the log's place", m_folder.Path()},
        {"a pipe without a reader in the log's place", pipeFolder},
    };
    for (const Case& c : cases)
    {
        CUpdateLog log(kTitle, CSteppingClock(), [&] { return c.folder; });
        log.OpenLog();
        EXPECT_FALSE(log.IsOpen()) << c.why;
        log.WriteLog("lost");
        log.CloseLog();
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "missing"));
}

} // namespace
