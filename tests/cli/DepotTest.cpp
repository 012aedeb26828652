// The pieces of a run over several units: its command line, the one downgrade answer, the
// board's plain lines and the final table.
#include "CommandLine.h"
#include "DepotBoard.h"
#include "DepotTable.h"
#include "DowngradeArbiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{

// Calls the parts of a run over several units directly, with no process, device or terminal: the
// option parser, the arbiter that gathers downgrade questions, the board and the table. The
// arbiter test needs a second thread, because Ask holds its caller until the other units have
// asked or passed. The board tests draw into a temporary file, which Written reads back and closes
// once the board is gone. Parser errors are matched by a piece of their text, while the plain
// board lines and the table are compared whole, so one changed space there fails.
TEST(DepotCommandLine, TakesTheNewOptionsAndRefusesWhatDoesNotGoTogether)
{
    std::string error;
    auto options = ParseCommandLine({"--all", "--verify", "--json", "--yes"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->all && options->verify && options->json && options->yes);

    options = ParseCommandLine({"--watch", "--yes", "--verify"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->watch && options->yes && options->verify && !options->all);

    // --only may be given more than once and keeps its order. The value's form picks the kind: the
    // "serial:" prefix gives Serial, and a bare bus and port path such as 1-4.2 gives UsbPorts.
    options =
        ParseCommandLine({"--watch", "--json", "--only", "serial:LU-1", "--only", "1-4.2"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->watch && options->json);
    ASSERT_EQ(options->only.size(), 2U);
    EXPECT_EQ(options->only[0].kind, UnitSelector::Kind::Serial);
    EXPECT_EQ(options->only[1].kind, UnitSelector::Kind::UsbPorts);
    options = ParseCommandLine({"--json", "--device", "serial:LU-1"}, error);
    ASSERT_TRUE(options) << "a single update's events: " << error;

    options = ParseCommandLine({"--read", "0x80000000", "4096", "out.bin"}, error);
    ASSERT_TRUE(options) << error;
    ASSERT_TRUE(options->read);
    EXPECT_EQ(options->read->address, 0x80000000U);
    EXPECT_EQ(options->read->length, 4096U);
    EXPECT_EQ(options->read->file, "out.bin");
    // 0xFFFFFF00 + 256 is 0x100000000, one past the last 32-bit address, so this read ends exactly
    // on 0xFFFFFFFF. A sum kept in 32 bits would wrap to 0 here. The table below refuses the same
    // start with 257.
    options = ParseCommandLine({"--read", "0xFFFFFF00", "256", "x"}, error);
    ASSERT_TRUE(options) << "the last byte of the address space can be read: " << error;

    // Pairs a refused command line with a piece of the message it must give. The limits are tried
    // from both sides: length 0 and 268435457 fail around the range 1 to 268435456, and address
    // 0x100000000 is the first that needs more than 32 bits.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--all", "--device", "sim:/x/unit0"}, "--device names one"},
        {{"--all", "--list"}, "give one of"},
        {{"--watch", "--all"}, "give one of --list, --all, --watch, --read, --history"},
        {{"--watch", "--device", "sim:/x/unit0"}, "--watch updates every unit plugged in"},
        {{"--json", "--read", "0", "1", "f"}, "--json goes with an update, --list, --all"},
        {{"--only", "sim:/x/unit0"}, "--only goes with --watch"},
        {{"--all", "--only", "serial:A"}, "--only goes with --watch"},
        {{"--watch", "--only", "serial:"}, "--only: 'serial:' names no serial number"},
        {{"--watch", "--only"}, "--only needs"},
        {{"--device", "serial:"}, "--device: 'serial:' names no serial number"},
        {{"--history", "--all"}, "give one of --list, --all, --watch, --read, --history"},
        {{"--history", "--device", "sim:/x/unit0"}, "--device go with an update"},
        {{"--list", "--history-server", "host=db"}, "--history-server goes with an update"},
        {{"--list", "--verify"}, "--verify goes with an update"},
        {{"--list", "--ignore-power"}, "--ignore-power goes with an update"},
        {{"--history", "--ignore-power"}, "--ignore-power goes with an update"},
        {{"--find-file", "3", "--ignore-power"}, "--ignore-power goes with an update"},
        {{"--read", "1", "2"}, "--read needs ADDRESS LENGTH FILE"},
        {{"--read", "-1", "2", "f"}, "is not an address"},
        {{"--read", "0x100000000", "2", "f"}, "is not an address"},
        {{"--read", "0", "0", "f"}, "is not a length from 1 to 268435456"},
        {{"--read", "0", "268435457", "f"}, "is not a length"},
        {{"--read", "0xFFFFFF00", "257", "f"}, "pass the end"},
    };
    for (const auto& [args, says] : bad)
    {
        // The string is shared by the cases, and neighbours expect the same words, such as "--only
        // goes with --watch". Without the clear, a case that set no message could pass on the text
        // left by the one before.
        error.clear();
        EXPECT_FALSE(ParseCommandLine(args, error)) << says;
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
}

TEST(DowngradeArbiter, AsksOnceForEveryUnitThatAsksAfterTheOthersHaveShownTheirHand)
{
    std::atomic<int> asked{0};
    std::vector<CDowngradeArbiter::Question> seen;
    // std::nullopt means that no answer is known beforehand, so the arbiter has to call the
    // function. It gets the gathered questions in one call, and its result is what both Ask calls
    // return.
    CDowngradeArbiter arbiter({"a", "b", "c"}, std::nullopt,
                              [&](const auto& questions)
                              {
                                  ++asked;
                                  seen = questions;
                                  return true;
                              });
    std::atomic<bool> firstAnswered{false};
    std::thread first(
        [&]
        {
            EXPECT_TRUE(arbiter.Ask(0, "question a"));
            firstAnswered = true;
        });
    // Unit b has not shown whether it will ask: unit a waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This check cannot fail because of a slow machine: if the thread has not even started after
    // 50 ms, the flag is still false. An answer given too early is what it catches.
    EXPECT_FALSE(firstAnswered);
    arbiter.Passed(1);
    EXPECT_TRUE(arbiter.Ask(2, "question c"));
    // Either thread may be the one that runs the question function, and seen is a plain vector.
    // The join makes it complete and visible before it is read below.
    first.join();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].unit, "a");
    EXPECT_EQ(seen[0].text, "question a");
    EXPECT_EQ(seen[1].unit, "c");
}

TEST(DowngradeArbiter, AKnownAnswerIsGivenAtOnce)
{
    // Both values are tried because a known "no" must not be taken for "no answer known": an
    // optional holding false still has a value. The function throws, so a needless question fails
    // the test.
    for (const bool answer : {true, false})
    {
        CDowngradeArbiter arbiter({"a", "b"}, answer,
                                  [](const auto&) -> bool
                                  { throw std::logic_error("nobody is to be asked"); });
        EXPECT_EQ(arbiter.Ask(1, "question"), answer) << "unit a has not shown its hand yet";
    }
}

// Returns what was written to the file, up to 4096 bytes, and closes it, so the caller must not
// use the file afterwards. A longer text would be cut at that size.
std::string Written(std::FILE* file)
{
    std::rewind(file);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

TEST(DepotBoard, PlainLinesNameTheirUnit)
{
    std::FILE* file = std::tmpfile();
    {
        CDepotBoard board(file, false, {"sim:/u/unit0", "sim:/u/unit1"});
        board.Status(1, "Sending System Font to Vantor Plus Display...");
        // Plain output has no line for a payload under way: 992 of 1984 bytes leaves no trace in
        // the expected text, and reaching 1984 of 1984 gives the single "bytes written" line.
        board.Progress(0, "splash screen", 992, 1984);
        board.Progress(0, "splash screen", 1984, 1984);
        board.Message(1, "Error: first line\nsecond line");
        board.Close();
    }
    EXPECT_EQ(Written(file), "sim:/u/unit1: Sending System Font to Vantor Plus Display...\n"
                             "sim:/u/unit0:   splash screen: 1984 bytes written\n"
                             "sim:/u/unit1: Error: first line\n"
                             "sim:/u/unit1: second line\n");
}

TEST(DepotBoard, AStationsLinesGrowAsUnitsArriveAndAUnitBackTakesItsOldLine)
{
    std::FILE* file = std::tmpfile();
    {
        CDepotBoard board(file, true, {});
        board.VerifiesWrites(true);
        EXPECT_EQ(board.AddUnit("sim:/u/a"), 0U);
        EXPECT_EQ(board.AddUnit("sim:/u/b"), 1U);
        board.Progress(1, "splash screen", 1984, 1984);
        board.Finished(1, "updated");
        EXPECT_EQ(board.AddUnit("sim:/u/b"), 1U); // plugged in again
        board.Close();
    }
    const std::string text = Written(file);
    // Each drawing goes back up over exactly the lines the one before it drew.
    const std::string up = "\x1b[";
    std::vector<std::string> moves;
    for (std::size_t at = text.find(up); at != std::string::npos; at = text.find(up, at + 1))
    {
        // A sequence of interest ends in A (cursor up) or K (erase in line). For a move up, the
        // digits between the two-character start and the A are kept, so "\x1b[2A" yields "2".
        const std::size_t end = text.find_first_of("AK", at);
        if (text[end] == 'A')
        {
            moves.push_back(text.substr(at + 2, end - at - 2));
        }
    }
    // The moves fit the five calls after the first AddUnit: adding b goes up over one line, then
    // Progress, Finished, the second AddUnit of b and Close go up over two. A third line for the
    // returning unit would show here as a 3.
    EXPECT_EQ(moves, (std::vector<std::string>{"1", "2", "2", "2", "2"})) << text;
    EXPECT_NE(text.find("sim:/u/b  -  splash screen 1984 bytes, verifying\n"), std::string::npos);
    const std::string last = text.substr(text.rfind(up + "2A"));
    EXPECT_NE(last.find("sim:/u/b  -  waiting\n"), std::string::npos) << last;
    EXPECT_EQ(last.find("updated"), std::string::npos) << last;
}

TEST(DepotTable, RowsLineUpAndTheFirstFailureInListOrderIsTheExitStatus)
{
    std::vector<DepotRow> rows(3);
    rows[0] = {"sim:/u/unit0", 2U, 0x07001100, false, 0, "Successfully updated.", 2.25};
    rows[1] = {"sim:/u/unit1", std::nullopt, 0, false, 1, "Unable to open a connection", 0.5};
    rows[2] = {"sim:/u/unit2", 1U, 0x07001100, true, 5, "Improper Machine Type.", 0.75};
    // 2.25 and 0.75 are exact in binary and lie halfway between two tenths, so rounding half to
    // even prints 2.2 and 0.8. A row without a type shows "-" for its version too, and the boot
    // flag is added after the version.
    EXPECT_EQ(DepotTableText(rows),
              "unit          type                     before     result  text                "
              "         time\n"
              "sim:/u/unit0  Vantor Plus Display (2)  7.11       0       Successfully updated."
              "        2.2 s\n"
              "sim:/u/unit1  -                        -          1       Unable to open a "
              "connection  0.5 s\n"
              "sim:/u/unit2  Vantor Plus (1)          7.11 boot  5       Improper Machine Type."
              "       0.8 s\n");
    // Position decides, not size: row 1 with result 1 wins over row 2 with result 5. Clearing the
    // rows in turn moves the status to 5 and then to 0.
    EXPECT_EQ(DepotExitStatus(rows), 1);
    rows[1].result = 0;
    EXPECT_EQ(DepotExitStatus(rows), 5);
    rows[2].result = 0;
    EXPECT_EQ(DepotExitStatus(rows), 0);

    EXPECT_EQ(OneLine("\n\n  Your X must be running at least\nversion 1.00   software!\n"),
              "Your X must be running at least version 1.00 software!");
}

} // namespace
