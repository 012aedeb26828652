// A unit known by its serial number, and the events a script reads, through lumo-update and
// display-unit-sim run as processes: --list --json, --device serial:SN, --all --json joined with
// --history --json, the JSON event stream of a single update and of a station, and --only.
#include "LumoUpdateRun.h"
#include "SimProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using nlohmann::json;

// The same sentence is looked for in the result event, on standard error, on the board and in the
// log, so a change of wording is made here once.
const char kSuccess[] = "Successfully updated the Vantor Plus Display.";

// Simulators for one test share a folder, and a test may start several of them, each with its own
// units.
class Identity : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(m_folder / "units");
        std::filesystem::permissions(m_folder / "units", std::filesystem::perms::owner_all);
    }

    // Serves units with display-unit-sim's options (one process per call).
    void Serve(std::vector<std::string> options)
    {
        // The vector holds pointers, so a simulator stays where it is when a later call makes the
        // vector grow. The reference itself is good only until that next call.
        auto& sim = m_sims.emplace_back(std::make_unique<CSimProcess>());
        // --dir goes in front, so options that depend on their order, such as --unit before
        // --type, keep it.
        options.insert(options.begin(), {"--dir", (m_folder / "units").string()});
        ASSERT_TRUE(sim->Start(DISPLAY_UNIT_SIM, options));
        ASSERT_EQ(sim->FirstLine().rfind("ready:", 0), 0U) << sim->Errors();
    }

    // The name by which lumo-update knows a simulated unit: it is taken by --only and comes back
    // in the "unit" and "path" fields.
    std::string Path(const std::string& name) const
    {
        return "sim:" + (m_folder / "units" / name).string();
    }

    // By default messages and output come back together, which suits a search for a text. Tests
    // that parse JSON pass another redirection, since one message among the output would make it
    // unreadable.
    CommandResult Run(const std::string& options, const std::string& redirect = "2>&1")
    {
        return LumoUpdate(m_folder, options, redirect);
    }

    CTestFolder m_folder;
    // Destroyed before m_folder, so the simulators go before the folder that they serve from.
    std::vector<std::unique_ptr<CSimProcess>> m_sims;
};

// Every line of a JSON event stream, parsed; a line that is not JSON fails the test.
std::vector<json> EventLines(const std::string& output)
{
    std::vector<json> events;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        // With exceptions turned off, a bad line becomes a discarded value instead of a throw. The
        // check below reports it with its text, and the remaining lines are still read.
        events.push_back(json::parse(line, nullptr, false));
        EXPECT_FALSE(events.back().is_discarded()) << "not JSON: " << line;
    }
    return events;
}

// The kinds of the events, in order.
std::vector<std::string> Kinds(const std::vector<json>& events)
{
    std::vector<std::string> kinds;
    for (const json& event : events)
    {
        // An event without a kind becomes "?", which shows up as a difference in the caller's
        // comparison.
        kinds.push_back(event.value("event", "?"));
    }
    return kinds;
}

// What every event carries: its kind, the time in UTC with milliseconds, and the unit's fields.
void ExpectCommonFields(const json& event)
{
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    // Has to stop here when the field is missing, because reading an absent key of a const json
    // object is undefined.
    ASSERT_TRUE(event.contains("time")) << event;
    EXPECT_TRUE(std::regex_match(event["time"].get<std::string>(), time)) << event;
    for (const char* key : {"attempt_id", "unit", "serial"})
    {
        // Only the key's presence is asked for; its value may be null, as the serial number is for
        // a unit that has none.
        EXPECT_TRUE(event.contains(key)) << key << " in " << event;
    }
}

// The first line names the format and its version.
void ExpectFormatLine(const json& first)
{
    // The defaults differ from the values expected, so a missing field fails like a wrong one.
    EXPECT_EQ(first.value("event", ""), "format") << first;
    EXPECT_EQ(first.value("format", ""), "lumo-update-events") << first;
    EXPECT_EQ(first.value("version", 0), 1) << first;
}

TEST_F(Identity, ListShowsEachUnitsSerialNumberOrNull)
{
    // The second unit is told to have no serial number. The first keeps the simulator's own, which
    // is "SIM-" and the unit's name.
    Serve({"--units", "2", "--unit", "1", "--no-serial"});
    const CommandResult list = Run("--list --json", "2>/dev/null");
    ASSERT_EQ(list.status, 0) << list.output;
    const json units = json::parse(list.output);
    ASSERT_EQ(units.size(), 2U) << units;
    EXPECT_EQ(units[0]["path"], Path("unit0"));
    EXPECT_EQ(units[0]["serial"], "SIM-unit0");
    // null and not an empty string, so a script can tell a missing number from one that was read.
    EXPECT_TRUE(units[1]["serial"].is_null()) << units[1];
}

TEST_F(Identity, DeviceBySerialTakesThatUnitAndRefusesNoneOrTwo)
{
    // unit0 and unit2 get the same number on purpose, to make the lookup ambiguous; the second
    // simulator adds a unit that can be found by its own.
    Serve({"--units", "3", "--unit", "0", "--serial", "TWIN", "--unit", "2", "--serial", "TWIN"});
    Serve({"--name", "far", "--serial", "LU-0042"});

    // Found wherever it sits: the other units stay untouched.
    const CommandResult found = Run("--device serial:LU-0042 --json", "2>/dev/null");
    EXPECT_EQ(found.status, 0) << found.output;
    const std::vector<json> events = EventLines(found.output);
    // Guards back() below, and asks for more than the format line and a result.
    ASSERT_GE(events.size(), 3U) << found.output;
    EXPECT_EQ(events.back()["event"], "result");
    EXPECT_EQ(events.back()["unit"], Path("far"));
    EXPECT_EQ(events.back()["serial"], "LU-0042");
    EXPECT_EQ(events.back()["code"], 0);

    struct Refused
    {
        const char* device;
        int status;
        std::string says;
    };
    // The two statuses part the causes: 1 when the lookup finds no unit or more than one, 64 when
    // the option itself is incomplete. The message for twins names both paths, so the person can
    // choose one.
    const Refused refused[] = {
        {"serial:NONE-SUCH", 1, "no display unit has the serial number NONE-SUCH"},
        {"serial:TWIN", 1,
         "2 display units have the serial number TWIN (" + Path("unit0") + ", " + Path("unit2") +
             "): take one by its path with --device PATH"},
        {"serial:", 64, "--device: 'serial:' names no serial number"},
    };
    for (const Refused& r : refused)
    {
        // --yes keeps a question from holding up the run, and the default redirection brings the
        // error text into the output.
        const CommandResult run = Run(std::string("--device ") + r.device + " --yes");
        EXPECT_EQ(run.status, r.status) << r.device << "\n" << run.output;
        EXPECT_NE(run.output.find(r.says), std::string::npos) << r.device << "\n" << run.output;
        EXPECT_EQ(run.output.find("USB found"), std::string::npos) << "nothing was opened";
    }
}

TEST_F(Identity, ASingleUpdatesEventsComeInOrderOnStandardOutputAndItsTextsOnStandardError)
{
    Serve({"--name", "one", "--serial", "LU-1"});
    // Standard error goes to a file so that both streams can be checked apart from one run.
    const CommandResult run = Run("--json --verify", "2>" + (m_folder / "err.txt").string());
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<json> events = EventLines(run.output);
    ASSERT_GE(events.size(), 4U) << run.output;
    ExpectFormatLine(events.front());

    // arrived, identified, then per payload: payload (progress) readback; result last.
    std::vector<std::string> expected = {"format", "arrived", "identified"};
    for (int step = 1; step <= 7; ++step)
    {
        // --verify adds a readback after each payload, so the seven payloads give 14 events
        // between "identified" and "result".
        expected.insert(expected.end(), {"payload", "readback"});
    }
    expected.push_back("result");
    std::vector<std::string> kinds = Kinds(events);
    // Progress events are taken out before the comparison, as the test does not fix how many there
    // are.
    kinds.erase(std::remove(kinds.begin(), kinds.end(), "progress"), kinds.end());
    EXPECT_EQ(kinds, expected) << run.output;

    // Taken from "arrived", the first event after the format line; the loop starts there too, as
    // the format line belongs to no unit.
    const std::string id = events[1]["attempt_id"];
    int step = 0;
    for (std::size_t i = 1; i < events.size(); ++i)
    {
        const json& event = events[i];
        ExpectCommonFields(event);
        EXPECT_EQ(event["attempt_id"], id) << event;
        EXPECT_EQ(event["unit"], Path("one")) << event;
        EXPECT_EQ(event["serial"], "LU-1") << event;
        if (event["event"] == "payload")
        {
            // step goes up by one at each payload, and the readback that follows must carry the
            // same number. Payload 1, readback 1, payload 2 passes; a skipped or repeated step
            // does not.
            EXPECT_EQ(event["step"], ++step) << event;
        }
        if (event["event"] == "readback")
        {
            EXPECT_EQ(event["step"], step) << event;
            EXPECT_EQ(event["matched"], true) << event;
        }
    }
    const json& identified = events[2];
    EXPECT_EQ(identified["type"], 2);
    EXPECT_EQ(identified["version"], "7.11");
    EXPECT_EQ(identified["boot"], false);
    const json& result = events.back();
    EXPECT_EQ(result["code"], 0);
    EXPECT_EQ(result["text"], kSuccess);
    // The sum over all the payloads, the same number that --all reports for a complete unit.
    EXPECT_EQ(result["bytes"], 3931904);
    EXPECT_EQ(result["verified"], true);
    EXPECT_EQ(result["version_written"], "7.11");
    const std::string errors = ReadFileText(m_folder / "err.txt");
    EXPECT_NE(errors.find(kSuccess), std::string::npos) << errors;
    EXPECT_NE(errors.find("Sending Splash Screen Bitmap"), std::string::npos) << errors;
}

TEST_F(Identity, AllJsonRowsCarryWhatJoinsThemWithTheHistory)
{
    // unit0 can be updated and has a serial number; unit1 is refused and has none, so both the
    // filled and the null forms of the fields appear.
    Serve({"--units", "2", "--unit", "0", "--serial", "LU-A", "--unit", "1", "--type", "1",
           "--no-serial"});
    const CommandResult all = Run("--all --json --verify", "2>/dev/null");
    ASSERT_EQ(all.status, 5) << all.output;
    const json rows = json::parse(all.output);
    ASSERT_EQ(rows.size(), 2U) << rows;
    EXPECT_EQ(rows[0]["serial"], "LU-A");
    EXPECT_EQ(rows[0]["version_written"], "7.11");
    EXPECT_EQ(rows[0]["bytes_written"], 3931904);
    EXPECT_EQ(rows[0]["verified"], true);
    EXPECT_TRUE(rows[1]["serial"].is_null()) << rows[1];
    // A refused unit was never written to, so it has no version written, 0 bytes and nothing
    // verified, although --verify was given.
    EXPECT_TRUE(rows[1]["version_written"].is_null()) << rows[1];
    EXPECT_EQ(rows[1]["bytes_written"], 0);
    EXPECT_EQ(rows[1]["verified"], false);

    const CommandResult history = Run("--history --json", "2>/dev/null");
    ASSERT_EQ(history.status, 0) << history.output;
    // Keyed by attempt id because the history lists the newest first, so its order need not be
    // that of the rows.
    std::map<std::string, json> records;
    for (const json& record : json::parse(history.output))
    {
        records[record["attempt_id"]] = record;
    }
    for (const json& row : rows)
    {
        // Checked before the lookup below, since operator[] on the map would add an empty record
        // for an unknown id and hide the reason for the failure.
        ASSERT_TRUE(records.count(row["attempt_id"])) << row << "\n" << history.output;
        const json& record = records[row["attempt_id"]];
        EXPECT_EQ(record["unit"], row["unit"]);
        EXPECT_EQ(record["serial"], row["serial"]); // recorded from the unit the link opened
        EXPECT_EQ(record["result"], row["result"]);
        EXPECT_EQ(record["bytes_written"], row["bytes_written"]);
    }
}

TEST_F(Identity, AUnitMovedToAnotherPlaceKeepsOneHistoryUnderItsSerialNumber)
{
    // The same unit (its serial number) served at one socket, then at another.
    Serve({"--name", "left", "--serial", "LU-MOVED"});
    ASSERT_EQ(Run("--yes").status, 0);
    // The first simulator has to be gone before the second starts, or two units would carry the
    // same number.
    m_sims.back()->Stop(SIGTERM);
    Serve({"--name", "right", "--serial", "LU-MOVED"});
    ASSERT_EQ(Run("--yes").status, 0);
    // Asked for by serial number and not by path, which is what brings the runs at both places
    // into one list.
    const CommandResult history = Run("--history --unit serial:LU-MOVED --json", "2>/dev/null");
    ASSERT_EQ(history.status, 0) << history.output;
    const json records = json::parse(history.output);
    ASSERT_EQ(records.size(), 2U) << records;
    EXPECT_EQ(records[0]["unit"], Path("right")); // newest first
    EXPECT_EQ(records[1]["unit"], Path("left"));
    for (const json& record : records)
    {
        EXPECT_EQ(record["serial"], "LU-MOVED");
    }
}

// A station run as a process: its events on standard output, its board on standard error.
class Station : public Identity
{
protected:
    // env sets the variables and then runs the program. No shell is involved, so each option
    // arrives as one argument.
    void StartStation(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = LumoUpdateEnvironment(m_folder);
        args.push_back(LUMO_UPDATE);
        args.push_back("--watch");
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(m_station.Start("/usr/bin/env", args));
    }

    // Reads lines until one satisfies done (one read before counts); false when the station
    // stops saying anything.
    template <typename Done> bool ReadUntil(Done done)
    {
        // Lines already read are looked at first, because events of several units mix in no fixed
        // order. While waiting for one unit's result, the other's may have gone by.
        for (const std::string& line : m_lines)
        {
            if (done(line))
            {
                return true;
            }
        }
        for (;;)
        {
            const std::string line = m_station.NextLine();
            // An empty line is taken as the end of the output, so a station that printed a blank
            // line would end the search early.
            if (line.empty())
            {
                return false;
            }
            m_lines.push_back(line);
            if (done(line))
            {
                return true;
            }
        }
    }

    int Interrupt()
    {
        m_station.Signal(SIGINT);
        // A condition that is never met reads whatever the station still says, so its last lines
        // are in m_lines before the exit status is collected.
        ReadUntil([](const std::string&) { return false; });
        return m_station.Wait();
    }

    std::string Output() const
    {
        std::string text;
        for (const std::string& line : m_lines)
        {
            text += line + "\n";
        }
        return text;
    }

    // As a member of the derived class it is destroyed before the simulators and the folder of
    // Identity, so the station goes first.
    CSimProcess m_station;
    // Grows in the order of arrival and is never cleared, so Output() gives the complete text read
    // so far.
    std::vector<std::string> m_lines;
};

// True when line is the event kind of the unit at path.
bool IsEvent(const std::string& line, const char* kind, const std::string& path)
{
    // A line that is not JSON counts as no match here and is reported later by EventLines.
    const json event = json::parse(line, nullptr, false);
    return !event.is_discarded() && event.value("event", "") == kind &&
           event.value("unit", "") == path;
}

TEST_F(Station, EachUnitsEventsComeInOrderFromArrivalToLeaving)
{
    // Started before any unit exists, so both units arrive while the station is watching.
    StartStation({"--json", "--verify"});
    Serve({"--name", "wrong", "--type", "1", "--serial", "LU-W"});
    // Has a process of its own, apart from m_sims, so that it alone can be unplugged while the
    // wrong unit stays.
    auto good = std::make_unique<CSimProcess>();
    ASSERT_TRUE(
        good->Start(DISPLAY_UNIT_SIM, {"--dir", (m_folder / "units").string(), "--name", "good"}));
    ASSERT_EQ(good->FirstLine().rfind("ready:", 0), 0U);
    const std::string goodPath = Path("good");
    ASSERT_TRUE(
        ReadUntil([&](const std::string& line) { return IsEvent(line, "result", goodPath); }))
        << Output();
    ASSERT_TRUE(
        ReadUntil([&](const std::string& line) { return IsEvent(line, "result", Path("wrong")); }))
        << Output();
    EXPECT_EQ(good->Stop(SIGTERM), 0); // unplugged
    ASSERT_TRUE(ReadUntil([&](const std::string& line) { return IsEvent(line, "left", goodPath); }))
        << Output();
    // Ended only after "left" was seen, or the last event of the good unit could be missing. The
    // status is 5 because the other unit failed.
    EXPECT_EQ(Interrupt(), 5) << m_station.Errors();

    const std::vector<json> events = EventLines(Output());
    ASSERT_FALSE(events.empty());
    ExpectFormatLine(events.front());
    EXPECT_EQ(events.front()["front_end"], "lumo-update --watch");
    // Sorted by unit because the order is promised within one unit, not between two that are
    // served at the same time.
    std::map<std::string, std::vector<json>> byUnit;
    for (std::size_t i = 1; i < events.size(); ++i)
    {
        ExpectCommonFields(events[i]);
        byUnit[events[i]["unit"]].push_back(events[i]);
    }
    std::vector<std::string> good7 = {"arrived", "identified"};
    for (int step = 1; step <= 7; ++step)
    {
        good7.insert(good7.end(), {"payload", "readback"});
    }
    good7.insert(good7.end(), {"result", "left"});
    std::vector<std::string> kinds = Kinds(byUnit[goodPath]);
    kinds.erase(std::remove(kinds.begin(), kinds.end(), "progress"), kinds.end());
    EXPECT_EQ(kinds, good7) << Output();
    // Compared without removing progress: a refused unit must have no payload and no progress. It
    // has no "left" either, as it was still plugged in when the station ended.
    EXPECT_EQ(Kinds(byUnit[Path("wrong")]),
              (std::vector<std::string>{"arrived", "identified", "result"}))
        << Output();

    // One attempt id from arrival to leaving; the serial number on every event.
    for (const auto& [path, list] : byUnit)
    {
        for (const json& event : list)
        {
            EXPECT_EQ(event["attempt_id"], list.front()["attempt_id"]) << event;
            EXPECT_EQ(event["serial"], path == goodPath ? "SIM-good" : "LU-W") << event;
        }
    }
    EXPECT_EQ(byUnit[Path("wrong")].back()["code"], 5);
    // The last event of the good unit is "left", so its result is the one before.
    EXPECT_EQ(byUnit[goodPath][byUnit[goodPath].size() - 2]["code"], 0);
    // The board went to standard error.
    EXPECT_NE(m_station.Errors().find(goodPath + ": updated  " + kSuccess), std::string::npos)
        << m_station.Errors();
}

TEST_F(Station, OnlyTheUnitsNamedAreServedAndTheOthersAreShownAsIgnored)
{
    // One unit is to be named by its path, one by its serial number, and unit1 by neither.
    Serve({"--units", "3", "--unit", "2", "--serial", "LU-C"});
    StartStation({"--only", Path("unit0"), "--only", "serial:LU-C"});
    for (const char* name : {"unit0", "unit2"})
    {
        // Without --json the station's standard output carries these plain lines. The whole line
        // is compared, so extra text on it would not match.
        const std::string done = Path(name) + ": updated  " + kSuccess;
        ASSERT_TRUE(ReadUntil([&](const std::string& line) { return line == done; })) << Output();
    }
    const std::string ignored = Path("unit1") + ": ignored (not among --only)";
    ASSERT_TRUE(ReadUntil([&](const std::string& line) { return line == ignored; })) << Output();
    // Status 0 although unit1 was not updated: an ignored unit is neither an attempt nor a
    // failure.
    EXPECT_EQ(Interrupt(), 0) << m_station.Errors();
    EXPECT_NE(Output().find("Station: 2 attempts, 2 updated, 0 failed"), std::string::npos)
        << Output();
    const std::string log = ReadFileText(m_folder / "TQUpdate.log");
    std::size_t blocks = 0;
    // Counts the places where the success text stands in the log, moving on from one past the last
    // match. Two updates give 2, so a third would mean that the ignored unit was written.
    for (std::size_t at = log.find(kSuccess); at != std::string::npos;
         at = log.find(kSuccess, at + 1))
    {
        ++blocks;
    }
    EXPECT_EQ(blocks, 2U) << log;
}

TEST_F(Identity, OnlyIsRefusedWithoutWatchAndWithoutAUnitName)
{
    // Three ways to misuse the option: without --watch, with an empty serial number, and with
    // nothing after it. They give the same status 64 as the empty serial number after --device,
    // and no simulator is needed.
    for (const std::string& options :
         {std::string("--only ") + Path("unit0"), std::string("--watch --only serial:"),
          std::string("--watch --only")})
    {
        const CommandResult run = Run(options);
        EXPECT_EQ(run.status, 64) << options << "\n" << run.output;
    }
}

} // namespace
