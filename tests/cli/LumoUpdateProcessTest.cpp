// lumo-update run as a person runs it, against display-unit-sim started with the identity or
// fault that each outcome needs: its exit status, what it prints and what the log holds.
#include "LumoUpdateRun.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Outcome
{
    const char* name;
    std::vector<std::string> simOptions; // empty name list: no unit at all
    std::string updateOptions;
    int status;
    std::vector<std::string> says; // in the output, in this order
    std::string logs;              // a line the log must hold
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << o.name;
}

class ThroughTheConsole : public ::testing::TestWithParam<Outcome>
{
};

TEST_P(ThroughTheConsole, EndsWithItsTextsAndResultCode)
{
    const Outcome& o = GetParam();
    CTestFolder folder;
    std::filesystem::create_directory(folder / "units");
    std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);

    CSimProcess sim;
    const bool withUnit = o.simOptions.empty() || o.simOptions[0] != "none";
    if (withUnit)
    {
        std::vector<std::string> args = {"--dir", (folder / "units").string()};
        args.insert(args.end(), o.simOptions.begin(), o.simOptions.end());
        ASSERT_TRUE(sim.Start(DISPLAY_UNIT_SIM, args));
        ASSERT_EQ(sim.FirstLine().rfind("ready:", 0), 0U) << sim.Errors();
    }

    const CommandResult run = LumoUpdate(folder, o.updateOptions);
    EXPECT_EQ(run.status, o.status) << run.output;
    std::size_t at = 0;
    for (const std::string& text : o.says)
    {
        const std::size_t found = run.output.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n"
                                            << run.output;
        at = found + text.size();
    }
    const std::string log = ReadFileText(folder / "TQUpdate.log");
    EXPECT_NE(log.find(o.logs), std::string::npos) << log;
    if (withUnit)
    {
        sim.Stop(SIGTERM);
    }
}

const char kNoConnection[] = "Error: Unable to open a connection with your machine.\nPlease make "
                             "sure the machine is turned On and the USB cable is firmly connected";
const char kSuccess[] = "Vantor Plus Display Update: Successfully updated the Vantor Plus "
                        "Display.\n           Click OK to Exit.";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ThroughTheConsole,
    ::testing::Values(
        Outcome{"no_unit",
                {"none"},
                "",
                1,
                {kNoConnection, "Cause: no display unit found"},
                "no display unit found"},
        Outcome{"identify_unanswered",
                {"--no-reply", "cmd:2"},
                "",
                2,
                {"Error: Unable to communicate with your machine.  Error Code -1"},
                "USB found Not Real(0), App. Ver. 0.00 \n"},
        Outcome{"type_1",
                {"--type", "1"},
                "",
                5,
                {"Error: Improper Machine Type.  This update is not for Vantor Plus!"},
                "USB found Vantor Plus(1), App. Ver. 7.11 \n"},
        Outcome{"type_16",
                {"--type", "16"},
                "",
                5,
                {"Error: Improper Machine Type.  This update is not for Unknown Machine!"},
                "USB found Unknown Machine(16), App. Ver. 7.11 \n"},
        Outcome{"too_old",
                {"--version", "0x00FF0000"},
                "",
                5,
                {"Error:   Your Vantor Plus Display must be running at least\nversion 1.00 "
                 "software to be updated!"},
                "App. Ver. 0.00 \n"},
        Outcome{"downgrade_without_terminal_is_no",
                {"--version", "0x08000000"},
                "",
                5,
                {"Warning: You are about to install 7.11 version on a Machine that is running "
                 "8.00 version.\n              Are you sure you want to do this?",
                 "Answered No"},
                " - Exiting\n"},
        Outcome{"downgrade_with_yes",
                {"--version", "0x08000000"},
                "--yes",
                0,
                {"Answered Yes", "Sending Splash Screen Bitmap to Vantor Plus Display...",
                 "Sending software version 7.11 to Vantor Plus Display...", kSuccess},
                "Successfully updated the Vantor Plus Display.\n"},
        Outcome{"boot_code",
                {"--boot"},
                "",
                0,
                {"Sending Splash Screen Bitmap to Vantor Plus Display...", kSuccess},
                "USB found Vantor Plus Display(2), Boot Ver. 7.11 \n"},
        Outcome{"third_chunk_fails",
                {"--write-zero", "5"},
                "",
                3,
                {"Sending Splash Screen Bitmap to Vantor Plus Display...",
                 "Vantor Plus Display Update: Written 1984 bytes so far, but failed trying to "
                 "write the next 992 chunk"},
                "Written 1984 bytes so far, but failed trying to write the next 992 chunk\n"},
        Outcome{"verify_passes",
                {},
                "--verify",
                0,
                {"Sending software version 7.11 to Vantor Plus Display...", kSuccess},
                "Successfully updated the Vantor Plus Display.\n"},
        Outcome{"verify_catches_a_changed_byte",
                {"--corrupt", "5"},
                "--verify",
                4,
                {"Sending Splash Screen Bitmap to Vantor Plus Display...",
                 "Vantor Plus Display Update: Read back, the splash screen differs at 0x800009B0: "
                 "written 0x"},
                "Read back, the splash screen differs at 0x800009B0: written 0x"},
        Outcome{"unit_vanishes",
                {"--vanish-at", "6"},
                "",
                3,
                {"failed trying to write the next"},
                " - Exiting\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
