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
    // The count goes up after use, so the first reading is 09:05:02. A log takes one reading per
    // line, which lets a test tell from a stamp how many lines came before it.
    std::tm operator()() { return LogTestTime(m_readings++); }

private:
    int m_readings = 0;
};

// Joins the first and third version numbers, the third padded to two digits: 7 and 3 would give
// "7.03".
std::string Version()
{
    return FormatText("%d.%02d", kProductVersionFirst, kProductVersionThird);
}

class UpdateLogTest : public testing::Test
{
protected:
    // Each log gets a clock of its own that starts over at 09:05:02, but all of them write to the
    // same file in m_folder.
    std::unique_ptr<CUpdateLog> MakeLog()
    {
        return std::make_unique<CUpdateLog>(kTitle, CSteppingClock(),
                                            [this] { return m_folder.Path(); });
    }
    // Reads the file from disk even while a log has it open, so it shows only what has already
    // been written out.
    std::string Contents() const { return ReadText(File()); }
    // The name is spelled out here and not taken from CUpdateLog, so a changed file name makes
    // these tests fail.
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
    // Opens the same object again. Its clock runs on, so the second header has 09:05:06, after one
    // header, two lines and the end line at 02 to 05.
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
    // The text must never be used as a format: %s, %d and %n would then read or write through
    // arguments that do not exist.
    log->WriteLog("100% done, %s %d %n");
    log->WriteLog(longText);
    // Even an empty text makes a line, with the stamp and separator and nothing behind them.
    log->WriteLog("");
    log->CloseLog();

    const std::string contents = Contents();
    // Only the first part of a text with a line break gets a stamp. The four calls have the stamps
    // 03 to 06, as the header took 02.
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
    // Writing and closing without the log must do nothing, and above all must not disturb the file
    // or the first log's hold on it.
    second->WriteLog("from the second");
    second->CloseLog();
    first->WriteLog("from the first");
    EXPECT_EQ(Contents().find("second"), std::string::npos);
    EXPECT_NE(Contents().find("from the first"), std::string::npos);

    // The lock goes with the first log's close, and with its destruction.
    first->CloseLog();
    second->OpenLog();
    EXPECT_TRUE(second->IsOpen());
    // Destroyed without CloseLog, so the open after it succeeds only if destruction gives up the
    // lock as well.
    second.reset();
    first->OpenLog();
    EXPECT_TRUE(first->IsOpen());
}

TEST_F(UpdateLogTest, OpeningAndClosingTwiceWriteNothingMore)
{
    auto log = MakeLog();
    // Neither call may create the file, and nor may building the object: only OpenLog does.
    log->CloseLog();
    log->WriteLog("never opened");
    EXPECT_FALSE(std::filesystem::exists(File()));

    log->OpenLog();
    log->OpenLog();
    log->CloseLog();
    log->CloseLog();
    const std::string contents = Contents();
    // The first and last places found are the same, so the second call has added no further line.
    EXPECT_EQ(contents.find("Version:"), contents.rfind("Version:"));
    EXPECT_EQ(contents.find("Exiting"), contents.rfind("Exiting"));
}

TEST_F(UpdateLogTest, APlaceThatCannotHoldTheLogIsSkippedWithItsReason)
{
    // A folder with the log's name, for the case that uses m_folder itself. The other cases have
    // subfolders of their own.
    std::filesystem::create_directory(m_folder.Path() / "TQUpdate.log");
    const std::filesystem::path pipeFolder = m_folder.Path() / "pipe";
    std::filesystem::create_directory(pipeFolder);
    // A plain open for writing waits on a pipe until someone reads from it, so this case also
    // shows that OpenLog comes back.
    ASSERT_EQ(::mkfifo((pipeFolder / "TQUpdate.log").c_str(), 0600), 0);
    // A link to a file that exists and one to a file that does not: neither is written.
    const std::filesystem::path linkFolder = m_folder.Path() / "link";
    const std::filesystem::path danglingFolder = m_folder.Path() / "dangling";
    std::filesystem::create_directory(linkFolder);
    std::filesystem::create_directory(danglingFolder);
    const std::filesystem::path target = m_folder.Write("target", "keep\n");
    std::filesystem::create_symlink(target, linkFolder / "TQUpdate.log");
    // Opening through this link with permission to create would make the file "made", which is
    // checked for at the end.
    std::filesystem::create_symlink(m_folder.Path() / "made", danglingFolder / "TQUpdate.log");
    struct Case
    {
        const char* why;
        std::filesystem::path folder;
        const char* reason;
    };
    // Each reason is only a part of the message, enough to tell the causes apart.
    const Case cases[] = {
        {"no folder known", {}, "no documents folder"},
        {"a folder that does not exist", m_folder.Path() / "missing", "No such file"},
        {"a folder in the log's place", m_folder.Path(), "directory"},
        {"a pipe without a reader in the log's place", pipeFolder, "not a regular file"},
        {"a link to a file in the log's place", linkFolder, "symbolic link"},
        {"a link to no file in the log's place", danglingFolder, "symbolic link"},
    };
    for (const Case& c : cases)
    {
        CUpdateLog log(kTitle, CSteppingClock(), [&] { return c.folder; });
        log.OpenLog();
        EXPECT_FALSE(log.IsOpen()) << c.why;
        EXPECT_NE(log.Problem().find(c.reason), std::string::npos)
            << c.why << ": " << log.Problem();
        // After a failed open these calls must be harmless: the checks after the loop find nothing
        // created and the link's target unchanged.
        log.WriteLog("lost");
        log.CloseLog();
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "missing"));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "made"));
    EXPECT_EQ(ReadText(target), "keep\n");
}

TEST_F(UpdateLogTest, ALineCutShortByAFailedWriteIsEndedBeforeTheNext)
{
    // The disk fills up 10 bytes into the second line, then has room again.
    int calls = 0;
    // Takes the place of the system's write. Call 1 is the header, call 2 takes only 10 bytes of
    // the next line, call 3 is the attempt to write the rest and fails, and from call 4 on all
    // goes through.
    auto writer = [&calls](int fd, const void* data, std::size_t size) -> ssize_t
    {
        switch (++calls)
        {
        case 2:
            return ::write(fd, data, 10);
        case 3:
            errno = ENOSPC;
            return -1;
        default:
            return ::write(fd, data, size);
        }
    };
    CUpdateLog log(
        kTitle, CSteppingClock(), [this] { return m_folder.Path(); }, writer);
    log.OpenLog();
    EXPECT_EQ(log.Problem(), "");
    log.WriteLog("Sending System Font to Vantor Plus Display...");
    log.WriteLog("Sending Classic Orvo Font to Vantor Plus Display...");
    log.CloseLog();
    // The problem is still reported although the later writes succeeded.
    EXPECT_EQ(log.Problem(), "a write to " + File().string() + " failed: No space left on device");

    const std::string header = " - Vantor Plus Display Update: Version: " + Version() + "\n";
    // "December 0" is the 10 bytes that got through. The line break after it comes from the next
    // write, and that line has 09:05:04 because the lost one had already used 09:05:03.
    EXPECT_EQ(Contents(), "December 04, 2023  09:05:02" + header +
                              "December 0\n"
                              "December 04, 2023  09:05:04 - Sending Classic Orvo Font to Vantor "
                              "Plus Display...\n"
                              "December 04, 2023  09:05:05 - Exiting\n");

    // A log that a failed run left inside a line: the next attempt's header starts anew.
    m_folder.Write("TQUpdate.log", "December 04, 2023  09:05:09 - Sen");
    auto next = MakeLog();
    next->OpenLog();
    EXPECT_EQ(Contents(),
              "December 04, 2023  09:05:09 - Sen\nDecember 04, 2023  09:05:02" + header);
    // Ending the broken line left by an earlier run is not a problem of this one, so none is
    // reported.
    EXPECT_EQ(next->Problem(), "");
}

} // namespace
