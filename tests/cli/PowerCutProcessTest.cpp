// A display unit that loses its power mid-update, met by each front end as a person meets it:
// display-unit-sim cuts the unit's power at a packet (in the splash, in the software, or once the
// last write is answered) and brings it back a moment later; the unit returns in its boot code
// when its software image does not check. The next attempt (a station's own, as for a new
// arrival) updates it, --verify confirms it, and the history holds both attempts of the unit.
#include "LumoUpdateRun.h"
#include "SimProcess.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using json = nlohmann::json;

const char kSuccess[] = "Successfully updated the Vantor Plus Display.";
const char kBootLine[] = "USB found Vantor Plus Display(2), Boot Ver. 7.11 ";
const char kAppLine[] = "USB found Vantor Plus Display(2), App. Ver. 7.11 ";

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}

// The packets of one whole update, as the unit numbers them: the first that writes the software
// (at 0x00008000) and the last write. Found once, from a verbose simulator's packet log.
struct UpdatePackets
{
    uint32_t firstSoftware = 0;
    uint32_t last = 0;
};

const UpdatePackets& Packets()
{
    static const UpdatePackets packets = []
    {
        UpdatePackets found;
        CTestFolder folder;
        std::filesystem::create_directory(folder / "units");
        std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);
        CSimProcess sim;
        if (!sim.Start(DISPLAY_UNIT_SIM, {"--dir", (folder / "units").string(), "-v"}) ||
            sim.FirstLine().rfind("ready:", 0) != 0)
        {
            return found;
        }
        LumoUpdate(folder, "");
        sim.Stop(SIGTERM);
        const std::regex write(R"(^unit0 #(\d+): seq \d+ cmd 5 write 0x([0-9A-F]{8}) )");
        std::istringstream lines(sim.Errors());
        for (std::string line; std::getline(lines, line);)
        {
            std::smatch match;
            if (std::regex_search(line, match, write))
            {
                const auto number = static_cast<uint32_t>(std::stoul(match[1]));
                found.last = number;
                if (found.firstSoftware == 0 && match[2] == "00008000")
                {
                    found.firstSoftware = number;
                }
            }
        }
        return found;
    }();
    return packets;
}

// Where the power is cut, and what the unit comes back as.
struct Moment
{
    const char* name;
    bool boot;          // back in its boot code
    const char* backAs; // the simulator's notice, from "power back; " on
};

const Moment kMoments[] = {
    {"InTheSplash", false, "power back; application code (its software region was never written)"},
    {"InTheSoftware", true, "power back; boot code (the software image does not check"},
    {"AfterTheLastWrite", false, "power back; application code, software 7.11"},
};

std::string CutOption(const Moment& moment)
{
    const UpdatePackets& packets = Packets();
    const std::string name = moment.name;
    if (name == "InTheSplash")
    {
        return "10:300";
    }
    if (name == "InTheSoftware")
    {
        return std::to_string(packets.firstSoftware + 100) + ":300";
    }
    return "after:" + std::to_string(packets.last) + ":300";
}

struct Case
{
    const char* frontEnd; // console, dialog, all, watch
    Moment moment;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.frontEnd << "/" << c.moment.name;
}

class PowerCut : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Packets().last, 0U) << "the update's packets were not found";
        ASSERT_GT(Packets().last, Packets().firstSoftware + 100);
        std::filesystem::create_directory(m_folder / "units");
        std::filesystem::permissions(m_folder / "units", std::filesystem::perms::owner_all);
        ASSERT_TRUE(m_sim.Start(DISPLAY_UNIT_SIM, {"--dir", (m_folder / "units").string(),
                                                   "--power-cut-at", CutOption(Moment())}));
        ASSERT_EQ(m_sim.FirstLine().rfind("ready:", 0), 0U) << m_sim.Errors();
    }
    void TearDown() override { m_sim.Stop(SIGTERM); }

    const ::Moment& Moment() const { return GetParam().moment; }
    std::string Path() const { return "sim:" + (m_folder / "units" / "unit0").string(); }
    std::string Log() const { return ReadFileText(m_folder / "TQUpdate.log"); }

    // Waits until text is in the log or the simulator's notices; false when it never comes.
    bool WaitFor(const std::string& text, bool inLog, std::size_t times = 1) const
    {
        for (int wait = 0; wait < 1200; ++wait)
        {
            if (Count(inLog ? Log() : m_sim.Errors(), text) >= times)
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    // The dialog, pressing "&Go!" once; it is left at the box the attempt ends with.
    void StartDialog(CSimProcess& dialog) const
    {
        std::vector<std::string> args = LumoUpdateEnvironment(m_folder);
        args.insert(args.end(), {"QT_QPA_PLATFORM=offscreen", LUMO_DIALOG_RIG});
        ASSERT_TRUE(dialog.Start("/usr/bin/env", args));
        ASSERT_EQ(dialog.FirstLine(), "shown") << dialog.Errors();
    }

    // The recorded attempts on this unit, oldest first.
    std::vector<json> Attempts() const
    {
        const CommandResult run = LumoUpdate(m_folder, "--history --json", "2>/dev/null");
        const json all = json::parse(run.output, nullptr, false);
        std::vector<json> mine;
        if (!all.is_array())
        {
            ADD_FAILURE() << run.output;
            return mine;
        }
        for (const json& attempt : all)
        {
            if (attempt.value("unit", json()) == Path())
            {
                mine.insert(mine.begin(), attempt);
            }
        }
        return mine;
    }

    CTestFolder m_folder;
    CSimProcess m_sim;
};

TEST_P(PowerCut, TheUnitComesBackAndTheNextAttemptUpdatesIt)
{
    const std::string frontEnd = GetParam().frontEnd;
    // A cut while writing fails the attempt; a cut after the last answer leaves it whole.
    const bool firstFails = std::string(Moment().name) != "AfterTheLastWrite";
    if (frontEnd == "console" || frontEnd == "all")
    {
        const std::string options = frontEnd == "all" ? "--all" : "";
        const CommandResult first = LumoUpdate(m_folder, options);
        EXPECT_EQ(first.status, firstFails ? 3 : 0) << first.output;
        ASSERT_TRUE(WaitFor(Moment().backAs, false)) << m_sim.Errors();
        const CommandResult second = LumoUpdate(m_folder, options + " --verify");
        EXPECT_EQ(second.status, 0) << second.output;
    }
    else if (frontEnd == "dialog")
    {
        {
            CSimProcess dialog;
            StartDialog(dialog);
            // The attempt ends at its box (the chunk failure, or the success), which waits.
            ASSERT_TRUE(WaitFor(firstFails ? "failed trying to write" : kSuccess, true))
                << Log() << dialog.Errors();
            ASSERT_TRUE(WaitFor(Moment().backAs, false)) << m_sim.Errors();
            dialog.Signal(SIGTERM);
            EXPECT_EQ(dialog.Wait(), 128 + SIGTERM) << dialog.Errors();
        }
        CSimProcess dialog;
        StartDialog(dialog);
        ASSERT_TRUE(WaitFor(kSuccess, true, firstFails ? 1 : 2)) << Log() << dialog.Errors();
        dialog.Signal(SIGTERM);
        EXPECT_EQ(dialog.Wait(), 128 + SIGTERM) << dialog.Errors();
        // The dialog reads nothing back: the console confirms what it wrote.
        const CommandResult verify = LumoUpdate(m_folder, "--verify");
        EXPECT_EQ(verify.status, 0) << verify.output;
    }
    else
    {
        std::vector<std::string> args = LumoUpdateEnvironment(m_folder);
        // Without --verify, whose reads would move the packet the power is cut at.
        args.insert(args.end(), {LUMO_UPDATE, "--watch"});
        CSimProcess station;
        ASSERT_TRUE(station.Start("/usr/bin/env", args));
        std::string output;
        const std::string updated = Path() + ": updated  " + kSuccess;
        // The unit that came back is a new arrival, updated in its turn.
        while (Count(output, updated) < (firstFails ? 1U : 2U))
        {
            const std::string line = station.NextLine();
            ASSERT_FALSE(line.empty()) << output << station.Errors() << m_sim.Errors();
            output += line + "\n";
        }
        station.Signal(SIGINT);
        for (std::string line = station.NextLine(); !line.empty(); line = station.NextLine())
        {
            output += line + "\n";
        }
        EXPECT_EQ(station.Wait(), firstFails ? 3 : 0) << output;
        EXPECT_EQ(Count(output, Path() + ": arrived"), 2U) << output;
        EXPECT_NE(
            output.find("Station: 2 attempts, " + std::string(firstFails ? "1" : "2") + " updated"),
            std::string::npos)
            << output;
        const CommandResult verify = LumoUpdate(m_folder, "--verify");
        EXPECT_EQ(verify.status, 0) << verify.output;
    }

    // What the unit said of itself: its application the first time; the second time its boot
    // code after a cut in its software.
    const std::string log = Log();
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("USB found") != std::string::npos)
        {
            found.push_back(line.substr(line.find("USB found")));
        }
    }
    ASSERT_GE(found.size(), 2U) << log;
    EXPECT_EQ(found[0], kAppLine) << log;
    EXPECT_EQ(found[1], Moment().boot ? kBootLine : kAppLine) << log;

    // Both attempts of the same unit, by its path and, where it has one, its serial number.
    const std::vector<json> attempts = Attempts();
    ASSERT_GE(attempts.size(), 2U);
    const json& cut = attempts[0];
    const json& again = attempts[1];
    EXPECT_EQ(cut.value("result", -1), firstFails ? 3 : 0) << cut.dump();
    EXPECT_EQ(again.value("result", -1), 0) << again.dump();
    EXPECT_EQ(again.value("boot", json()), json(Moment().boot)) << again.dump();
    EXPECT_EQ(cut.value("serial", json()), again.value("serial", json()));
    // The last attempt read every payload back.
    EXPECT_TRUE(attempts.back().value("verified", false)) << attempts.back().dump();
    EXPECT_EQ(attempts.back().value("result", -1), 0) << attempts.back().dump();
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const char* frontEnd : {"console", "dialog", "all", "watch"})
    {
        for (const ::Moment& moment : kMoments)
        {
            cases.push_back({frontEnd, moment});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachFrontEndAndMoment, PowerCut, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info)
                         { return std::string(info.param.frontEnd) + info.param.moment.name; });

} // namespace
