// lumo-update in a real terminal (tmux, read back with capture-pane) against display-unit-sim:
// what a person sees at 80 and 120 columns, at 40, after the terminal is resized and after Ctrl+C,
// and long messages broken between words.
#include "LumoUpdateRun.h"
#include "SimProcess.h"
#include "TmuxTerminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// One or more simulated units in the test's folder, and lumo-update's command line for them.
class InATerminal : public testing::Test
{
protected:
    // The folder is narrowed to its owner whatever the umask is, before a simulator puts anything
    // in it.
    void SetUp() override
    {
        std::filesystem::create_directory(m_folder / "units");
        std::filesystem::permissions(m_folder / "units", std::filesystem::perms::owner_all);
    }

    // The options follow --dir, and the call returns once the simulator's first line starts with
    // "ready:", so a test can run lumo-update right after it. A failed ASSERT here leaves this
    // function but not the test that called it.
    void StartUnits(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {"--dir", (m_folder / "units").string()};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(m_sim.Start(DISPLAY_UNIT_SIM, args));
        ASSERT_EQ(m_sim.FirstLine().rfind("ready:", 0), 0U) << m_sim.Errors();
    }

    // Builds one shell line: env, the variables for this folder, the program, then the options as
    // given. The options are not quoted, which lets a test put a redirection such as "2>file" in
    // them.
    std::string Command(const std::string& options) const
    {
        std::string command = "env";
        for (const std::string& variable : LumoUpdateEnvironment(m_folder))
        {
            command += " " + variable;
        }
        // LUMO_UPDATE has to be a string literal macro, since it is joined to the blanks beside it
        // at compile time.
        return command + " " LUMO_UPDATE " " + options;
    }

    // Declared before m_sim and so destroyed after it: the simulator object goes first, while its
    // folder is still there.
    CTestFolder m_folder;
    CSimProcess m_sim;
};

// Ends each row with a newline, so a search in the result cannot match text that runs over two
// rows. Also used to print what was on the screen when a check fails.
std::string Joined(const std::vector<std::string>& rows)
{
    std::string text;
    for (const std::string& row : rows)
    {
        text += row + "\n";
    }
    return text;
}

// The rows of a message: the first row that it starts with, and the rows that go on with it (two
// blanks in), joined with a blank into joined, until that is as long as the message.
std::vector<std::string> RowsOfMessage(const std::vector<std::string>& lines,
                                       const std::string& message, std::string& joined)
{
    std::size_t first = 0;
    // The row is looked for as a prefix of the message, not the other way round. An empty row is a
    // prefix of anything, so rows shorter than 8 characters are passed over. With no match, first
    // ends at lines.size() and both results stay empty.
    while (first < lines.size() && (lines[first].size() < 8 || message.rfind(lines[first], 0) != 0))
    {
        ++first;
    }
    std::vector<std::string> rows;
    joined.clear();
    for (std::size_t row = first; row < lines.size() && joined.size() < message.size(); ++row)
    {
        // A row that is not indented belongs to the next message. Stopping here leaves joined too
        // short, and the caller's comparison with the message then fails.
        if (row > first && lines[row].rfind("  ", 0) != 0)
        {
            break;
        }
        if (row > first)
        {
            joined.push_back(' ');
        }
        // Skips the two blanks of a continuation row, which the check above has shown to be there.
        // "Cause: The display unit" and "  refused the request" give "Cause: The display unit
        // refused the request". A word cut in two would get a blank inside it and no longer equal
        // the message.
        joined.append(lines[row], row > first ? 2 : 0);
        rows.push_back(lines[row]);
    }
    return rows;
}

// The progress lines of a single update: those with a percentage.
std::vector<std::string> ProgressLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> progress;
    for (const std::string& line : lines)
    {
        // The two blanks after the sign are part of the match, so a percent sign in running text
        // is not taken for progress.
        if (line.find("%  ") != std::string::npos)
        {
            progress.push_back(line);
        }
    }
    return progress;
}

// Walks left from the first percent sign over the digits before it: in " 42%  " it stops at the
// blank and converts "42". The line must contain a percent sign, as those from ProgressLines do.
// With no digit before the sign the result is 0.
int PercentOf(const std::string& line)
{
    const std::size_t sign = line.find('%');
    std::size_t start = sign;
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9')
    {
        --start;
    }
    return std::atoi(line.substr(start, sign - start).c_str());
}

// Every payload's line, drawn in place and fitted to columns: one line each, the whole update's
// percentage rising to 100, each line narrower than the terminal.
void ExpectOneFittedLinePerPayload(const std::vector<std::string>& lines, int columns)
{
    const std::vector<std::string> progress = ProgressLines(lines);
    // A redraw that left its old line behind would give more than seven. It is an ASSERT because
    // front() and back() below need a line to exist.
    ASSERT_EQ(progress.size(), 7U) << Joined(lines);
    // The last column has to stay free, so at 80 columns a line may take 79.
    EXPECT_EQ(RowsWiderThan(progress, columns - 1), std::vector<std::string>{}) << Joined(lines);
    for (std::size_t i = 1; i < progress.size(); ++i)
    {
        EXPECT_GT(PercentOf(progress[i]), PercentOf(progress[i - 1])) << Joined(progress);
    }
    // The first payload's line stays at its finished state, where a percentage of that payload
    // alone would read 100. By bytes, 768256 of the 3931904 that a complete update reports is
    // about 19.5 percent.
    EXPECT_LT(PercentOf(progress.front()), 50) << "the whole update's share, not the payload's";
    EXPECT_EQ(PercentOf(progress.back()), 100);
    EXPECT_NE(progress.front().find("splash screen 768256/768256"), std::string::npos)
        << progress.front();
}

// The parameter is the terminal's width in columns.
class SingleUpdate : public InATerminal, public testing::WithParamInterface<int>
{
};

TEST_P(SingleUpdate, RedrawsItsProgressInPlaceAndLeavesAFewLines)
{
    const int columns = GetParam();
    StartUnits({});
    CTmuxTerminal terminal(columns, 24);
    ASSERT_TRUE(terminal.Run(Command("")));
    // Waiting for exit status 0 first means that the text read afterwards is the finished output,
    // with no line still being redrawn.
    ASSERT_EQ(terminal.WaitForEnd(), 0) << Joined(terminal.Everything());

    const std::vector<std::string> lines = terminal.Everything(true);
    ExpectOneFittedLinePerPayload(lines, columns);
    // Title, seven status texts and seven progress lines, the success and the log's place:
    // they fit on the screen (at 40 columns the status texts wrap, a few rows more).
    EXPECT_LE(terminal.ScrollbackRows(), columns >= 80 ? 0 : 12) << Joined(lines);
    const std::string all = Joined(lines);
    std::string success;
    // Only the joined text is used here, not the rows. The message has 73 characters: it fits one
    // row at 80 and 120 columns and has to be put together from several at 40.
    RowsOfMessage(lines,
                  "Vantor Plus Display Update: Successfully updated the Vantor Plus Display.",
                  success);
    EXPECT_EQ(success, "Vantor Plus Display Update: Successfully updated the Vantor Plus Display.")
        << all;
    EXPECT_EQ(all.find("Click OK"), std::string::npos) << "there is no OK button:\n" << all;
}

// 80 and 120 columns must leave the scrollback empty; 40 takes the branch that allows 12 rows.
INSTANTIATE_TEST_SUITE_P(Widths, SingleUpdate, testing::Values(80, 120, 40));

TEST_F(InATerminal, AResizeWhileTheDowngradeIsAskedFitsTheLinesToTheNewWidth)
{
    // This unit reports 8.00, which is newer than the 7.11 that the update writes, so lumo-update
    // asks before it goes on. That question holds the program still while the terminal is resized.
    StartUnits({"--version", "0x08000000"});
    CTmuxTerminal terminal(80, 24);
    ASSERT_TRUE(terminal.Run(Command("")));
    ASSERT_TRUE(terminal.WaitFor("Yes or No? [y/N]")) << Joined(terminal.Everything());
    terminal.Resize(40, 30);
    // Gives the program time to learn of the new size before the answer lets the update start.
    // Without the pause the first lines could still be fitted to 80 columns.
    RunCommand("sleep 0.2");
    terminal.SendKeys("y Enter");
    ASSERT_EQ(terminal.WaitForEnd(), 0) << Joined(terminal.Everything());
    // Checked against the new width: a program that had kept the width from its start could draw
    // lines of up to 79 columns here.
    ExpectOneFittedLinePerPayload(terminal.Everything(true), 40);
}

TEST_F(InATerminal, ADeclinedDowngradeSaysThatNothingWasWritten)
{
    StartUnits({"--version", "0x08000000"});
    CTmuxTerminal terminal(80, 24);
    ASSERT_TRUE(terminal.Run(Command("")));
    ASSERT_TRUE(terminal.WaitFor("Yes or No? [y/N]")) << Joined(terminal.Everything());
    terminal.SendKeys("C-d"); // the end of input: No
    // A refusal by the person ends with status 5, not 0, so a script can tell it from a finished
    // update.
    ASSERT_EQ(terminal.WaitForEnd(), 5) << Joined(terminal.Everything());
    EXPECT_TRUE(terminal.WaitFor("Nothing was written: the display unit keeps version 8.00.", 1s))
        << Joined(terminal.Everything());
}

TEST_F(InATerminal, AUnitThatStopsAnsweringIsWaitedForInTheOpen)
{
    StartUnits({"--hang-at", "300"}); // in the splash screen
    CTmuxTerminal terminal(80, 24);
    ASSERT_TRUE(terminal.Run(Command("")));
    // Status 3 is also what a refused chunk gives in LongMessages: the update had begun and could
    // not be completed.
    ASSERT_EQ(terminal.WaitForEnd(), 3) << Joined(terminal.Everything());
    const std::string all = Joined(terminal.Everything(true));
    // Counted in place from 2 s on; the line that counted stays.
    const std::size_t waited = all.find("Waiting for the display unit to answer: ");
    ASSERT_NE(waited, std::string::npos) << all;
    // 40 is the length of the text searched for above, its last blank included, so the conversion
    // starts at the number and stops at the first character that is not a digit. The two must be
    // changed together.
    EXPECT_GE(std::atoi(all.c_str() + waited + 40), 2) << all;
    // The waiting line must stand above the failure: the person sees the wait before being told
    // that it was in vain.
    EXPECT_LT(waited, all.find("failed trying to write the next 992 chunk")) << all;
}

TEST_F(InATerminal, TheInterruptsNoticeFitsEightyColumnsInWholeWords)
{
    StartUnits({"--no-reply", "2"}); // the pre-write before the splash screen, in flight
    CTmuxTerminal terminal(80, 24);
    ASSERT_TRUE(terminal.Run(Command("")));
    // The key must not be sent earlier: this text shows that the update has reached the splash
    // screen, where the unanswered request keeps an exchange open for the interrupt to meet.
    ASSERT_TRUE(terminal.WaitFor("Sending Splash Screen Bitmap")) << Joined(terminal.Screen());
    terminal.SendKeys("C-c");
    ASSERT_EQ(terminal.WaitForEnd(), 6) << Joined(terminal.Everything());

    // The lines as written, each wrapped row joined to the one before it.
    const std::vector<std::string> lines = terminal.Everything(true);
    std::size_t first = 0;
    while (first < lines.size() && lines[first].rfind("Interrupted: ", 0) != 0)
    {
        ++first;
    }
    // Makes sure that the notice has a second row before two rows are copied out. If the notice
    // was not found, first equals lines.size() and this fails too.
    ASSERT_LT(first + 1, lines.size()) << Joined(lines);
    const std::vector<std::string> notice(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                          lines.begin() + static_cast<std::ptrdiff_t>(first) + 2);
    EXPECT_EQ(RowsWiderThan(notice, 79), std::vector<std::string>{}) << Joined(lines);
    // The notice's second row is not indented, so RowsOfMessage cannot be used. Joining the two
    // rows with one blank gives the exact sentence only if the break fell between words.
    EXPECT_EQ(notice[0] + " " + notice[1],
              "Interrupted: stopping after the exchange in flight (interrupt again to end at "
              "once, leaving the unit as it is).")
        << Joined(lines);
    EXPECT_NE(Joined(lines).find("Error: The update was interrupted before it was complete."),
              std::string::npos)
        << Joined(lines);
}

class LongMessages : public InATerminal, public testing::WithParamInterface<int>
{
};

TEST_P(LongMessages, BreakBetweenWordsIntoRowsNarrowerThanTheTerminal)
{
    const int columns = GetParam();
    // The two failures are treated differently: the refused pre-write gives a note and the update
    // goes on, while the refused chunk ends it with status 3. Request 300 is chunk 298 because two
    // requests come before the first chunk. By then 297 chunks of 992 bytes are written, which is
    // the 294624 in the message below.
    StartUnits({"--write-zero", "2", "--write-zero", "300"}); // the pre-write, then chunk 298
    CTmuxTerminal terminal(columns, 40);
    ASSERT_TRUE(terminal.Run(Command("")));
    ASSERT_EQ(terminal.WaitForEnd(), 3) << Joined(terminal.Everything());

    const std::vector<std::string> lines = terminal.Everything(true);
    const char* const messages[] = {
        "Note: the unit did not take the 8-byte write to 0xFFFFFFFF before the splash screen (it "
        "confirmed 0 bytes); older units refuse it, and the update goes on.",
        "Vantor Plus Display Update: Written 294624 bytes so far, but failed trying to write the "
        "next 992 chunk",
        "Cause: The display unit refused the request while the splash screen was written.",
        "What to do: the unit holds an incomplete update; switch the machine off and on again, "
        "then run lumo-update again until it reports success.",
    };
    for (const std::string message : messages)
    {
        std::string joined;
        const std::vector<std::string> rows = RowsOfMessage(lines, message, joined);
        // Compared before the widths, since a message that was not found gives no rows, and no
        // rows are never too wide.
        EXPECT_EQ(joined, message) << Joined(lines);
        EXPECT_EQ(RowsWiderThan(rows, columns - 1), std::vector<std::string>{}) << Joined(lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, LongMessages, testing::Values(80, 40));

TEST_F(InATerminal, LongMessagesToAFileStayWholeLinesWhileTheOutputIsATerminal)
{
    StartUnits({"--write-zero", "2", "--write-zero", "300"});
    const std::string file = (m_folder / "people.txt").string();
    CTmuxTerminal terminal(40, 24);
    // The shell in the terminal redirects standard error alone, so standard output is still a
    // terminal of 40 columns. The messages must be laid out for the stream that they go to, not
    // for the other one.
    ASSERT_TRUE(terminal.Run(Command("--json 2>" + file)));
    ASSERT_EQ(terminal.WaitForEnd(), 3) << Joined(terminal.Everything());
    const std::string text = ReadFileText(file);
    // The newlines at both ends are part of each search, so a message wrapped at 40 columns, or
    // one with other text on its line, is not found.
    for (const char* line :
         {"\nNote: the unit did not take the 8-byte write to 0xFFFFFFFF before the splash screen "
          "(it confirmed 0 bytes); older units refuse it, and the update goes on.\n",
          "\nVantor Plus Display Update: Written 294624 bytes so far, but failed trying to write "
          "the next 992 chunk\n",
          "\nWhat to do: the unit holds an incomplete update; switch the machine off and on again, "
          "then run lumo-update again until it reports success.\n"})
    {
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
    }
}

// Three units, the second of a type this update refuses.
class Tables : public InATerminal, public testing::WithParamInterface<int>
{
};

TEST_P(Tables, ListAndTheRunsTableFitTheTerminalAndWideKeepsWholeRows)
{
    const int columns = GetParam();
    // Units count from 0, and --unit 1 makes the --type after it apply to the second one.
    StartUnits({"--units", "3", "--unit", "1", "--type", "1"});
    const std::string unit0 = "sim:" + (m_folder / "units" / "unit0").string();
    {
        CTmuxTerminal terminal(columns, 40);
        ASSERT_TRUE(terminal.Run(Command("--list")));
        ASSERT_EQ(terminal.WaitForEnd(), 0);
        const std::vector<std::string> lines = terminal.Everything(true);
        // The whole width is allowed here, while progress lines and messages must stay one column
        // below it.
        EXPECT_EQ(RowsWiderThan(lines, columns), std::vector<std::string>{}) << Joined(lines);
        const std::string all = Joined(lines);
        EXPECT_NE(all.find("unit"), std::string::npos);
        std::size_t rows = 0;
        for (const std::string& line : lines)
        {
            // Adds 1 for a row that holds both texts and 0 otherwise. The heading has "unit" but
            // no version, so three units give 3.
            rows +=
                line.find("unit") != std::string::npos && line.find("7.11") != std::string::npos;
        }
        EXPECT_EQ(rows, 3U) << all;
        EXPECT_NE(all.find("Vantor Plus (1)"), std::string::npos) << all;
        EXPECT_EQ(all.find("simulated display unit"), std::string::npos)
            << "type and version once, not again in a description:\n"
            << all;
    }
    {
        CTmuxTerminal terminal(columns, 40);
        ASSERT_TRUE(terminal.Run(Command("--all")));
        // One refused unit is enough for status 5, although the other two are of a type that the
        // update takes.
        ASSERT_EQ(terminal.WaitForEnd(), 5) << Joined(terminal.Everything());
        const std::vector<std::string> lines = terminal.Everything(true);
        EXPECT_EQ(RowsWiderThan(lines, columns), std::vector<std::string>{}) << Joined(lines);
        const std::string all = Joined(lines);
        EXPECT_NE(all.find("Improper Machine Type."), std::string::npos) << all;
        EXPECT_EQ(all.find("Click OK"), std::string::npos) << all;
    }
    {
        CTmuxTerminal terminal(columns, 40);
        ASSERT_TRUE(terminal.Run(Command("--all --wide")));
        ASSERT_EQ(terminal.WaitForEnd(), 5) << Joined(terminal.Everything());
        const std::string all = Joined(terminal.Everything(true));
        // Searched from the end to find the last heading, and the checks below start there, so
        // text printed during the run cannot satisfy them. The two blanks keep the match off paths
        // such as unit0, where a digit follows.
        const std::size_t table = all.rfind("unit  ");
        ASSERT_NE(table, std::string::npos) << all;
        // The full path directly followed by the next column shows that --wide did not shorten it.
        EXPECT_NE(all.find(unit0 + "  Vantor Plus Display (2)", table), std::string::npos) << all;
        EXPECT_NE(all.find("This update is not for Vantor Plus!", table), std::string::npos) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, Tables, testing::Values(80, 120));

TEST_F(InATerminal, ReadingMemoryToStandardOutputRefusesATerminal)
{
    StartUnits({});
    CTmuxTerminal terminal(80, 24);
    ASSERT_TRUE(terminal.Run(Command("--read 0x80000000 16 -")));
    // Refused with status 1, with a unit present and ready, so the terminal is the reason and not
    // a missing unit.
    EXPECT_EQ(terminal.WaitForEnd(), 1);
    EXPECT_TRUE(terminal.WaitFor("standard output is a terminal", 1s))
        << Joined(terminal.Everything());
}

TEST_F(InATerminal, ReadingMemoryToAPipeGivesTheBytesThatAFileGets)
{
    StartUnits({});
    // A complete update runs first; nothing is written between the two reads below, so both see
    // the same memory.
    ASSERT_EQ(LumoUpdate(m_folder, "").status, 0);
    const std::string file = (m_folder / "read.bin").string();
    ASSERT_EQ(LumoUpdate(m_folder, "--read 0x80000000 2000 " + file).status, 0);
    // Standard error is thrown away so that the captured output holds the memory's bytes and no
    // messages.
    const CommandResult piped = LumoUpdate(m_folder, "--read 0x80000000 2000 -", "2>/dev/null");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.output, ReadFileText(file));
    // "-" must be taken as standard output and not as the name of a file.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "-"));
}

// Matches a unit's row by the state it starts with, which also covers "updated, left". The summary
// is matched too, in both its forms: "1 updated, 1 failed, 0 in progress, 0 left" by the last
// search, and the narrow "updated 1, failed 1, busy 0, left 2" by its first word.
bool IsBoardRow(const std::string& row)
{
    for (const char* mark : {"waiting", "writing", "updated", "FAILED"})
    {
        if (row.rfind(mark, 0) == 0)
        {
            return true;
        }
    }
    return row.find(" in progress, ") != std::string::npos;
}

// Keeps the order of the rows, so a board of two units gives three: one for each unit and the
// summary.
std::vector<std::string> BoardRows(const std::vector<std::string>& rows)
{
    std::vector<std::string> board;
    for (const std::string& row : rows)
    {
        if (IsBoardRow(row))
        {
            board.push_back(row);
        }
    }
    return board;
}

TEST_F(InATerminal, TheStationsBoardShowsWhoIsDoneWhoFailedWhyAndWhoLeft)
{
    StartUnits({"--name", "good", "--name", "refused", "--unit", "1", "--type", "1"});
    CTmuxTerminal terminal(80, 24);
    ASSERT_TRUE(terminal.Run(Command("--watch")));
    // The summary is awaited first, because with none in progress both units' rows have reached
    // their final text.
    ASSERT_TRUE(terminal.WaitFor("1 updated, 1 failed, 0 in progress, 0 left"))
        << Joined(terminal.Everything());
    std::vector<std::string> board = BoardRows(terminal.Screen(true));
    EXPECT_EQ(RowsWiderThan(board, 79), std::vector<std::string>{}) << Joined(board);
    const std::string shown = Joined(board);
    // The blanks are the column padding: "good" is filled up to the 7 letters of "refused" and two
    // blanks follow, as they do after the state.
    EXPECT_NE(shown.find("updated  good     May be unplugged. Successfully updated the Vantor"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("FAILED   refused  Improper Machine Type. This update is not for "
                         "Vantor Plus!"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Click OK"), std::string::npos) << shown;

    // One process serves both units, so stopping it takes both away. Leaving is counted beside the
    // outcome and does not replace it: the summary keeps 1 updated and 1 failed and adds 2 left.
    m_sim.Stop(SIGTERM); // both unplugged
    ASSERT_TRUE(terminal.WaitFor("1 updated, 1 failed, 0 in progress, 2 left"))
        << Joined(terminal.Everything());
    EXPECT_TRUE(terminal.WaitFor("updated, left  good", 1s)) << Joined(terminal.Screen());
    EXPECT_TRUE(terminal.WaitFor("FAILED, left   refused  Improper Machine Type.", 1s))
        << Joined(terminal.Screen());

    // Narrowed, the board is drawn again in the new width, over its old lines.
    terminal.Resize(40, 24);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls because the screen can be read in the middle of a redraw. It ends when three rows fit
    // in 39 columns, after 10 seconds, or if the sleep fails; the checks below then report the
    // last board read.
    do
    {
        board = BoardRows(terminal.Screen(true));
    } while (!(board.size() == 3 && RowsWiderThan(board, 39).empty()) &&
             std::chrono::steady_clock::now() < deadline && RunCommand("sleep 0.05").status == 0);
    EXPECT_EQ(board.size(), 3U) << Joined(terminal.Screen());
    EXPECT_EQ(RowsWiderThan(board, 39), std::vector<std::string>{}) << Joined(board);
    // The text is cut after a whole word: 15 columns of state, 9 of name, 12 for the word and 1
    // for the ellipsis make 37 of the 39 allowed.
    EXPECT_NE(Joined(board).find("updated, left  good     Successfully…"), std::string::npos)
        << Joined(board);
    // The long summary would need 42 columns, so the narrow board uses this form of 35.
    EXPECT_NE(Joined(board).find("updated 1, failed 1, busy 0, left 2"), std::string::npos)
        << Joined(board);

    terminal.SendKeys("C-c");
    // An interrupt is the usual way to end a station, so the status tells of its units: 5, because
    // one failed.
    EXPECT_EQ(terminal.WaitForEnd(), 5) << Joined(terminal.Everything());
}

} // namespace
