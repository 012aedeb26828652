// lumo-update run as a person runs it, against display-unit-sim started with the identity or
// fault that each outcome needs: its exit status, what it prints and what the log holds.
#include "LumoUpdateRun.h"
#include "MockLogind.h"
#include "SeqPacketSocket.h"
#include "SimProcess.h"
#include "SimTransport.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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

// One row of the table for ThroughTheConsole: how the simulator is started, how the updater is
// called, and the three things checked afterwards. An empty updateOptions is a plain run; an empty
// simOptions still starts a unit, with the simulator's defaults.
struct Outcome
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> simOptions; // empty name list: no unit at all
    std::string updateOptions;
    int status;
    std::vector<std::string> says; // in the output, in this order
    // Matched as a plain substring of the whole log. A row that ends its text with \n also pins
    // the end of that line.
    std::string logs;              // a line the log must hold
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Outcome. Without it a failing row is printed as raw bytes instead of by its name.
void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << o.name;
}

std::vector<std::string> Environment(const CTestFolder& folder)
{
    return LumoUpdateEnvironment(folder);
}

// Builds one shell command for the tests that need redirections or a pipe: settings A=1 and B=2
// give "env A=1 B=2 program". Nothing is quoted, so a setting with a space in it would be split by
// the shell.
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
    // A constructor cannot use the ASSERT macros, which return from the function they stand in.
    // The result is kept in started instead, and a test asserts that before it relies on the unit.
    explicit CSimUnit(const std::vector<std::string>& options)
    {
        std::filesystem::create_directory(folder / "units");
        // Sets the mode to exactly 0700, whatever the umask left on the new folder.
        std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);
        std::vector<std::string> args = {"--dir", (folder / "units").string()};
        args.insert(args.end(), options.begin(), options.end());
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // line is read only if the process started, and it holds the test back until the simulator
        // says that it serves the unit.
        started = sim.Start(DISPLAY_UNIT_SIM, args) && sim.FirstLine().rfind("ready:", 0) == 0;
    }
    ~CSimUnit() { sim.Stop(SIGTERM); }

    // Declared before sim, so it is built first and destroyed last: the simulator is stopped and
    // gone before its folder goes.
    CTestFolder folder;
    CSimProcess sim;
    bool started = false;
};

// Each of texts in output, in this order.
void ExpectInOrder(const std::string& output, const std::vector<std::string>& texts)
{
    // The search for each text starts where the previous match ended, so matches cannot overlap.
    // In "a b a" the list {"b", "a"} passes, with b at 2 and a at 4, but {"a", "a", "a"} fails on
    // the third. The ASSERT ends only this function: the calling test goes on with its remaining
    // checks.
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

// Runs one row of the table: unit, updater, then status, output and log. The checks after the run
// are EXPECTs, so one failing row shows everything that differs and not only the first difference.
TEST_P(ThroughTheConsole, EndsWithItsTextsAndResultCode)
{
    const Outcome& o = GetParam();
    CTestFolder folder;
    // Made for the row without a unit too, so that the updater there looks into an empty folder
    // and not for a missing one.
    std::filesystem::create_directory(folder / "units");
    std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);

    CSimProcess sim;
    // Only a list that begins with "none" skips the simulator. "none" is a word of this table and
    // is not passed on as an option; an empty list, as in verify_passes, starts an ordinary unit.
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

// The line break is part of the text, so a row that uses this also checks how the message is laid
// out.
const char kNoConnection[] = "Error: Unable to open a connection with your machine.\nPlease make "
                             "sure the machine is turned On and the USB cable is firmly connected";
// Without the dialog's "Click OK to Exit.": a console has no OK button.
const char kSuccess[] = "Vantor Plus Display Update: Successfully updated the Vantor Plus "
                        "Display.\nLog: ";

// The fault options count packets from 1: Identify, the pre-write, then chunks of 992 bytes.
// Packet 5 is thus the third chunk, and a failure there leaves 2 x 992 = 1984 bytes written; the
// byte changed by --corrupt 5 is at offset 0x9B0 = 2480, half way into that chunk. The splash
// screen has 768255 + 1 = 768256 bytes, which is 774 full chunks and one of 448, or 775 in all.
// Changing the chunk size or the bitmap moves these numbers.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ThroughTheConsole,
    ::testing::Values(
        Outcome{
            "no_unit",
            {"none"},
            "",
            1,
            {kNoConnection, "Cause: no display unit found", "What to do: switch the machine on"},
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
                 "Answered No", "Nothing was written: the display unit keeps version 8.00."},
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
                 "written 0x",
                 "Cause: The display unit did not keep the bytes it was sent.",
                 "What to do: run lumo-update --verify again; if a payload differs again"},
                "Read back, the splash screen differs at 0x800009B0: written 0x"},
        Outcome{"unit_vanishes",
                {"--vanish-at", "6"},
                "",
                3,
                {"failed trying to write the next",
                 "Cause: The display unit was disconnected while the splash screen was written.",
                 "What to do: the unit holds an incomplete update; check the USB cable and the "
                 "power"},
                " - Exiting\n"},
        // A unit that stops answering is given up after one exchange's bound, wherever it
        // stops, and is said to have stopped answering: never to hold other bytes.
        Outcome{"silent_at_identification",
                {"--hang-at", "1"},
                "",
                2,
                {"Error: Unable to communicate with your machine.  Error Code -1",
                 "Cause: The display unit stopped answering when it was asked what it is.",
                 "What to do: check the USB cable and the power"},
                "Unable to communicate with your machine.  Error Code -1\n"},
        Outcome{"silent_during_a_write",
                {"--hang-at", "5"},
                "",
                3,
                {"Written 1984 bytes so far, but failed trying to write the next 992 chunk",
                 "Cause: The display unit stopped answering while the splash screen was written.",
                 "What to do: the unit holds an incomplete update; check the USB cable and the "
                 "power"},
                " - Exiting\n"},
        // Packet 778 is the splash screen's first read-back packet, after Identify, the
        // pre-write and its 775 chunks.
        Outcome{"silent_during_the_read_back",
                {"--hang-at", "779"},
                "--verify",
                3,
                {"Read back, the splash screen stops at 0x800003E0: the unit stopped answering, "
                 "so the update is not confirmed",
                 "Cause: The display unit stopped answering while the splash screen was read "
                 "back.",
                 "What to do: the update is not confirmed; check the USB cable and the power"},
                "the unit stopped answering, so the update is not confirmed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST, so it runs as ThroughTheConsole.AUnitHeld..., apart from the table's rows, which
// run under Outcomes/ThroughTheConsole. A test filter has to name both to get all of them.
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
    // This test process plays the other program: the unit counts as in use for as long as held
    // keeps the transport.
    auto held = other->OpenPath("sim:" + (units / "unit0").string(), error, reason);
    ASSERT_NE(held, nullptr) << reason;

    const CommandResult busy = LumoUpdate(folder, "");
    // The same status as for a missing unit, so only the texts tell the two cases apart. That is
    // why the texts of the missing case are checked to be absent.
    EXPECT_EQ(busy.status, 1) << busy.output;
    EXPECT_NE(busy.output.find("is in use by another program"), std::string::npos) << busy.output;
    EXPECT_EQ(busy.output.find("no display unit found"), std::string::npos) << busy.output;
    // What to do follows the cause: the cable and the power are not the trouble.
    ExpectInOrder(busy.output, {"Cause: ", "What to do: close the other program"});
    EXPECT_EQ(busy.output.find("USB cable and"), std::string::npos) << busy.output;
    EXPECT_EQ(busy.output.find("switch the machine on"), std::string::npos) << busy.output;
    EXPECT_EQ(busy.output.find("Successfully updated"), std::string::npos) << busy.output;

    held.reset(); // the other program lets go: the unit is free again
    // The second run shows that the refusal came from the open transport alone: same simulator,
    // same folder, and now it succeeds.
    const CommandResult after = LumoUpdate(folder, "");
    EXPECT_EQ(after.status, 0) << after.output;
    sim.Stop(SIGTERM);
}

// Connections opened to the unit and left idle, far more than a unit keeps, never make the
// updater report that no unit is present.
TEST(ThroughTheConsole, IdleConnectionsNeverLockTheUpdaterOut)
{
    // An empty option list: the unit has no fault, so whatever goes wrong here comes from the
    // connections.
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    const std::string socket = (unit.folder / "units" / "unit0").string();
    // Owns the descriptors until the test ends, so all 300 connections are still open while the
    // updater runs.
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
            // On Linux a non-blocking connect to a local socket gives EAGAIN when the listener's
            // queue is full, which is expected while 300 connections arrive in a burst. Any other
            // error means that the simulator itself is in trouble.
            ASSERT_EQ(error, EAGAIN) << std::strerror(error);
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // not yet accepted
        }
    }
    const CommandResult run = LumoUpdate(unit.folder, "");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("no display unit found"), std::string::npos) << run.output;
}

// A front end stopped by a signal in the middle of the splash step: lumo-update, or the dialog
// (LumoUpdate100 with "&Go!" pressed for it) on the offscreen platform. The unit leaves the
// pre-write unanswered, so the update waits there for its bound: time for the signals.
struct Stop
{
    const char* frontEnd; // "console" or "dialog"
    int signal;
};

// Gives for example "console INT": sigabbrev_np, a glibc extension, returns the signal's name
// without its SIG prefix.
void PrintTo(const Stop& stop, std::ostream* os)
{
    *os << stop.frontEnd << " " << sigabbrev_np(stop.signal);
}

// Builds names such as console_SIGTERM. GoogleTest allows no spaces in them, so PrintTo's form
// would not do here.
std::string StopName(const ::testing::TestParamInfo<Stop>& info)
{
    return std::string(info.param.frontEnd) + "_SIG" + sigabbrev_np(info.param.signal);
}

// Compared with a whole line of the console's output, but searched for as a part of the dialog's
// log, where other text may stand around it.
const char kSplashStep[] = "Sending Splash Screen Bitmap to Vantor Plus Display...";

std::string LogText(const CSimUnit& unit)
{
    // Read afresh on each call, because the updater is another process and may have added to the
    // log since.
    return ReadFileText(unit.folder / "TQUpdate.log");
}

// Waits up to a generous bound for the log to hold text.
bool WaitForLog(const CSimUnit& unit, const std::string& text)
{
    // 1200 waits of 50 ms make about a minute. The log is read once more after the loop, so a text
    // that arrives during the last wait still counts.
    for (int wait = 0; wait < 1200 && LogText(unit).find(text) == std::string::npos; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return LogText(unit).find(text) != std::string::npos;
}

// Starts the front end on unit, with more environment settings, and returns once it has begun
// the splash step.
void StartToSplash(const std::string& frontEnd, const CSimUnit& unit,
                   const std::vector<std::string>& settings, CSimProcess& process)
{
    // The order matters to env: first the assignments, where a later one replaces an earlier one
    // of the same name, then the program. That is how settings can override the usual environment.
    std::vector<std::string> args = Environment(unit.folder);
    args.insert(args.end(), settings.begin(), settings.end());
    if (frontEnd == "console")
    {
        args.push_back(LUMO_UPDATE);
        // env replaces itself with the program it runs, so the process started here becomes the
        // front end itself and a signal sent to it later does not stop at a wrapper.
        ASSERT_TRUE(process.Start("/usr/bin/env", args));
        for (;;)
        {
            const std::string line = process.NextLine();
            // An empty line is taken to mean that the output has ended, which keeps the loop from
            // spinning after an early exit. The ASSERT leaves only this helper; the caller carries
            // on unless it checks for the failure or called from SetUp.
            ASSERT_FALSE(line.empty()) << "ended before the splash: " << process.Errors();
            if (line == kSplashStep)
            {
                return;
            }
        }
    }
    // Qt's offscreen platform draws into memory, so the dialog runs on a machine without a
    // display.
    args.push_back("QT_QPA_PLATFORM=offscreen");
    args.push_back(LUMO_DIALOG_RIG);
    ASSERT_TRUE(process.Start("/usr/bin/env", args));
    // Waiting for this line keeps the log from being polled for a dialog that never came up.
    ASSERT_EQ(process.FirstLine(), "shown") << process.Errors();
    // The dialog prints nothing more; its log says where the attempt is.
    ASSERT_TRUE(WaitForLog(unit, kSplashStep)) << LogText(unit) << process.Errors();
}

// Brings the front end named by the parameter to the middle of the splash step, so that a test
// body starts with an exchange in flight. InterruptedTwice builds on the same state.
class Interrupted : public ::testing::TestWithParam<Stop>
{
protected:
    // Compared as a std::string: == on the bare pointers would compare addresses and not text.
    bool Dialog() const { return std::string(GetParam().frontEnd) == "dialog"; }

    // A fatal failure in here, also one inside StartToSplash, makes GoogleTest skip the test body,
    // so no signal is sent to a front end that never reached the splash.
    void SetUp() override
    {
        ASSERT_TRUE(unit.started) << unit.sim.Errors();
        StartToSplash(GetParam().frontEnd, unit, {}, update);
    }

    std::string Log() const { return LogText(unit); }

    // Packet 2 is the pre-write. Leaving it unanswered holds the update at a known place without
    // failing it: ShutdownLock uses the same option and expects the console to end with 0.
    // Declared before update, so the updater is gone before its unit is stopped.
    CSimUnit unit{{"--no-reply", "2"}};
    CSimProcess update;
};

// One signal lets the exchange finish and the attempt be closed properly. The front ends then
// differ only in how they report it: the dialog ends with 128 + signal, so 130 for SIGINT (2), 143
// for SIGTERM (15) and 129 for SIGHUP (1), while the console has a result code of its own, 6.
TEST_P(Interrupted, StopsAfterTheExchangeInFlightRecordsItAndReleasesTheUnit)
{
    const int signal = GetParam().signal;
    update.Signal(signal);
    if (Dialog())
    {
        // The exit status says which signal ended it, as the shell's would have.
        EXPECT_EQ(update.Wait(), 128 + signal) << update.Errors();
    }
    else
    {
        // The same number that the history records as the result of an interrupted attempt;
        // StoppedAtTheQuestion checks it there.
        EXPECT_EQ(update.Wait(), 6) << update.Errors();
        ExpectInOrder(update.Errors(),
                      {"Interrupted: stopping after the exchange in flight",
                       "Error: The update was interrupted before it was complete.\nThe display "
                       "unit must be updated again.\nWhat to do: run lumo-update again and let it "
                       "finish."});
    }
    const std::string log = Log();
    EXPECT_NE(log.find(" - The update was interrupted before it was complete.\nThe display unit "
                       "must be updated again.\n"),
              std::string::npos)
        << log;
    // Must be the very last line: it shows that the attempt was closed in the log and not cut off,
    // and that nothing was logged after it.
    EXPECT_TRUE(log.ends_with(" - Exiting\n")) << log;

    // The unit was released and is whole again after another run.
    const CommandResult again = LumoUpdate(unit.folder, "");
    // The simulator was not restarted in between, so a connection still held by the first run
    // would show here as a unit in use, with status 1.
    EXPECT_EQ(again.status, 0) << again.output;
}

INSTANTIATE_TEST_SUITE_P(EachStopSignal, Interrupted,
                         ::testing::Values(Stop{"console", SIGINT}, Stop{"console", SIGTERM},
                                           Stop{"console", SIGHUP}, Stop{"dialog", SIGINT},
                                           Stop{"dialog", SIGTERM}, Stop{"dialog", SIGHUP}),
                         StopName);

class InterruptedTwice : public Interrupted
{
};

// The opposite of the single signal: no orderly end is waited for, so a person can always get out
// of an update that is slow to stop.
TEST_P(InterruptedTwice, ASecondSignalEndsItAtOnce)
{
    // Two different signals, so that the second is not merged into the first.
    update.Signal(SIGINT);
    update.Signal(SIGTERM);
    // -1 stands for a process that was ended by a signal and so has no exit status. The orderly
    // ends above give 6 or 128 + signal instead.
    EXPECT_EQ(update.Wait(), -1);
    // Both signals may be pending at once, and the order in which they are then delivered is not
    // fixed, so either may be the one that ends the process.
    EXPECT_TRUE(update.EndedBySignal() == SIGINT || update.EndedBySignal() == SIGTERM)
        << update.EndedBySignal();
}

INSTANTIATE_TEST_SUITE_P(EachFrontEnd, InterruptedTwice,
                         ::testing::Values(Stop{"console", SIGINT}, Stop{"dialog", SIGINT}),
                         StopName);

// A stop signal while the downgrade question waits for its answer: it ends the question and the
// attempt as interrupted (not declined), and the program as the signal would have.
class StoppedAtTheQuestion : public ::testing::TestWithParam<Stop>
{
protected:
    // Runs lumo-update on a terminal of its own (a pseudo-terminal) until it asks, then sends
    // the signal; its exit status, and what it wrote in all in output.
    int RunConsole(int signal, std::string& output)
    {
        // A real terminal is needed because without one the question is answered No by itself, as
        // downgrade_without_terminal_is_no shows. The list is built before the fork, so the child
        // has little left to do before it becomes the updater.
        std::vector<std::string> args = Environment(unit.folder);
        args.push_back(LUMO_UPDATE);
        int master = -1;
        // The child gets the new terminal as its standard input, output and error; the parent
        // reads everything it prints from master.
        const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0)
        {
            // Holds pointers into the strings of args, which must therefore stay alive and
            // unchanged until execv. If execv returns at all it has failed, and _exit then leaves
            // without running the test program's own exit handlers in the child.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("/usr/bin/env"));
            for (std::string& arg : args)
            {
                argv.push_back(arg.data());
            }
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            ::execv("/usr/bin/env", argv.data());
            ::_exit(127);
        }
        // The ASSERT macros work only in functions that return void, so the checks in this one are
        // EXPECTs and it runs on to its clean-up.
        EXPECT_GT(child, 0);
        // The question stays in output, so every later pass of the loop would match it again. The
        // flag keeps it to one signal; a second would end the program at once and hide the orderly
        // stop.
        bool signalled = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd wait{master, POLLIN, 0};
            // Waits at most 100 ms at a time, so the deadline is looked at even when the program
            // prints nothing.
            if (::poll(&wait, 1, 100) > 0)
            {
                char buffer[512];
                const ssize_t got = ::read(master, buffer, sizeof buffer);
                // Linux reports a closed terminal on the master side as an error (EIO) and not as
                // a read of 0 bytes, so both count as the end.
                if (got <= 0)
                {
                    break; // the terminal's other end closed: the program ended
                }
                output.append(buffer, static_cast<std::size_t>(got));
            }
            // Searched in all the output so far and not in the last piece, since the question may
            // arrive split over two reads.
            if (!signalled && output.find("Yes or No? [y/N] ") != std::string::npos)
            {
                ::kill(child, signal);
                signalled = true;
            }
        }
        // Its terminal closed as it ended; it is reaped a moment later.
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so this wait keeps to the same deadline as
        // the loop above.
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Still running at the deadline, or not waitable. The kill followed by a blocking wait
        // leaves neither a running updater nor a zombie for the tests that follow.
        if (ended != child)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "still running a minute after the question\n" << output;
        }
        ::close(master);
        EXPECT_TRUE(signalled) << output;
        // A death by signal becomes a negative number, so it cannot pass for an exit status:
        // SIGTERM gives -15, while the test wants a regular exit with 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // Runs the dialog until its question is up, then sends the signal; its exit status.
    int RunDialog(int signal, std::string& output)
    {
        std::vector<std::string> args = Environment(unit.folder);
        args.insert(args.end(), {"QT_QPA_PLATFORM=offscreen", LUMO_DIALOG_RIG});
        CSimProcess dialog;
        EXPECT_TRUE(dialog.Start("/usr/bin/env", args));
        EXPECT_EQ(dialog.FirstLine(), "shown") << dialog.Errors();
        // The question is in the log before it is on the screen, which is why a short pause
        // follows before the signal.
        EXPECT_TRUE(WaitForLog(unit, "Are you sure you want to do this?")) << LogText(unit);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the box goes up
        dialog.Signal(signal);
        const int status = dialog.Wait();
        // Only used to explain a failure: the dialog's checks rest on its status, the log and the
        // history.
        output = dialog.Errors();
        return status;
    }

    // Version 8.00 is newer than the 7.11 to be installed, which is what brings up the downgrade
    // question.
    CSimUnit unit{{"--version", "0x08000000"}};
};

// Differs from a stop in the middle of the writing: here the console too ends with 128 + signal
// and not with 6. The result 6 appears only in the history record.
TEST_P(StoppedAtTheQuestion, EndsTheAttemptAsInterruptedAndTheProgramAsTheSignalWould)
{
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    const int signal = GetParam().signal;
    std::string output;
    const int status = std::string(GetParam().frontEnd) == "console" ? RunConsole(signal, output)
                                                                     : RunDialog(signal, output);
    EXPECT_EQ(status, 128 + signal) << output;
    const std::string log = LogText(unit);
    EXPECT_NE(log.find(" - The update was interrupted before it was complete.\nThe display unit "
                       "must be updated again.\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with(" - Exiting\n")) << log;
    // The signal came before any answer, so no step that writes may have begun.
    EXPECT_EQ(log.find("Sending Splash"), std::string::npos) << log;

    // Standard error is dropped so that output holds only the JSON.
    const CommandResult history = LumoUpdate(unit.folder, "--history --json", "2>/dev/null");
    std::string record = history.output;
    // Makes the search independent of how the JSON is spaced: "result": 6, becomes "result":6, and
    // the comma keeps a number such as 60 from matching.
    std::erase(record, ' ');
    EXPECT_NE(record.find("\"result\":6,"), std::string::npos) << history.output;
    // An answer of No would have been recorded as declined, so this tells the two ends of the
    // question apart.
    EXPECT_EQ(history.output.find("declined"), std::string::npos) << history.output;
}

INSTANTIATE_TEST_SUITE_P(EachFrontEnd, StoppedAtTheQuestion,
                         ::testing::Values(Stop{"console", SIGTERM}, Stop{"console", SIGINT},
                                           Stop{"dialog", SIGTERM}),
                         StopName);

// The dialog at rest: a signal simply ends it, with a status that says so.
class DialogAtRest : public ::testing::TestWithParam<int>
{
};

TEST_P(DialogAtRest, EndsOnAStopSignal)
{
    CTestFolder folder;
    std::vector<std::string> args = Environment(folder);
    // --rest leaves the dialog as it opens, with no update started, so this test needs no unit and
    // makes no units folder.
    args.insert(args.end(), {"QT_QPA_PLATFORM=offscreen", LUMO_DIALOG_RIG, "--rest"});
    CSimProcess dialog;
    ASSERT_TRUE(dialog.Start("/usr/bin/env", args));
    ASSERT_EQ(dialog.FirstLine(), "shown") << dialog.Errors();
    dialog.Signal(GetParam());
    EXPECT_EQ(dialog.Wait(), 128 + GetParam()) << dialog.Errors();
    // The log belongs to an attempt, and none was made: closing an idle dialog leaves no file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "TQUpdate.log"));
}

INSTANTIATE_TEST_SUITE_P(EachStopSignal, DialogAtRest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string("SIG") + sigabbrev_np(info.param); });

// logind's shutdown lock, on a private bus with a mock logind: held while the unit is written,
// gone as soon as the writes end. The dialog then waits at its success box, still running.
class ShutdownLock : public ::testing::TestWithParam<const char*>
{
};

// The unanswered pre-write gives the time to look at the lock while the update is certainly under
// way. Each front end then shows the release in its own way: the console by ending, the dialog
// while it is still running.
TEST_P(ShutdownLock, HeldWhileTheUnitIsWritten)
{
    const std::string frontEnd = GetParam();
    CMockLogind logind;
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    CSimUnit unit({"--no-reply", "2"});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    CSimProcess update;
    // Points the front end at the private bus in place of the computer's own, so the test neither
    // needs nor touches the real logind.
    StartToSplash(frontEnd, unit, {"DBUS_SYSTEM_BUS_ADDRESS=" + logind.Address()}, update);

    // Read once, without waiting: the lock must already be there when the splash step is
    // announced, not some time after.
    const std::string held = logind.Inhibitors();
    EXPECT_EQ(LockCount(held), 1) << held;
    EXPECT_NE(held.find("\"Vantor Plus Display Update\""), std::string::npos) << held;
    // Searched for with its quotes, so the list must match as a whole: one item more, one less or
    // another order fails.
    EXPECT_NE(held.find("\"shutdown:sleep:idle:handle-power-key:handle-suspend-key:"
                        "handle-hibernate-key:handle-lid-switch\""),
              std::string::npos)
        << held;

    if (frontEnd == "console")
    {
        EXPECT_EQ(update.Wait(), 0) << update.Errors();
        EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
        return;
    }
    ASSERT_TRUE(WaitForLog(unit, "Successfully updated the Vantor Plus Display."))
        << LogText(unit) << update.Errors();
    // Checked before the signal is sent. After it the lock would go with the process, and the test
    // would no longer show that the dialog lets go by itself.
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
    update.Signal(SIGTERM); // at the success box, which nobody answers here
    EXPECT_EQ(update.Wait(), 128 + SIGTERM) << update.Errors();
}

INSTANTIATE_TEST_SUITE_P(EachFrontEnd, ShutdownLock, ::testing::Values("console", "dialog"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

// Does not look for the splash line as StartToSplash does; the appearance of the lock is itself
// the sign that the writing has begun, so it is waited for and not read once.
TEST(ShutdownLock, HeldByAllWhileItsUnitsAreWritten)
{
    CMockLogind logind;
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    CSimUnit unit({"--no-reply", "2"});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    std::vector<std::string> args = Environment(unit.folder);
    args.insert(args.end(), {"DBUS_SYSTEM_BUS_ADDRESS=" + logind.Address(), LUMO_UPDATE, "--all"});
    CSimProcess depot;
    ASSERT_TRUE(depot.Start("/usr/bin/env", args));
    // The unit leaves the pre-write unanswered for a while: the lock shows then.
    EXPECT_EQ(logind.WaitForLockCount(1), 1) << logind.Inhibitors();
    EXPECT_EQ(depot.Wait(), 0) << depot.Errors();
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
}

// The unit refuses a chunk of the splash until the dialog gives up, or is unplugged while the
// splash is written: the failure box then waits (nobody answers it here), and a shutdown must
// not wait with it.
class ShutdownLockBeforeABox : public ::testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(ShutdownLockBeforeABox, GoesBeforeTheBoxWaitsForAPerson)
{
    CMockLogind logind;
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    // The parameter is the simulator's option list, so each row is one way for the writing to
    // fail.
    CSimUnit unit(GetParam());
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    CSimProcess dialog;
    StartToSplash("dialog", unit, {"DBUS_SYSTEM_BUS_ADDRESS=" + logind.Address()}, dialog);
    // By now the write has failed for good and the dialog is on its way to the box, so the lock
    // has no more reason to exist.
    ASSERT_TRUE(WaitForLog(unit, "failed trying to write")) << LogText(unit) << dialog.Errors();
    // The dialog is still running here, so a count of 0 cannot come from its end.
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
    dialog.Signal(SIGTERM);
    EXPECT_EQ(dialog.Wait(), 128 + SIGTERM) << dialog.Errors();
    EXPECT_TRUE(LogText(unit).ends_with(" - Exiting\n")) << LogText(unit);
}

INSTANTIATE_TEST_SUITE_P(EachFailure, ShutdownLockBeforeABox,
                         ::testing::Values(std::vector<std::string>{"--fail-write", "5:50"},
                                           std::vector<std::string>{"--vanish-at", "40"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             // The options cannot serve as names because of their dashes. Any list
                             // that is not --fail-write is called Unplugged, so a third row needs
                             // a name of its own here: GoogleTest refuses duplicates.
                             return info.param[0] == "--fail-write" ? "ChunkFailure" : "Unplugged";
                         });

TEST(ShutdownLock, GoesOnAStopSignalWhileTheUnitIsWritten)
{
    // The console stops after the exchange in flight, and the locks go with the attempt.
    CMockLogind logind;
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    CSimUnit unit({"--no-reply", "2"});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    CSimProcess update;
    StartToSplash("console", unit, {"DBUS_SYSTEM_BUS_ADDRESS=" + logind.Address()}, update);
    // Makes sure that there was a lock to lose; without this the count of 0 at the end would prove
    // nothing.
    ASSERT_EQ(LockCount(logind.Inhibitors()), 1) << logind.Inhibitors();
    update.Signal(SIGINT);
    EXPECT_EQ(update.Wait(), 6) << update.Errors();
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
}

// The address names a socket that does not exist in the private folder, so the connection to the
// bus fails. The lock is a help and not a condition: the update must still end with 0.
TEST(ShutdownLock, WithoutASystemBusTheUpdateGoesOn)
{
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    const CommandResult run =
        LumoUpdate(unit.folder, "", "2>&1",
                   {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (unit.folder / "no-bus").string()});
    EXPECT_EQ(run.status, 0) << run.output;
}

// The power daemon on the private bus says what feeds the computer; the update checks it before
// the first write.
struct BatteryCase
{
    const char* name;
    // First whether the computer runs on its battery, then the charge in percent, or nullopt where
    // there is no battery to report on.
    MockPower power;
    std::string options;
    int status;
    std::vector<std::string> says; // in the output, in this order
    std::string logs;              // a line the log holds; empty: nothing about the battery
};

void PrintTo(const BatteryCase& c, std::ostream* os)
{
    *os << c.name;
}

class OnBattery : public ::testing::TestWithParam<BatteryCase>
{
};

// The mock power daemon joins the mock logind on one bus, so a single address in the environment
// serves both.
TEST_P(OnBattery, RefusedWhenLowUnlessForced)
{
    const BatteryCase& c = GetParam();
    CMockLogind bus;
    ASSERT_TRUE(bus.Ready()) << bus.Problem();
    ASSERT_TRUE(bus.StartPower(c.power)) << bus.Problem();
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    const CommandResult run =
        LumoUpdate(unit.folder, c.options, "2>&1", {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.Address()});
    EXPECT_EQ(run.status, c.status) << run.output;
    ExpectInOrder(run.output, c.says);
    const std::string log = LogText(unit);
    if (c.logs.empty())
    {
        // Searches for the bare word, so any mention of the battery fails. The row Above shows the
        // difference: its note is printed for the person but not logged.
        EXPECT_EQ(log.find("battery"), std::string::npos) << log;
    }
    else
    {
        EXPECT_NE(log.find(c.logs), std::string::npos) << log;
    }
    // In this table a status other than 0 is a refusal, so the absence of any writing can be
    // checked for all such rows together.
    if (c.status != 0)
    {
        // Refused before the first write: the unit's memory holds nothing.
        EXPECT_EQ(log.find("Sending"), std::string::npos) << log;
        EXPECT_EQ(run.output.find("bytes written"), std::string::npos) << run.output;
    }
}

// The rows lie on both sides of the limit: 64 % goes on with a note, 7 % is refused with status 5.
// --ignore-power turns the refusal into a run that ends with 0 but leaves a line in the log, and
// --all follows the same rule. A supply without a known charge never stops the update.
INSTANTIATE_TEST_SUITE_P(
    EachSupply, OnBattery,
    ::testing::Values(
        BatteryCase{"Mains", {false, 80.0}, "", 0, {"Successfully updated"}, ""},
        BatteryCase{"Above",
                    {true, 64.0},
                    "",
                    0,
                    {"Note: The computer is running on its battery, at 64 %: the update goes on.",
                     "Successfully updated"},
                    ""},
        BatteryCase{"Below",
                    {true, 7.0},
                    "",
                    5,
                    {"Error: The computer is running on its battery, at 7 %.",
                     "Connect its charger", "give --ignore-power"},
                    "Update refused: the computer is running on its battery, at 7 %."},
        BatteryCase{"BelowForced",
                    {true, 7.0},
                    "--ignore-power",
                    0,
                    {"Going on all the same (--ignore-power).", "Successfully updated"},
                    "Update started on battery all the same, at 7 %."},
        BatteryCase{"BelowAll",
                    {true, 7.0},
                    "--all",
                    5,
                    {"Connect its charger", "give --ignore-power"},
                    "Update refused: the computer is running on its battery, at 7 %."},
        BatteryCase{"BelowAllForced",
                    {true, 7.0},
                    "--all --ignore-power",
                    0,
                    {"Going on all the same (--ignore-power)."},
                    "Update started on battery all the same, at 7 %."},
        BatteryCase{"NoBattery", {true, std::nullopt}, "", 0, {"Successfully updated"}, ""}),
    [](const ::testing::TestParamInfo<BatteryCase>& info) { return std::string(info.param.name); });

// The dialog asks where the console refuses outright, but an end without an answer must give the
// same log line as the console's refusal.
TEST(OnBattery, TheDialogAsksAndAnUnansweredQuestionIsNo)
{
    // The question waits (nobody answers it here); a stop signal closes it as No.
    CMockLogind bus;
    ASSERT_TRUE(bus.Ready()) << bus.Problem();
    ASSERT_TRUE(bus.StartPower({true, 7.0})) << bus.Problem();
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    std::vector<std::string> args = Environment(unit.folder);
    args.insert(args.end(), {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.Address(),
                             "QT_QPA_PLATFORM=offscreen", LUMO_DIALOG_RIG});
    CSimProcess dialog;
    ASSERT_TRUE(dialog.Start("/usr/bin/env", args));
    ASSERT_EQ(dialog.FirstLine(), "shown") << dialog.Errors();
    // The unit has been identified by then, so the pause that follows falls where the question is
    // up and the first write would otherwise come.
    ASSERT_TRUE(WaitForLog(unit, "USB found")) << LogText(unit) << dialog.Errors();
    // Nothing is written while the question is up, and nothing is locked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(LogText(unit).find("Sending"), std::string::npos) << LogText(unit);
    EXPECT_EQ(LockCount(bus.Inhibitors()), 0) << bus.Inhibitors();
    dialog.Signal(SIGTERM);
    EXPECT_EQ(dialog.Wait(), 128 + SIGTERM) << dialog.Errors();
    const std::string log = LogText(unit);
    EXPECT_NE(log.find("Update refused: the computer is running on its battery, at 7 %."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Sending"), std::string::npos) << log;
}

// The command becomes "(env ... lumo-update ...; echo $? >status) | true". true ends at once, so
// the updater prints into a pipe that nobody reads. If SIGPIPE ended it, the status would be 141
// (128 + 13) and the unit would be left half written.
TEST(ClosedOutput, NeverEndsTheUpdate)
{
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    // The reader is gone before the update has printed its last lines.
    const std::string status = (unit.folder / "status").string();
    std::string command = EnvCommand(unit.folder, LUMO_UPDATE);
    command.insert(0, 1, '(');
    // The updater's status goes to a file because the pipeline as a whole reports only the status
    // of true.
    command += " </dev/null 2>/dev/null; echo $? >" + status + ") | true";
    RunCommand(command);
    EXPECT_EQ(ReadFileText(status), "0\n");
    const std::string log = ReadFileText(unit.folder / "TQUpdate.log");
    EXPECT_NE(log.find("Successfully updated the Vantor Plus Display.\n"), std::string::npos)
        << log;
}

// --quiet: standard output stays empty; standard error holds the result (or the error and
// what to do), and the log is written as always.
TEST(Quiet, KeepsOnlyTheResultAndTheErrors)
{
    // Three kinds of end: success, a refusal before any write, and a unit that falls silent at
    // packet 40, in the middle of the splash screen.
    const struct
    {
        std::vector<std::string> sim;
        int status;
        std::string result;
    } cases[] = {
        {{}, 0, "Successfully updated the Vantor Plus Display."},
        {{"--type", "1"}, 5, "Improper Machine Type.  This update is not for Vantor Plus!"},
        {{"--hang-at", "40"}, 3, "What to do:"},
    };
    for (const auto& c : cases)
    {
        // A new unit and folder for each case, so a log from the case before cannot satisfy a
        // check.
        CSimUnit unit(c.sim);
        ASSERT_TRUE(unit.started) << unit.sim.Errors();
        const std::string err = (unit.folder / "err").string();
        // Only standard error goes to the file, so run.output is standard output alone and can be
        // required to be empty.
        const CommandResult run = LumoUpdate(unit.folder, "--quiet", "2>" + err);
        EXPECT_EQ(run.status, c.status) << ReadFileText(err);
        EXPECT_EQ(run.output, "") << c.result;
        const std::string said = ReadFileText(err);
        EXPECT_NE(said.find(c.result), std::string::npos) << said;
        EXPECT_EQ(said.find("Sending Splash Screen Bitmap"), std::string::npos) << said;
        EXPECT_EQ(said.find("Log: "), std::string::npos) << said;
        // The log is written as always: the steps of a unit that was written are in it.
        const bool written = c.status != 5;
        EXPECT_EQ(ReadFileText(unit.folder / "TQUpdate.log").find("Sending Splash Screen") !=
                      std::string::npos,
                  written);
    }
}

// No simulator is started, so the status 1 comes from the missing unit. That is enough, since even
// a failed attempt wants to write its log.
TEST(LogPlace, ALinkIsNotFollowedAndTheConsoleSaysWhy)
{
    CTestFolder folder;
    std::filesystem::create_directory(folder / "units");
    std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the link to it is made.
    std::ofstream(folder / "elsewhere.txt") << "keep\n";
    std::filesystem::create_symlink(folder / "elsewhere.txt", folder / "TQUpdate.log");

    const CommandResult run = LumoUpdate(folder, "");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Log: the attempt is not recorded in full (cannot open " +
                              (folder / "TQUpdate.log").string() + ": it is a symbolic link)"),
              std::string::npos)
        << run.output;
    // No path may be given as the place of the log when nothing was recorded there.
    EXPECT_EQ(run.output.find("Log: /"), std::string::npos) << run.output;
    // The real proof that the link was not followed: the file it points to is neither cut short
    // nor added to.
    EXPECT_EQ(ReadFileText(folder / "elsewhere.txt"), "keep\n");
}

TEST(Trace, GoesOnlyToTheFileADeveloperNames)
{
    CSimUnit unit({});
    ASSERT_TRUE(unit.started) << unit.sim.Errors();
    const std::filesystem::path trace = unit.folder / "trace.txt";
    // Two env commands in a row: the outer one adds the trace setting, the inner one the usual
    // environment, and the updater receives both.
    const CommandResult run = RunCommand("env LUMO_TRACE_FILE=" + trace.string() + " " +
                                         EnvCommand(unit.folder, LUMO_UPDATE) + " </dev/null 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    // A prefix test again: the trace must begin with exactly these lines, whatever comes after
    // them.
    EXPECT_EQ(ReadFileText(trace).rfind("\n1f00\n3e00\n", 0), 0U);
    EXPECT_EQ(run.output.find("1f00"), std::string::npos) << run.output;
    // The line break in front requires the result to start a line of its own, as it does without a
    // trace.
    EXPECT_NE(run.output.find("\nVantor Plus Display Update: Successfully updated"),
              std::string::npos)
        << run.output;
}

} // namespace
