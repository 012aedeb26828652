// lumo-update run as a person runs it, against display-unit-sim started with the identity or
// fault that each outcome needs: its exit status, what it prints and what the log holds.
#include "LumoUpdateRun.h"
#include "SeqPacketSocket.h"
#include "SimProcess.h"
#include "SimTransport.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

std::vector<std::string> Environment(const CTestFolder& folder)
{
    return LumoUpdateEnvironment(folder);
}

std::string EnvCommand(const CTestFolder& folder, const std::string& program)
{
    std::string command = "env";
    for (const std::string& setting : Environment(folder))
    {
        command += " " + setting;
    }
    return command + " " + program;
}

// A private folder with a units folder in it, and display-unit-sim serving one unit there.
class CSimUnit
{
public:
    explicit CSimUnit(const std::vector<std::string>& options)
    {
        std::filesystem::create_directory(folder / "units");
        std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);
        std::vector<std::string> args = {"--dir", (folder / "units").string()};
        args.insert(args.end(), options.begin(), options.end());
        started = sim.Start(DISPLAY_UNIT_SIM, args) && sim.FirstLine().rfind("ready:", 0) == 0;
    }
    ~CSimUnit() { sim.Stop(SIGTERM); }

    CTestFolder folder;
    CSimProcess sim;
    bool started = false;
};

// Each of texts in output, in this order.
void ExpectInOrder(const std::string& output, const std::vector<std::string>& texts)
{
    std::size_t at = 0;
    for (const std::string& text : texts)
    {
        const std::size_t found = output.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n"
                                            << output;
        at = found + text.size();
    }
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
    ExpectInOrder(run.output, o.says);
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
        Outcome{"every_write_half_stored",
                {"--write-short", "cmd:5"},
                "",
                3,
                {"Sending Splash Screen Bitmap to Vantor Plus Display...",
                 "Vantor Plus Display Update: Written 768255 bytes so far, but failed trying to "
                 "write the next 1 chunk",
                 "What to do: the unit holds an incomplete update"},
                "Written 768255 bytes so far, but failed trying to write the next 1 chunk\n"},
        Outcome{"pre_write_refused",
                {"--write-zero", "2"},
                "",
                0,
                {"Note: the unit did not take the 8-byte write to 0xFFFFFFFF before the splash "
                 "screen (it confirmed 0 bytes)",
                 kSuccess},
                "Successfully updated the Vantor Plus Display.\n"},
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

TEST(ThroughTheConsole, AUnitHeldByAnotherProgramIsBusyNotMissing)
{
    CTestFolder folder;
    const auto units = folder / "units";
    std::filesystem::create_directory(units);
    std::filesystem::permissions(units, std::filesystem::perms::owner_all);
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(DISPLAY_UNIT_SIM, {"--dir", units.string()}));
    ASSERT_EQ(sim.FirstLine().rfind("ready:", 0), 0U) << sim.Errors();

    SimTransportOptions options;
    options.folder = units;
    auto other = CreateSimTransportEnumerator(options);
    uint32_t error = 0;
    std::string reason;
    auto held = other->OpenPath("sim:" + (units / "unit0").string(), error, reason);
    ASSERT_NE(held, nullptr) << reason;

    const CommandResult busy = LumoUpdate(folder, "");
    EXPECT_EQ(busy.status, 1) << busy.output;
    EXPECT_NE(busy.output.find("is in use by another program"), std::string::npos) << busy.output;
    EXPECT_EQ(busy.output.find("no display unit found"), std::string::npos) << busy.output;
    EXPECT_EQ(busy.output.find("Successfully updated"), std::string::npos) << busy.output;

    held.reset(); // the other program lets go: the unit is free again
    const CommandResult after = LumoUpdate(folder, "");
    EXPECT_EQ(after.status, 0) << after.output;
    sim.Stop(SIGTERM);
}

// Connections opened to the unit and left idle, far more than a unit keeps, never make the
// updater report that no unit is present.
TEST(ThroughTheConsole, IdleConnectionsNeverLockTheUpdaterOut)
{
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    const std::string socket = (unit.folder / "units" / "unit0").string();
    std::vector<CUniqueFd> idle;
    while (idle.size() < 300)
    {
        int error = 0;
        CUniqueFd connection = seqpacket::Connect(socket, error);
        if (connection.IsValid())
        {
            idle.push_back(std::move(connection));
        }
        else
        {
            ASSERT_EQ(error, EAGAIN) << std::strerror(error);
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // not yet accepted
        }
    }
    const CommandResult run = LumoUpdate(unit.folder, "");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("no display unit found"), std::string::npos) << run.output;
}

// lumo-update started as a process and its output read up to the splash step. The unit leaves
// the pre-write unanswered, so the update waits there for its bound: time for the signals.
class Interrupted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(unit.started) << unit.sim.Errors();
        std::vector<std::string> args = Environment(unit.folder);
        args.push_back(LUMO_UPDATE);
        ASSERT_TRUE(update.Start("/usr/bin/env", args));
        for (;;)
        {
            const std::string line = update.NextLine();
            ASSERT_FALSE(line.empty()) << "ended before the splash: " << update.Errors();
            if (line == "Sending Splash Screen Bitmap to Vantor Plus Display...")
            {
                return;
            }
        }
    }

    CSimUnit unit{{"--no-reply", "2"}};
    CSimProcess update;
};

TEST_F(Interrupted, StopsAfterTheExchangeInFlightRecordsItAndReleasesTheUnit)
{
    update.Signal(SIGINT);
    EXPECT_EQ(update.Wait(), 6) << update.Errors();
    ExpectInOrder(update.Errors(),
                  {"Interrupted: stopping after the exchange in flight",
                   "Error: The update was interrupted before it was complete.\nThe display unit "
                   "must be updated again.\nWhat to do: run lumo-update again and let it finish."});
    const std::string log = ReadFileText(unit.folder / "TQUpdate.log");
    EXPECT_NE(log.find(" - The update was interrupted before it was complete.\nThe display unit "
                       "must be updated again.\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with(" - Exiting\n")) << log;

    // The unit was released and is whole again after another run.
    const CommandResult again = LumoUpdate(unit.folder, "");
    EXPECT_EQ(again.status, 0) << again.output;
}

TEST_F(Interrupted, ASecondSignalEndsItAtOnce)
{
    // Two different signals, so that the second is not merged into the first.
    update.Signal(SIGINT);
    update.Signal(SIGTERM);
    EXPECT_EQ(update.Wait(), -1);
    EXPECT_TRUE(update.EndedBySignal() == SIGINT || update.EndedBySignal() == SIGTERM)
        << update.EndedBySignal();
}

TEST(ClosedOutput, NeverEndsTheUpdate)
{
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    // The reader is gone before the update has printed its last lines.
    const std::string status = (unit.folder / "status").string();
    std::string command = EnvCommand(unit.folder, LUMO_UPDATE);
    command.insert(0, 1, '(');
    command += " </dev/null 2>/dev/null; echo $? >" + status + ") | true";
    RunCommand(command);
    EXPECT_EQ(ReadFileText(status), "0\n");
    const std::string log = ReadFileText(unit.folder / "TQUpdate.log");
    EXPECT_NE(log.find("Successfully updated the Vantor Plus Display.\n"), std::string::npos)
        << log;
}

TEST(LogPlace, ALinkIsNotFollowedAndTheConsoleSaysWhy)
{
    CTestFolder folder;
    std::filesystem::create_directory(folder / "units");
    std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);
    std::ofstream(folder / "elsewhere.txt") << "keep\n";
    std::filesystem::create_symlink(folder / "elsewhere.txt", folder / "TQUpdate.log");

    const CommandResult run = LumoUpdate(folder, "");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Log: the attempt is not recorded in full (cannot open " +
                              (folder / "TQUpdate.log").string() + ": it is a symbolic link)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Log: /"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFileText(folder / "elsewhere.txt"), "keep\n");
}

TEST(Trace, GoesOnlyToTheFileADeveloperNames)
{
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    const std::filesystem::path trace = unit.folder / "trace.txt";
    const CommandResult run = RunCommand("env LUMO_TRACE_FILE=" + trace.string() + " " +
                                         EnvCommand(unit.folder, LUMO_UPDATE) + " </dev/null 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFileText(trace).rfind("\n1f00\n3e00\n", 0), 0U);
    EXPECT_EQ(run.output.find("1f00"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nVantor Plus Display Update: Successfully updated"),
              std::string::npos)
        << run.output;
}

} // namespace
