// lumo-update --capture-samples and --find-file against display-unit-sim, both run as
// processes, as a service technician runs them.
#include "LumoUpdateRun.h"
#include "SimProcess.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr uintmax_t kSampleBytes = 100;
const char* const kSampleFiles[] = {"SamplesChan0.bin", "SamplesChan1.bin", "Cam.bin"};

// A test folder with display-unit-sim serving one unit with five file entries and samples of
// kSampleBytes bytes.
class DiagnosticCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(m_Folder / "units");
        std::filesystem::permissions(m_Folder / "units", std::filesystem::perms::owner_all);
        ASSERT_TRUE(
            m_Sim.Start(DISPLAY_UNIT_SIM, {"--dir", (m_Folder / "units").string(), "--files", "5",
                                           "--sample-bytes", std::to_string(kSampleBytes)}));
        ASSERT_EQ(m_Sim.FirstLine().rfind("ready:", 0), 0U) << m_Sim.Errors();
    }

    void TearDown() override { m_Sim.Stop(SIGTERM); }

    std::filesystem::path Samples(const char* name) const { return m_Folder / "Samples" / name; }

    CTestFolder m_Folder;
    CSimProcess m_Sim;
};

TEST_F(DiagnosticCommands, FindFileShowsTheEntryOrSaysThereIsNone)
{
    const struct
    {
        std::string options;
        int status;
        std::string says;
    } cases[] = {
        {"--find-file 3", 0, "File entry 3 (0x00000003): 03 00 00 00 00 30 00 00 00 00 30 80"},
        {"--find-file 0x5", 0, "File entry 5 (0x00000005): 05 00 00 00"},
        {"--find-file 6", 3, "The unit has no file entry 6 (0x00000006)."},
        {"--find-file 3 --device sim:/nowhere/unit9", 1, "no display unit could be opened"},
        {"--find-file 0x1G", 64, "--find-file: '0x1G' is not an identifier"},
    };
    for (const auto& c : cases)
    {
        const CommandResult run = LumoUpdate(m_Folder, c.options);
        EXPECT_EQ(run.status, c.status) << c.options << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.options << "\n" << run.output;
    }
}

// Standard input's end counts as the key, so a capture without a terminal runs one cycle.
TEST_F(DiagnosticCommands, CaptureFillsTheThreeFilesAndKeepsEarlierSamplesUnlessAsked)
{
    CommandResult run = LumoUpdate(m_Folder, "--capture-samples");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("The samples are in " + (m_Folder / "Samples").string()),
              std::string::npos)
        << run.output;
    for (const char* name : kSampleFiles)
    {
        EXPECT_EQ(std::filesystem::file_size(Samples(name)), kSampleBytes) << name;
        EXPECT_NE(run.output.find(std::string(name)), std::string::npos) << run.output;
    }

    // A second capture would empty them: refused, and nothing is touched.
    run = LumoUpdate(m_Folder, "--capture-samples");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("give --overwrite"), std::string::npos) << run.output;
    EXPECT_EQ(std::filesystem::file_size(Samples("Cam.bin")), kSampleBytes);

    run = LumoUpdate(m_Folder, "--capture-samples --overwrite");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(std::filesystem::file_size(Samples("Cam.bin")), kSampleBytes);
}

// SIGTERM (what a logout or systemctl sends) ends a capture that a terminal would keep going,
// after a whole cycle: the three files hold the same number of whole replies.
TEST_F(DiagnosticCommands, ASignalEndsTheCaptureWithTheFilesWhole)
{
    // Standard input is a FIFO opened for reading and writing: it never ends and never gives a
    // byte, as a terminal nobody types on.
    const std::string fifo = (m_Folder / "input").string();
    std::string command =
        "mkfifo '" + fifo + "' && timeout --foreground --preserve-status -s TERM 1 env";
    for (const std::string& setting : LumoUpdateEnvironment(m_Folder))
    {
        command += " " + setting;
    }
    const CommandResult run =
        RunCommand(command + " " LUMO_UPDATE " --capture-samples <>'" + fifo + "' 2>&1");
    EXPECT_NE(run.output.find("Stopped."), std::string::npos) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    const uintmax_t first = std::filesystem::file_size(Samples(kSampleFiles[0]));
    EXPECT_GT(first, kSampleBytes);
    EXPECT_EQ(first % kSampleBytes, 0U);
    for (const char* name : kSampleFiles)
    {
        EXPECT_EQ(std::filesystem::file_size(Samples(name)), first) << name;
    }
}

} // namespace
