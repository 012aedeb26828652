// lumo-update --history over a history of thousands of attempts, as people, scripts and
// spreadsheets read it: every record once, newest first, in the table, the JSON and the CSV;
// the CSV opened by LibreOffice Calc keeps times as dates and times, versions as written and
// names that look like formulas as texts; on an 80-column terminal in tmux every row fits.
#include "FormatText.h"
#include "LocalHistory.h"
#include "LumoUpdateRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{

using nlohmann::json;

// Fills histories through CLocalHistory, then runs lumo-update --history on them and checks what
// it prints. Attempt(n) depends on nothing but n, so it serves both as the stored record and as
// the expected one, and newest first simply means n counting down. The HistoryOutput tests share
// one large history that is written once, while the spreadsheet and terminal tests write small
// ones of their own. Those two also need LibreOffice and tmux, which they drive through shell
// commands. Several expected counts are derived from this number and the 40 units in Attempt.
constexpr int kAttempts = 3000;

// Attempt n of a made-up history: 40 units, every fifth without a serial number, a new
// minute each; the serial numbers of units 0-19 also seen at a second port.
AttemptRecord Attempt(int n)
{
    AttemptRecord record;
    record.attemptId = FormatText("00000000-0000-4000-8000-%012d", n);
    record.revision = 3;
    // A higher n always gives a later text within kAttempts, so comparing the strings compares the
    // times. The last one, n = 2999, is day 1 + 2, hour 49 % 24 = 1 and minute 59:
    // 2026-12-03T01:59.
    record.startedAt =
        FormatText("2026-12-%02dT%02d:%02d:00.000Z", 1 + n / 1440, n / 60 % 24, n % 60);
    record.endedAt = record.startedAt;
    record.host = "station-" + std::to_string(n % 3);
    record.programVersion = "7.11";
    record.frontEnd = kFrontEndWatch;
    const int unit = n % 40;
    // The port changes with each round of 40 attempts while the serial number stays: n = 7 gives
    // usb:1-1.7:1.0 and n = 47 gives usb:1-2.7:1.0, both SN-0007.
    record.unitPath = FormatText("usb:1-%d.%d:1.0", 1 + n / 40 % 2, unit);
    if (unit % 5 != 0)
    {
        record.serial = FormatText("SN-%04d", unit);
    }
    record.machineType = 2;
    record.versionBefore = 0x07000500;
    // Every ninth attempt fails, counting from n = 0. A failed one leaves versionWritten unset.
    record.resultCode = n % 9 == 0 ? 3 : 0;
    if (record.resultCode == 0)
    {
        record.versionWritten = 0x07001000;
    }
    record.resultText = record.resultCode == 0 ? "Successfully updated." : "A write failed.";
    record.bytesWritten = static_cast<uint64_t>(n);
    record.durationMs = 1000;
    return record;
}

// The tests write to this path themselves and lumo-update finds it on its own, so it has to match
// the place the program derives from the test folder as its home.
std::filesystem::path HistoryFile(const CTestFolder& folder)
{
    return folder / ".local" / "state" / "lumo-update" / "history.sqlite3";
}

// Splits a text at a given line end. An end at the very close of the text adds no empty line, so
// "a\nb\n" gives two, and a last line without an end is kept. Empty lines in between are kept as
// well, which lets the callers compare exact counts.
std::vector<std::string> Lines(const std::string& text, const char* end = "\n")
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t next = text.find(end, at);
        lines.push_back(text.substr(at, next - at));
        at = next == std::string::npos ? text.size() : next + std::strlen(end);
    }
    return lines;
}

// The history belongs to the whole suite, so a test here may read it but must not run an update or
// add a record: the others count on exactly kAttempts records.
class HistoryOutput : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new CTestFolder();
        CLocalHistory history(HistoryFile(*s_folder), true);
        for (int n = 0; n < kAttempts; ++n)
        {
            history.Record(Attempt(n));
        }
        ASSERT_TRUE(history.Problem().empty()) << history.Problem();
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    // Standard error is dropped so that the result holds nothing but the JSON, CSV or table. A
    // wrong exit status is reported here, and the output is returned all the same.
    static std::string Run(const std::string& options)
    {
        const CommandResult run = LumoUpdate(*s_folder, "--history " + options, "2>/dev/null");
        EXPECT_EQ(run.status, 0) << options;
        return run.output;
    }

    static inline CTestFolder* s_folder = nullptr;
};

TEST_F(HistoryOutput, EveryFormatHasEveryRecordOnceNewestFirst)
{
    const json all = json::parse(Run("--json"));
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kAttempts));
    for (int i = 0; i < kAttempts; ++i)
    {
        // The exact size together with this match by position proves that no record is missing,
        // doubled or out of order: i = 0 must be n = 2999, and i = 2999 must be n = 0.
        const AttemptRecord expected = Attempt(kAttempts - 1 - i);
        const json& got = all[static_cast<std::size_t>(i)];
        ASSERT_EQ(got["attempt_id"], expected.attemptId) << i;
        // A unit without a serial number is null in the JSON, not an empty string.
        ASSERT_EQ(got["serial"], expected.serial.empty() ? json() : json(expected.serial));
        ASSERT_EQ(got["host"], expected.host);
        ASSERT_EQ(got["unit"], expected.unitPath);
        ASSERT_EQ(got["result"], *expected.resultCode);
    }

    const auto csv = Lines(Run("--csv"), "\r\n");
    ASSERT_EQ(csv.size(), static_cast<std::size_t>(kAttempts) + 1);
    for (int i = 0; i < kAttempts; ++i)
    {
        const AttemptRecord expected = Attempt(kAttempts - 1 - i);
        const std::string& line = csv[static_cast<std::size_t>(i) + 1];
        // rfind with position 0 tests for a prefix. The 23 characters kept of a time run up to the
        // milliseconds and leave out the Z, as in 2026-12-03T01:59:00.000, because the CSV gives
        // its times without it.
        ASSERT_EQ(line.rfind(expected.attemptId + "," + expected.startedAt.substr(0, 23) + "," +
                                 expected.endedAt.substr(0, 23) + "," + expected.host + "," +
                                 expected.serial + "," + expected.unitPath + ",",
                             0),
                  0U)
            << line;
    }

    const auto table = Lines(Run(""));
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kAttempts) + 1);
    const std::size_t serialAt = table[0].find("serial");
    for (int i = 0; i < kAttempts; ++i)
    {
        const AttemptRecord expected = Attempt(kAttempts - 1 - i);
        const std::string& line = table[static_cast<std::size_t>(i) + 1];
        // The table shows a time as date, space and time of day to the second, then two spaces and
        // the host: n = 2999 starts with "2026-12-03 01:59:00  station-2".
        ASSERT_EQ(line.rfind(expected.startedAt.substr(0, 10) + " " +
                                 expected.startedAt.substr(11, 8) + "  " + expected.host,
                             0),
                  0U)
            << line;
        // A serial number here is seven characters long, and a missing one is a dash padded to
        // that width. The column comes from the header, so this also checks that the rows line up
        // under it.
        ASSERT_EQ(line.substr(serialAt, 7), expected.serial.empty() ? "-      " : expected.serial)
            << line;
    }
}

TEST_F(HistoryOutput, AUnitMovedToAnotherPortIsOneHistoryUnderItsSerialNumber)
{
    const json one = json::parse(Run("--json --unit serial:SN-0007 --limit 5"));
    ASSERT_EQ(one.size(), 5U);
    std::set<std::string> ports;
    // Sorts after any time of this history, so the first record passes the comparison below.
    std::string previous = "9999";
    for (const json& record : one)
    {
        EXPECT_EQ(record["serial"], "SN-0007");
        EXPECT_LT(record["started_at"].get<std::string>(), previous);
        previous = record["started_at"];
        ports.insert(record["unit"].get<std::string>());
    }
    // Unit 7's records alternate between its two ports, so any five in a row contain both.
    EXPECT_EQ(ports.size(), 2U) << one.dump(1);
    // The bare serial number selects the same unit as the serial: form does. 3000 / 40 gives 75
    // records.
    EXPECT_EQ(json::parse(Run("--json --unit SN-0007")).size(),
              static_cast<std::size_t>(kAttempts / 40));
    // Selecting by path splits the history by port. Of unit 7's 75 rounds, counted from 0, the 37
    // odd ones use port 2, which is what the integer division 75 / 2 gives.
    EXPECT_EQ(json::parse(Run("--json --unit usb:1-2.7:1.0")).size(),
              static_cast<std::size_t>(kAttempts / 40 / 2));
    const json failed = json::parse(Run("--json --result failed --unit SN-0009"));
    // Without this check an empty answer would pass the loop below. Unit 9 does have failures: n =
    // 9 and n = 369 are both divisible by 9.
    ASSERT_FALSE(failed.empty());
    for (const json& record : failed)
    {
        EXPECT_EQ(record["result"], 3);
    }
}

// LibreOffice Calc's view of a CSV file: each cell's value type and its text, read back from
// the flat OpenDocument file that Calc converts it to (a profile of its own in the folder).
std::vector<std::vector<std::pair<std::string, std::string>>> CalcCells(const CTestFolder& folder,
                                                                        const std::string& csv)
{
    const auto file = folder / "history.csv";
    std::ofstream(file, std::ios::binary) << csv;
    const CommandResult convert =
        RunCommand("cd " + folder.Path().string() + " && HOME=" + folder.Path().string() +
                   " timeout 120 soffice -env:UserInstallation=file://" +
                   (folder / "office").string() + " --headless --convert-to fods --outdir " +
                   folder.Path().string() + " " + file.string() + " 2>&1");
    EXPECT_EQ(convert.status, 0) << convert.output;
    std::ifstream in(folder / "history.fods");
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    // [\s\S] is used because a dot does not match a line break in this regex grammar. The lazy
    // repeat stops at the first closing tag, so one match does not run on into the next row.
    const std::regex row("<table:table-row[^>]*>([\\s\\S]*?)</table:table-row>");
    const std::regex cell("<table:table-cell([^>]*?)(/>|>([\\s\\S]*?)</table:table-cell>)");
    const std::regex type("office:value-type=\"([a-z]+)\"");
    const std::regex formula("table:formula=\"");
    const std::regex repeated("table:number-columns-repeated=\"([0-9]+)\"");
    const std::regex tag("<[^>]+>");
    for (auto r = std::sregex_iterator(xml.begin(), xml.end(), row); r != std::sregex_iterator();
         ++r)
    {
        std::vector<std::pair<std::string, std::string>> cells;
        // The iterators below point into this string, so it needs a name and must live as long as
        // the loop. The same holds for attributes and the match results in m.
        const std::string inner = (*r)[1];
        for (auto c = std::sregex_iterator(inner.begin(), inner.end(), cell);
             c != std::sregex_iterator(); ++c)
        {
            const std::string attributes = (*c)[1];
            std::smatch m;
            std::string kind = std::regex_search(attributes, m, type) ? m[1].str() : "empty";
            if (std::regex_search(attributes, formula))
            {
                // Keeps a formula apart from a plain text: a cell holding ="7.10" reads as
                // "string+formula", one typed as text reads as "string".
                kind += "+formula";
            }
            std::string text = std::regex_replace((*c)[3].str(), tag, "");
            text = std::regex_replace(text, std::regex("&apos;"), "'");
            text = std::regex_replace(text, std::regex("&quot;"), "\"");
            // The ampersand is decoded after the quotes, so that a literal "&amp;apos;" becomes
            // "&apos;" and is not decoded a second time.
            text = std::regex_replace(text, std::regex("&amp;"), "&");
            text = std::regex_replace(text, std::regex("^\\s+|\\s+$"), "");
            const int count =
                std::regex_search(attributes, m, repeated) ? std::stoi(m[1].str()) : 1;
            // One element can stand for a run of equal cells. Writing the run out keeps a cell's
            // index equal to its header's index, and the limit of 64 stops a long empty tail of
            // the row from being expanded in full.
            for (int i = 0; i < count && cells.size() < 64; ++i)
            {
                cells.emplace_back(kind, text);
            }
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

TEST(HistorySpreadsheet, CalcReadsTimesAsDatesKeepsVersionsAndTakesNoNameForAFormula)
{
    const CTestFolder folder;
    {
        CLocalHistory history(HistoryFile(folder), true);
        AttemptRecord record = Attempt(1);
        // These three values begin with =, @ and -, which a spreadsheet may take for the start of
        // a formula. The port path 4.10 below would lose its last digit if it were read as a
        // number.
        record.serial = "=1+1";
        record.unitPath = "@SUM(1;2)";
        record.host = "-3+4";
        record.usbBus = 1;
        record.usbPorts = "4.10";
        history.Record(record);
    }
    const CommandResult csv = LumoUpdate(folder, "--history --csv", "2>/dev/null");
    ASSERT_EQ(csv.status, 0);
    const auto rows = CalcCells(folder, csv.output);
    ASSERT_GE(rows.size(), 2U);
    const auto& header = rows[0];
    const auto& cells = rows[1];
    // Finds a cell by its column's name, so the checks do not depend on the column order. A row
    // that ends early gives an empty pair, and an unknown name fails the test.
    auto at = [&](const std::string& name)
    {
        for (std::size_t c = 0; c < header.size(); ++c)
        {
            if (header[c].second == name)
            {
                return c < cells.size() ? cells[c] : std::pair<std::string, std::string>();
            }
        }
        ADD_FAILURE() << "no column " << name;
        return std::pair<std::string, std::string>();
    };
    EXPECT_EQ(at("started (UTC)").first, "date") << at("started (UTC)").second;
    EXPECT_EQ(at("ended (UTC)").first, "date");
    EXPECT_EQ(at("version_written").second, "7.10");
    // Only the start is compared, because a version may arrive as a formula that yields a text
    // ("string+formula"). What matters is that 7.10 does not turn into the number 7.1. The names
    // below must be exactly "string".
    EXPECT_EQ(at("version_written").first.rfind("string", 0), 0U);
    EXPECT_EQ(at("version_written_word").second, "0x07001000");
    EXPECT_EQ(at("version_before").second, "7.05");
    EXPECT_EQ(at("program_version").second, "7.11");
    EXPECT_EQ(at("usb_ports").second, "4.10");
    for (const char* outside : {"serial", "unit", "host"})
    {
        SCOPED_TRACE(outside);
        EXPECT_EQ(at(outside).first, "string") << "a text, never a formula";
    }
    EXPECT_EQ(at("serial").second, "'=1+1");
    EXPECT_EQ(at("unit").second, "'@SUM(1;2)");
    EXPECT_EQ(at("host").second, "'-3+4");
    EXPECT_EQ(at("result").first, "float");
    EXPECT_EQ(at("bytes_written").second, "1");
}

TEST(HistoryTerminal, EveryRowFitsAnEightyColumnTerminal)
{
    const CTestFolder folder;
    {
        CLocalHistory history(HistoryFile(folder), true);
        for (int n = 0; n < 30; ++n)
        {
            AttemptRecord record = Attempt(n);
            record.unitPath = "sim:/run/user/1000/lumo-units/unit" + std::to_string(n);
            record.resultText = "Unable to open a connection with your machine. Please make sure "
                                "the machine is turned On";
            history.Record(record);
        }
    }
    std::string command = "env";
    for (const std::string& variable : LumoUpdateEnvironment(folder))
    {
        command += " " + variable;
    }
    const std::string session = "lumo-history-" + std::to_string(::getpid());
    const auto done = folder / "done";
    // The settings are part of the command because a tmux server that is already running gives new
    // sessions its own environment. The file "done" marks the end of the output, and the sleep
    // keeps the pane open so that it can still be captured.
    const CommandResult start = RunCommand(
        "tmux new-session -d -s " + session + " -x 80 -y 40 '" + command +
        " " LUMO_UPDATE " --history --limit 20; touch " + done.string() + "; sleep 60' 2>&1");
    ASSERT_EQ(start.status, 0) << start.output;
    for (int i = 0; i < 200 && !std::filesystem::exists(done); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const CommandResult screen = RunCommand("tmux capture-pane -p -J -t " + session);
    // The session is ended before the checks, so a failed assertion does not leave it running.
    RunCommand("tmux kill-session -t " + session);
    ASSERT_TRUE(std::filesystem::exists(done));
    const auto lines = Lines(screen.output);
    std::size_t rows = 0;
    for (const std::string& line : lines)
    {
        if (line.find("…") != std::string::npos || line.rfind("started", 0) == 0)
        {
            ++rows;
        }
        if (line.rfind("2026-12-01", 0) == 0)
        {
            EXPECT_NE(line.find("…"), std::string::npos) << "the long text is cut: " << line;
            EXPECT_NE(line.find("/unit"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(rows, 21U) << "a header and 20 rows, one line each:\n" << screen.output;
}

} // namespace
