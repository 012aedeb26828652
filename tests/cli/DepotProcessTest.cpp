// lumo-update --all, --verify, --read and --json run as a person or a script runs them, against
// one display-unit-sim serving several units, some of them with faults of their own.
#include "LumoUpdateRun.h"
#include "SimProcess.h"
#include "SimTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using nlohmann::json;

// Gives each test its own folder and simulator, so that what lumo-update prints can be checked
// against what it leaves on disk. StartUnits fills the folder's units directory and records the
// paths, then a test runs the program and compares its rows, exit status and JSON with the log and
// spool files beside that directory. Log, LogBlocks and Spools read the disk again at each call,
// so a result taken before a run does not show what that run added. m_paths holds nothing until
// StartUnits has seen the simulator's ready line.
class Depot : public testing::Test
{
protected:
    // Serves count units with the options after it; the units' paths go to m_paths. group: as
    // CSimProcess::Start takes it (its own for a simulator to be stopped).
    void StartUnits(int count, std::vector<std::string> options,
                    CSimProcess::Group group = CSimProcess::Group::Shared)
    {
        std::filesystem::create_directory(m_folder / "units");
        // Sets exactly owner access, whatever the umask gave the new directory.
        std::filesystem::permissions(m_folder / "units", std::filesystem::perms::owner_all);
        std::vector<std::string> args = {"--dir", (m_folder / "units").string(), "--units",
                                         std::to_string(count)};
        // The options go last, after --dir and --units. In the tests a --unit N is followed by the
        // settings meant for that unit, so {"--unit", "1", "--type", "1"} changes unit1 and leaves
        // unit0 as it is.
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(m_sim.Start(DISPLAY_UNIT_SIM, args, group));
        // No test goes on to run lumo-update against these units until the simulator's first
        // output line has announced them; anything else there fails with the simulator's own
        // errors.
        const std::string ready = m_sim.FirstLine();
        ASSERT_EQ(ready.rfind("ready:", 0), 0U) << m_sim.Errors();
        for (int i = 0; i < count; ++i)
        {
            // The index in m_paths is the number used with --unit: with count 2, m_paths[1] ends
            // in units/unit1. Tests rely on this to tie a row or a JSON entry to the fault they
            // set.
            m_paths.push_back("sim:" +
                              (m_folder / "units" / ("unit" + std::to_string(i))).string());
        }
    }

    std::string Log() const { return ReadFileText(m_folder / "TQUpdate.log"); }

    // The log cut into attempts, each a list of lines without their time stamps.
    std::vector<std::vector<std::string>> LogBlocks() const
    {
        std::vector<std::vector<std::string>> blocks;
        std::istringstream in(Log());
        std::string line;
        while (std::getline(in, line))
        {
            // Cuts at the first " - " only, so a later one in the message survives; a line with
            // none is kept whole. The 3 is the length of that separator.
            const std::size_t dash = line.find(" - ");
            const std::string text = dash == std::string::npos ? line : line.substr(dash + 3);
            // Only the version header opens a new block. A "Recovered after a stop" line is no
            // header, so it becomes the last line of the block before it, or a block of its own
            // when the log starts with it. The recovery tests count on both.
            if (text.rfind("Vantor Plus Display Update: Version: ", 0) == 0)
            {
                blocks.emplace_back();
            }
            if (blocks.empty())
            {
                blocks.emplace_back(); // a line before any header: shows as a broken block
            }
            blocks.back().push_back(text);
        }
        return blocks;
    }

    // The spool files left next to the log.
    std::vector<std::filesystem::path> Spools() const
    {
        // Directory order is unspecified, so callers use the number of spools, or the first one
        // only after checking that there is just one.
        std::vector<std::filesystem::path> spools;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        {
            if (entry.path().extension() == ".spool")
            {
                spools.push_back(entry.path());
            }
        }
        return spools;
    }

    CTestFolder m_folder;
    CSimProcess m_sim;
    std::vector<std::string> m_paths;
};

// The table line of a unit.
std::string RowOf(const std::string& output, const std::string& path)
{
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        // The space after the path keeps unit1 from matching the row of unit10, and keeps out
        // progress lines, where a colon follows the path. With no such row the result is empty,
        // which InOrder then rejects for any text it is asked to find.
        if (line.rfind(path + " ", 0) == 0)
        {
            return line;
        }
    }
    return {};
}

// Whether the texts appear in line in this order.
bool InOrder(const std::string& line, const std::vector<std::string>& texts)
{
    std::size_t at = 0;
    for (const std::string& text : texts)
    {
        // Each search starts where the last match ended, so texts cannot overlap or share
        // characters: in "7.11 0 ok" the list {"7.11", " 0 "} is found, while {" 0 ", "7.11"} is
        // not.
        at = line.find(text, at);
        if (at == std::string::npos)
        {
            return false;
        }
        at += text.size();
    }
    return true;
}

const char kSuccess[] = "Successfully updated the Vantor Plus Display.";
// In the order in which a full update logs them. The tests use the first entry alone as the mark
// of an attempt that had begun sending.
const std::vector<std::string> kSending = {
    "Sending Splash Screen Bitmap to Vantor Plus Display...",
    "Sending System Font to Vantor Plus Display...",
    "Sending Classic Orvo Font to Vantor Plus Display...",
    "Sending Orvo 200 Screen to Vantor Plus Display...",
    "Sending Orvo 400 Screen to Vantor Plus Display...",
    "Sending Orvo 600 Screen to Vantor Plus Display...",
    "Sending software version 7.11 to Vantor Plus Display...",
};

TEST_F(Depot, WithNoUnitPresentTheRunSaysSoAndFails)
{
    // The directory is made by hand because no simulator is started here: it exists but is empty,
    // which is the case under test.
    std::filesystem::create_directory(m_folder / "units");
    std::filesystem::permissions(m_folder / "units", std::filesystem::perms::owner_all);
    const CommandResult table = LumoUpdate(m_folder, "--all");
    EXPECT_EQ(table.status, 1) << table.output;
    EXPECT_NE(table.output.find("No display unit is present.\n"), std::string::npos)
        << table.output;
    // Standard error is dropped so that the output is JSON and nothing else. With no units that is
    // still a valid empty array, and only the exit status tells a script of the failure.
    const CommandResult listed = LumoUpdate(m_folder, "--all --json", "2>/dev/null");
    EXPECT_EQ(listed.status, 1) << listed.output;
    EXPECT_EQ(json::parse(listed.output), json::array()) << listed.output;
}

TEST_F(Depot, EveryUnitUpdatedWithItsRowAndOneWholeLogBlockEach)
{
    StartUnits(3, {"--dump", (m_folder / "dump").string()});
    const CommandResult run = LumoUpdate(m_folder, "--all");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(InOrder(run.output, {"unit", "type", "before", "result", "text", "time"}));
    for (const std::string& path : m_paths)
    {
        // The spaces around 0 make it match as a column of its own and not as a digit inside
        // another figure.
        EXPECT_TRUE(InOrder(RowOf(run.output, path),
                            {"Vantor Plus Display (2)", "7.11", " 0 ", kSuccess, " s"}))
            << run.output;
        EXPECT_NE(run.output.find(path + ": " + kSending[0]), std::string::npos) << run.output;
    }

    // The exact lines of one successful attempt, including the trailing space after the version.
    // Blocks are compared whole, so a line from another unit, a missing line or a changed order
    // fails.
    std::vector<std::string> attempt = {"Vantor Plus Display Update: Version: 7.11",
                                        "USB found Vantor Plus Display(2), App. Ver. 7.11 "};
    attempt.insert(attempt.end(), kSending.begin(), kSending.end());
    attempt.push_back(kSuccess);
    const auto blocks = LogBlocks();
    ASSERT_EQ(blocks.size(), 3U) << Log();
    for (const auto& block : blocks)
    {
        EXPECT_EQ(block, attempt) << "lines of two attempts mixed:\n" << Log();
    }
    EXPECT_TRUE(Spools().empty());

    // What --read saves is what the unit holds: the system font the update wrote.
    const auto saved = m_folder / "font.bin";
    // Unit 1 is named explicitly because the saved file is compared below with the dump of unit1.
    CommandResult read = LumoUpdate(m_folder, "--device " + m_paths[1] +
                                                  " --read 0x80100000 "
                                                  "310016 " +
                                                  saved.string());
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_NE(read.output.find("Read 310016 bytes from 0x80100000 into " + saved.string()),
              std::string::npos)
        << read.output;

    // Bad requests and memory the unit does not hold leave no file behind.
    struct Bad
    {
        std::string args;
        int status;
        std::string says;
    };
    const auto missing = m_folder / "missing.bin";
    // The rows with status 64 are refused for their arguments. In the third, 0xFFFFFFF0 + 32 =
    // 0x100000010, which no longer fits a 32-bit address. The last row is well formed and reaches
    // a unit, which returns no bytes, hence status 2.
    const Bad bads[] = {
        {"--read 0x80100000 0 " + missing.string(), 64, "is not a length from 1 to"},
        {"--read 0x8010000G 16 " + missing.string(), 64, "is not an address"},
        {"--read 0xFFFFFFF0 32 " + missing.string(), 64, "pass the end of the unit's address"},
        {"--read 0x80100000 16", 64, "--read needs ADDRESS LENGTH FILE"},
        {"--read 0x90000000 16 " + missing.string(), 2, "the display unit gave 0 of 16 bytes"},
    };
    for (const Bad& bad : bads)
    {
        read = LumoUpdate(m_folder, bad.args);
        EXPECT_EQ(read.status, bad.status) << bad.args << "\n" << read.output;
        EXPECT_NE(read.output.find(bad.says), std::string::npos) << read.output;
        EXPECT_FALSE(std::filesystem::exists(missing)) << bad.args;
    }

    // The dump is compared only once the simulator has ended with status 0. Comparing whole files
    // checks the length of what --read saved as well as its bytes.
    EXPECT_EQ(m_sim.Stop(SIGTERM), 0) << m_sim.Errors();
    EXPECT_EQ(ReadFileText(saved),
              ReadFileText(m_folder / "dump" / "unit1" / "region-80100000.bin"));
}

TEST_F(Depot, WhenTheAttemptsAreNotInTheLogTheLastLinesSayWhy)
{
    StartUnits(2, {});
    const std::string log = (m_folder / "TQUpdate.log").string();

    // No home, so no place for a log.
    CommandResult run = RunCommand("env LUMO_SIM_DIR=" + (m_folder / "units").string() +
                                   " HOME= XDG_DOCUMENTS_DIR= XDG_CONFIG_HOME= " LUMO_UPDATE
                                   " --all </dev/null 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    // Attempts that share one reason are named together in a single line, in list order.
    EXPECT_NE(run.output.find("\nLog: the attempts on " + m_paths[0] + ", " + m_paths[1] +
                              " are not recorded in full (no documents folder or home folder "
                              "is known)\n"),
              std::string::npos)
        << run.output;
    // A "Log:" line followed by a path is what a run prints when its attempts were recorded, so it
    // must not appear here.
    EXPECT_EQ(run.output.find("Log: /"), std::string::npos) << run.output;

    // Another program holds the log: the lines wait in their spools for the next start.
    CSimProcess holder;
    // The shell opens the log for appending on descriptor 9, which creates it if needed, and takes
    // the lock without waiting. It prints "locked" only if that worked. The exec makes sleep the
    // same process with the descriptor still open, so the lock lasts until that process is killed.
    ASSERT_TRUE(holder.Start("/bin/sh", {"-c", "exec 9>>'" + log +
                                                   "' && flock -n 9 && echo locked && exec "
                                                   "sleep 300"}));
    // Reading this line first makes sure the lock is held before lumo-update starts; otherwise the
    // run could reach the log before the holder does.
    ASSERT_EQ(holder.FirstLine(), "locked");
    run = LumoUpdate(m_folder, "--all");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& path : m_paths)
    {
        // The text is matched in two pieces because the part of the spool's name between
        // ".TQUpdate.log." and ".spool" is not known here.
        EXPECT_TRUE(InOrder(
            run.output,
            {"\nLog: the attempt on " + path + " is not recorded in full (another program holds " +
                 log + "; the lines wait in " + m_folder.Path().string() + "/.TQUpdate.log.",
             ".spool for the next start)\n"}))
            << run.output;
    }
    EXPECT_EQ(run.output.find("Log: " + log), std::string::npos) << run.output;
    EXPECT_EQ(Spools().size(), 2U);
    // Ending the process closes its descriptor and so frees the lock, which lets the next run
    // write to the log.
    holder.Stop(SIGKILL);

    run = LumoUpdate(m_folder, "--all");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\nLog: " + log + "\n"), std::string::npos) << run.output;
    // The two attempts that waited, each after the line that says it was recovered, then this
    // run's two.
    const auto blocks = LogBlocks();
    // Five blocks come from four attempts: the first recovery line stands alone in blocks[0],
    // blocks[1] is a recovered attempt with the second recovery line at its end, blocks[2] is the
    // other recovered attempt, and blocks[3] and blocks[4] are this run's own.
    ASSERT_EQ(blocks.size(), 5U) << Log();
    EXPECT_EQ(blocks[0].size(), 1U) << Log();
    EXPECT_EQ(blocks[1].back().rfind("Recovered after a stop: ", 0), 0U) << Log();
    EXPECT_EQ(blocks[2].back(), kSuccess) << Log();
    EXPECT_TRUE(Spools().empty());
}

TEST_F(Depot, RefusedSilentHungAndVanishedUnitsFailAloneAndTheTableSaysWhich)
{
    // Unit 0 has no fault and is the control: it must succeed while the other four fail around it.
    StartUnits(5, {"--unit", "1", "--type", "1", "--unit", "2", "--hang-at", "300", "--unit", "3",
                   "--vanish-at", "500", "--unit", "4", "--no-reply", "cmd:2"});

    // The list for scripts first: every unit with its identity.
    const CommandResult list = LumoUpdate(m_folder, "--list --json", "2>/dev/null");
    ASSERT_EQ(list.status, 0) << list.output;
    const json units = json::parse(list.output);
    ASSERT_EQ(units.size(), 5U) << list.output;
    // Being accessible and having an identity are separate: this unit can be opened but does not
    // answer, so it carries a reason and null for type and version.
    EXPECT_EQ(units[4]["accessible"], true);
    EXPECT_EQ(units[4]["reason"], "no answer to Identify");
    EXPECT_EQ(units[4]["type"], nullptr);
    EXPECT_EQ(units[4]["version"], nullptr);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(units[i]["path"], m_paths[i]);
        EXPECT_EQ(units[i]["transport"], "sim");
        EXPECT_EQ(units[i]["vendor_id"], "1209");
        EXPECT_EQ(units[i]["product_id"], "0001");
        EXPECT_EQ(units[i]["accessible"], true);
        EXPECT_EQ(units[i]["reason"], nullptr);
        EXPECT_EQ(units[i]["version"], "7.11");
        EXPECT_EQ(units[i]["version_word"], 0x07001100);
        EXPECT_EQ(units[i]["boot"], false);
        EXPECT_EQ(units[i]["type"], i == 1 ? 1 : 2);
        EXPECT_EQ(units[i]["type_name"], i == 1 ? "Vantor Plus" : "Vantor Plus Display");
    }

    const CommandResult run = LumoUpdate(m_folder, "--all --json", "2>/dev/null");
    // The exit status is the result of the first failing unit in list order, not the highest or
    // the earliest to finish. Here the results are 0, 5, 3, 3, 2, so the run ends with 5.
    EXPECT_EQ(run.status, 5) << "the first unit that failed, in list order, was refused";
    const json table = json::parse(run.output);
    ASSERT_EQ(table.size(), 5U) << run.output;
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(table[i]["unit"], m_paths[i]);
        EXPECT_EQ(table[i]["version_before"], i < 4 ? json("7.11") : json(nullptr));
    }
    EXPECT_EQ(table[4]["result"], 2);
    EXPECT_EQ(table[4]["text"], "Unable to communicate with your machine. Error Code -1");
    EXPECT_EQ(table[0]["result"], 0);
    EXPECT_EQ(table[0]["text"], kSuccess);
    EXPECT_EQ(table[1]["result"], 5);
    EXPECT_EQ(table[1]["type"], 1);
    EXPECT_EQ(table[1]["text"], "Improper Machine Type. This update is not for Vantor Plus!");
    for (const std::size_t broken : {2U, 3U})
    {
        EXPECT_EQ(table[broken]["result"], 3);
        // Only the start of the text is checked, as the rest depends on how far the writing got.
        EXPECT_EQ(table[broken]["text"].get<std::string>().rfind("Written ", 0), 0U)
            << table[broken]["text"];
    }
    // The hung unit waits out its transfer bounds; the healthy one does not wait for it.
    EXPECT_LT(table[0]["seconds"].get<double>(), table[2]["seconds"].get<double>());

    // The log's blocks are not taken to be in list order, so each is sorted by its content into
    // one of four outcomes and counted.
    int succeeded = 0;
    int refused = 0;
    int brokenOff = 0;
    int unanswered = 0;
    const auto blocks = LogBlocks();
    ASSERT_EQ(blocks.size(), 5U) << Log();
    for (const auto& block : blocks)
    {
        // Guards the fixed index below and stops the test if a block was cut short.
        ASSERT_GE(block.size(), 3U) << Log();
        EXPECT_EQ(block[1].rfind("USB found ", 0), 0U) << Log();
        if (block.back() == kSuccess)
        {
            ++succeeded;
        }
        else if (block == std::vector<std::string>{"Vantor Plus Display Update: Version: 7.11",
                                                   "USB found Vantor Plus(1), App. Ver. 7.11 ",
                                                   "Improper Machine Type.  This update is not "
                                                   "for Vantor Plus!",
                                                   "Exiting"})
        {
            ++refused;
        }
        else if (block.size() == 5 && block[2] == kSending[0] &&
                 block[3].rfind("Written ", 0) == 0 && block[4] == "Exiting")
        {
            ++brokenOff;
        }
        else if (block == std::vector<std::string>{"Vantor Plus Display Update: Version: 7.11",
                                                   "USB found Not Real(0), App. Ver. 0.00 ",
                                                   "Unable to communicate with your machine.  "
                                                   "Error Code -1",
                                                   "Exiting"})
        {
            ++unanswered;
        }
    }
    // The expected counts add up to the five blocks, so a block that fits none of the four shapes
    // makes one of these fail.
    EXPECT_EQ(succeeded, 1) << Log();
    EXPECT_EQ(refused, 1) << Log();
    EXPECT_EQ(brokenOff, 2) << Log();
    EXPECT_EQ(unanswered, 1) << Log();
}

// A unit left hung and half written by a run, and one that another program holds, stay in every
// list and table with why, fail the runs that include them, and are never taken ahead of a
// unit that answers.
TEST_F(Depot, AHungUnitAndAHeldOneStayListedFailTheNextRunAndNeverComeFirst)
{
    StartUnits(3, {"--unit", "0", "--hang-at", "300"});
    // This run does more than check a status: it leaves unit 0 hung, the state that the rest of
    // the test needs.
    const CommandResult first = LumoUpdate(m_folder, "--all");
    ASSERT_EQ(first.status, 3) << first.output;

    SimTransportOptions options;
    options.folder = m_folder / "units";
    auto other = CreateSimTransportEnumerator(options);
    uint32_t error = 0;
    std::string reason;
    // The test's own process opens unit 2 and keeps it through held, so every lumo-update run
    // until held.reset() finds it in use.
    auto held = other->OpenPath(m_paths[2], error, reason);
    ASSERT_NE(held, nullptr) << reason;
    const std::string busy = "is in use by another program";

    const CommandResult list = LumoUpdate(m_folder, "--list", "2>/dev/null");
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_TRUE(InOrder(RowOf(list.output, m_paths[0]), {"no answer to Identify"})) << list.output;
    EXPECT_TRUE(
        InOrder(RowOf(list.output, m_paths[1]), {"Vantor Plus Display (2)", "7.11", "ready"}))
        << list.output;
    EXPECT_TRUE(InOrder(RowOf(list.output, m_paths[2]), {"cannot open: ", busy})) << list.output;
    // Rows come as the units answer; the last line names the unit an update takes: the one
    // that answered, not the hung one first in the folder.
    EXPECT_TRUE(list.output.ends_with("\n1 unit did not answer.\nAn update without --device "
                                      "takes " +
                                      m_paths[1] + ".\n"))
        << list.output;

    // In list order: the unit that answered, the held one, the hung one (it did not answer
    // discovery either).
    const CommandResult listJson = LumoUpdate(m_folder, "--list --json", "2>/dev/null");
    const json units = json::parse(listJson.output);
    ASSERT_EQ(units.size(), 3U) << listJson.output;
    // This is not the order of the names: the answering unit 1 comes first, then unit 2, then unit
    // 0. The table of the run below has the same order, and so decides its exit status.
    EXPECT_EQ(units[0]["path"], m_paths[1]);
    EXPECT_EQ(units[1]["path"], m_paths[2]);
    EXPECT_EQ(units[1]["accessible"], false);
    EXPECT_NE(units[1]["reason"].get<std::string>().find(busy), std::string::npos);
    EXPECT_EQ(units[2]["path"], m_paths[0]);
    EXPECT_EQ(units[2]["accessible"], true);
    EXPECT_EQ(units[2]["reason"], "no answer to Identify");

    const CommandResult again = LumoUpdate(m_folder, "--all --verify --json", "2>/dev/null");
    // The results in list order are 0, 1, 2, so the first failure gives 1 although the hung unit
    // fails with 2.
    EXPECT_EQ(again.status, 1) << "the held unit is the first that failed";
    const json table = json::parse(again.output);
    ASSERT_EQ(table.size(), 3U) << again.output;
    EXPECT_EQ(table[0]["unit"], m_paths[1]);
    EXPECT_EQ(table[0]["result"], 0);
    EXPECT_EQ(table[1]["unit"], m_paths[2]);
    EXPECT_EQ(table[1]["result"], 1);
    EXPECT_NE(table[1]["text"].get<std::string>().find(busy), std::string::npos) << table[1];
    EXPECT_EQ(table[2]["unit"], m_paths[0]);
    EXPECT_EQ(table[2]["result"], 2);

    // A single update takes the unit that answers, not the hung one listed before it by name.
    held.reset();
    const CommandResult single = LumoUpdate(m_folder, "");
    EXPECT_EQ(single.status, 0) << single.output;
}

// Twenty units whose simulator has stopped (SIGSTOP) beside two that answer: the listing gives
// the stopped ones up together and ends, the two listed as ready, every stopped one counted.
TEST_F(Depot, AListingOfStoppedUnitsEndsWithTheLiveOnesIdentifiedAndTheRestCounted)
{
    // The simulator gets its own process group so that the stop signal stays with it and does not
    // reach the test.
    StartUnits(20, {}, CSimProcess::Group::Own);
    // A stopped process still exists but runs no code, so its units stay in the folder and cannot
    // answer.
    m_sim.Signal(SIGSTOP);
    CSimProcess live;
    // A second simulator serves the same folder under names of its own, which cannot clash with
    // unit0 to unit19.
    ASSERT_TRUE(live.Start(DISPLAY_UNIT_SIM, {"--dir", (m_folder / "units").string(), "--name",
                                              "live0", "--name", "live1"}));
    ASSERT_EQ(live.FirstLine().rfind("ready:", 0), 0U) << live.Errors();
    const std::vector<std::string> livePaths = {"sim:" + (m_folder / "units" / "live0").string(),
                                                "sim:" + (m_folder / "units" / "live1").string()};

    const CommandResult list = LumoUpdate(m_folder, "--list", "2>/dev/null");
    EXPECT_EQ(list.status, 0) << list.output;
    for (const std::string& path : livePaths)
    {
        EXPECT_TRUE(InOrder(RowOf(list.output, path), {"Vantor Plus Display (2)", "7.11", "ready"}))
            << list.output;
    }
    // Given up by its own bounds or cut short at the listing's end, or not asked by then.
    const auto unanswered = [](const std::string& state)
    {
        return state.find("no answer to Identify") != std::string::npos ||
               state.find("the listing's time ran out") != std::string::npos;
    };
    for (const std::string& path : m_paths)
    {
        EXPECT_TRUE(unanswered(RowOf(list.output, path))) << list.output;
    }
    EXPECT_TRUE(list.output.ends_with("\n20 units did not answer.\nAn update without --device "
                                      "takes " +
                                      livePaths[0] + ".\n"))
        << list.output;

    const CommandResult listJson = LumoUpdate(m_folder, "--list --json", "2>/dev/null");
    EXPECT_EQ(listJson.status, 0) << listJson.output;
    const json units = json::parse(listJson.output);
    ASSERT_EQ(units.size(), 22U) << listJson.output;
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        // The two live units come first in the list, ahead of the twenty without an identity; 2 +
        // 20 gives the 22 entries checked above.
        if (i < 2)
        {
            EXPECT_EQ(units[i]["path"], livePaths[i]);
            EXPECT_EQ(units[i]["version"], "7.11");
            EXPECT_EQ(units[i]["reason"], nullptr);
        }
        else
        {
            EXPECT_EQ(units[i]["version"], nullptr) << units[i];
            EXPECT_TRUE(unanswered(units[i]["reason"].get<std::string>())) << units[i];
        }
    }
}

TEST_F(Depot, VerifyPassesGoodUnitsAndFailsTheOneThatStoredAChangedByte)
{
    StartUnits(2, {"--unit", "1", "--corrupt", "5"});
    const CommandResult run = LumoUpdate(m_folder, "--all --verify");
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_TRUE(InOrder(RowOf(run.output, m_paths[0]), {"7.11", " 0 ", kSuccess})) << run.output;
    // The text stops before the byte values, so the test fixes where the difference lies but not
    // what was written or read. The same message must be in both the table and the log.
    const std::string difference = "Read back, the splash screen differs at 0x800009B0: written 0x";
    EXPECT_TRUE(InOrder(RowOf(run.output, m_paths[1]), {"7.11", " 4 ", difference})) << run.output;
    EXPECT_NE(Log().find(difference), std::string::npos) << Log();
}

// The table's time and the history's duration are one figure for each attempt: from its start
// to its outcome, without the unit's release after it.
TEST_F(Depot, TheTablesTimeIsTheHistorysDuration)
{
    StartUnits(2, {"--unit", "1", "--type", "1"});
    const CommandResult run = LumoUpdate(m_folder, "--all --json", "2>/dev/null");
    ASSERT_EQ(run.status, 5) << run.output;
    const json table = json::parse(run.output);
    const CommandResult history = LumoUpdate(m_folder, "--history --json", "2>/dev/null");
    ASSERT_EQ(history.status, 0) << history.output;
    const json records = json::parse(history.output);
    ASSERT_EQ(table.size(), 2U);
    for (const json& row : table)
    {
        // Records are matched by unit because the history need not be in the table's order. The
        // check after it must stay fatal, as the iterator is dereferenced next.
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const json& r) { return r["unit"] == row["unit"]; });
        ASSERT_NE(record, records.end()) << row;
        // Seconds are turned into milliseconds, with 1 ms allowed for rounding: 1.2344 s against
        // 1234 ms differs by 0.4 and passes.
        EXPECT_NEAR(row["seconds"].get<double>() * 1000, (*record)["duration_ms"].get<double>(),
                    1.0)
            << row << *record;
    }
    // The refused unit is over at once, though releasing it takes two seconds.
    EXPECT_LT(table[1]["seconds"].get<double>(), 1.5) << table[1];
}

TEST_F(Depot, OneDowngradeAnswerServesEveryUnitThatAsks)
{
    // Units 0 and 2 hold 8.00, newer than the update's 7.11, so both need consent. Unit 1 already
    // holds 7.11, needs no answer and is updated although the others are declined.
    StartUnits(
        3, {"--unit", "0", "--version", "0x08000000", "--unit", "2", "--version", "0x08000000"});
    const CommandResult run = LumoUpdate(m_folder, "--all");
    EXPECT_EQ(run.status, 5) << run.output;
    for (const std::size_t asked : {0U, 2U})
    {
        EXPECT_NE(run.output.find(m_paths[asked] + ": Answered No: no terminal to ask on"),
                  std::string::npos)
            << run.output;
        EXPECT_TRUE(InOrder(RowOf(run.output, m_paths[asked]), {"8.00", " 5 ", "declined"}))
            << run.output;
    }
    EXPECT_TRUE(InOrder(RowOf(run.output, m_paths[1]), {"7.11", " 0 ", kSuccess})) << run.output;
}

TEST_F(Depot, OnATerminalTheQuestionIsAskedOnceNamingTheUnitsItConcerns)
{
    // Two different newer versions show that the single question gives each unit its own version.
    StartUnits(
        3, {"--unit", "0", "--version", "0x08000000", "--unit", "2", "--version", "0x09000000"});
    // The variables are spelled out in the command because it is run by script and not through
    // LumoUpdate, which takes the folder itself.
    std::string command = "env";
    for (const std::string& variable : LumoUpdateEnvironment(m_folder))
    {
        command += " " + variable;
    }
    // script gives lumo-update a terminal; the answer waits in it until the question is asked.
    // The table keeps whole paths (--wide) to be read here.
    const CommandResult run = RunCommand("printf 'y\\n' | script -qec '" + command +
                                         " " LUMO_UPDATE " --all --wide' /dev/null 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string question = "Warning: These units run a newer version than this update:";
    const std::size_t asked = run.output.find(question);
    ASSERT_NE(asked, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(question, asked + 1), std::string::npos) << "asked once";
    // Searching from the question onward keeps paths printed earlier from satisfying the check.
    EXPECT_TRUE(InOrder(run.output.substr(asked),
                        {m_paths[0] + ":", "running 8.00 version", m_paths[2] + ":",
                         "running 9.00 version", "Yes or No? [y/N]"}))
        << run.output;
    // The terminal turns each newline into "\r\n". A path with a colon and then the line's end is
    // how the question lists a unit; in progress lines, text follows the colon.
    EXPECT_EQ(run.output.find(m_paths[1] + ":\r\n"), std::string::npos) << "unit1 is not asked";
    for (const std::string& path : m_paths)
    {
        EXPECT_TRUE(InOrder(RowOf(run.output, path), {" 0 ", kSuccess})) << run.output;
    }
}

TEST_F(Depot, LinesOfAKilledRunAreInTheLogAfterTheNextStart)
{
    StartUnits(2, {"--unit", "1", "--hang-at", "300"});
    std::vector<std::string> args = LumoUpdateEnvironment(m_folder);
    args.push_back(LUMO_UPDATE);
    args.push_back("--all");
    CSimProcess run;
    // env replaces itself with lumo-update, so the process that run holds, and that is killed
    // below, is lumo-update and not a parent of it.
    ASSERT_TRUE(run.Start("/usr/bin/env", args));

    // Until the healthy unit's block is in the log and the hung one's lines are in its spool.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto spools = Spools();
        // One spool left means that the healthy unit's own is already gone. The size is tested
        // before spools[0] is read, so an empty list is never indexed.
        ready = Log().find(kSuccess) != std::string::npos && spools.size() == 1 &&
                ReadFileText(spools[0]).find(kSending[0]) != std::string::npos;
    }
    ASSERT_TRUE(ready) << Log();
    run.Stop(SIGKILL);
    // The killed attempt must not be in the log yet, or the next run would have nothing to
    // recover.
    ASSERT_EQ(LogBlocks().size(), 1U) << Log();

    // Only the healthy unit is updated, so the hung one cannot add an attempt of its own to the
    // log.
    const CommandResult next = LumoUpdate(m_folder, "--device " + m_paths[0]);
    EXPECT_EQ(next.status, 0) << next.output;
    const auto blocks = LogBlocks();
    ASSERT_EQ(blocks.size(), 3U) << Log();
    // The recovered block has just the three lines written before the kill, with no outcome and no
    // "Exiting" line.
    EXPECT_EQ(blocks[1], (std::vector<std::string>{
                             "Vantor Plus Display Update: Version: 7.11",
                             "USB found Vantor Plus Display(2), App. Ver. 7.11 ", kSending[0]}))
        << "the killed attempt, recovered before the next one starts\n"
        << Log();
    // The recovery notice is the last line of blocks[0] because LogBlocks starts a new block only
    // at a version header.
    EXPECT_EQ(blocks[0].back().rfind("Recovered after a stop: the lines below were left in "
                                     ".TQUpdate.log.",
                                     0),
              0U)
        << "the recovered block comes after a line that says so\n"
        << Log();
    EXPECT_EQ(blocks[2].back(), kSuccess);
    EXPECT_TRUE(Spools().empty());
}

} // namespace
