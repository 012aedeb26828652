// The console front end's pieces: its command line, how it asks and answers, what it prints.
#include "ChosenDeviceEnumerator.h"
#include "CommandLine.h"
#include "ConsoleMessageBox.h"
#include "ConsoleView.h"
#include "FailureHints.h"
#include "FormatText.h"
#include "InProcessUnits.h"
#include "LinkErrors.h"
#include "PayloadTransfer.h"
#include "SimulatedUnit.h"
#include "UnitSelector.h"
#include "UpdateSequence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A temporary stream whose text can be read back.
class CMemoryFile
{
public:
    // Writes the input and rewinds, so that the first read starts at its beginning; the rewind is
    // also what C requires between writing and reading one stream. Empty input gives end of file
    // at once.
    explicit CMemoryFile(const std::string& input = "") : m_file(std::tmpfile())
    {
        std::fputs(input.c_str(), m_file);
        std::rewind(m_file);
    }
    // Closing a stream from tmpfile also deletes its file. The pointer lent out by get() must not
    // be used after that.
    ~CMemoryFile() { std::fclose(m_file); }
    std::FILE* get() { return m_file; }
    // Returns everything in the file from its start, not just what was added since the last call.
    // Reading leaves the position at the end, so later output is appended and Text can be called
    // again.
    std::string Text()
    {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        char buffer[256];
        std::size_t n;
        // Appends by the count read, not up to a terminator, so a zero byte in the output would be
        // kept and would show up in a comparison.
        while ((n = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0)
        {
            text.append(buffer, n);
        }
        return text;
    }

private:
    std::FILE* m_file;
};

TEST(ConsoleCommandLine, ParsesOptionsAndRefusesMistakes)
{
    std::string error;
    auto options = ParseCommandLine({"--device", "sim:/x/unit0", "--yes"}, error);
    // ASSERT rather than EXPECT, because the lines below dereference the result and must not run
    // without one.
    ASSERT_TRUE(options);
    ASSERT_TRUE(options->device);
    EXPECT_EQ(options->device->given, "sim:/x/unit0");
    EXPECT_TRUE(options->yes);
    EXPECT_FALSE(options->list);

    // The same option with its value joined by an equals sign; only the part after the sign may
    // end up in given.
    options = ParseCommandLine({"--device=usb:1-4"}, error);
    ASSERT_TRUE(options);
    ASSERT_TRUE(options->device);
    EXPECT_EQ(options->device->given, "usb:1-4");

    // The short forms a Linux tool is expected to take.
    options = ParseCommandLine({"-l"}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->list);
    options = ParseCommandLine({"-a", "-y"}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->all);
    EXPECT_TRUE(options->yes);
    options = ParseCommandLine({"-V"}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->version);
    options = ParseCommandLine({"-h"}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->help);

    // Covers a missing value, an empty value, unknown long and short options, a bare word, and two
    // short options run together: -l and -a are both known, but -la is refused.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--device"}, {"--device="}, {"--frobnicate"}, {"unit0"}, {"-la"}, {"-x"}})
    {
        // Cleared for each case, so that a message left from the case before cannot satisfy the
        // check that this one wrote its own.
        error.clear();
        EXPECT_FALSE(ParseCommandLine(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

// What the command line alone decides: a mistake ends the run with 64 (never an update's result
// code) and one line on standard error; --help with 0 and the usage; anything else goes on.
TEST(ConsoleCommandLine, AMistakeEndsTheRunWith64AndHelpWith0)
{
    // status is 0 both for --help and for a run that goes on, so goesOn is needed to tell the two
    // apart.
    struct Case
    {
        std::vector<std::string> args;
        bool goesOn;
        int status;
        std::string out;
        std::string err;
    };
    // The --read case uses length 0, just below the lowest one accepted; the upper limit in its
    // message, 268435456, is 0x10000000. The last two cases pair an action with a modifier, which
    // is allowed, unlike the two actions --list and --all.
    const Case cases[] = {
        {{"--frobnicate"},
         false,
         64,
         "",
         "lumo-update: unknown argument '--frobnicate' (see --help)\n"},
        {{"--list", "--all"},
         false,
         64,
         "",
         "lumo-update: give one of --list, --all, --watch, --read, --history, --capture-samples "
         "and --find-file\n"},
        {{"--read", "0x80000000", "0", "x"},
         false,
         64,
         "",
         "lumo-update: --read: '0' is not a length from 1 to 268435456\n"},
        {{"--help"}, false, 0, ConsoleUsage(), ""},
        {{"--all", "--verify"}, true, 0, "", ""},
        {{"--watch", "--ignore-power"}, true, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        CMemoryFile out;
        CMemoryFile err;
        const CommandLineOutcome outcome = ReadCommandLine(c.args, out.get(), err.get());
        EXPECT_EQ(outcome.options.has_value(), c.goesOn) << c.args[0];
        EXPECT_EQ(outcome.exitStatus, c.status) << c.args[0];
        // Both streams are compared whole, so a message on the wrong stream or one line too many
        // fails the case.
        EXPECT_EQ(out.Text(), c.out) << c.args[0];
        EXPECT_EQ(err.Text(), c.err) << c.args[0];
    }
}

TEST(ConsoleMessageBox, AnswersYesOnlyWhenAskedToOrTold)
{
    struct Case
    {
        const char* why;
        std::string typed;
        bool terminal;
        CConsoleMessageBox::Answer mode;
        BoxResult result;
    };
    // Anything but a typed yes counts as No, including Enter and end of input. In the "no
    // terminal" case a y is waiting in the input and the answer is still No, so piped text cannot
    // confirm an update. The --yes case has neither input nor terminal and gets Yes from the mode
    // alone.
    const Case cases[] = {
        {"typed y", "y\n", true, CConsoleMessageBox::Answer::AskTerminal, BoxResult::Yes},
        {"typed YES", "YES\n", true, CConsoleMessageBox::Answer::AskTerminal, BoxResult::Yes},
        {"typed n", "n\n", true, CConsoleMessageBox::Answer::AskTerminal, BoxResult::No},
        {"just Enter", "\n", true, CConsoleMessageBox::Answer::AskTerminal, BoxResult::No},
        {"end of input", "", true, CConsoleMessageBox::Answer::AskTerminal, BoxResult::No},
        {"no terminal", "y\n", false, CConsoleMessageBox::Answer::AskTerminal, BoxResult::No},
        {"--yes", "", false, CConsoleMessageBox::Answer::AlwaysYes, BoxResult::Yes},
    };
    for (const Case& c : cases)
    {
        CMemoryFile in(c.typed);
        CMemoryFile err;
        CConsoleMessageBox box(err.get(), in.get(), c.terminal, c.mode);
        EXPECT_EQ(box.Show("Warning", "Sure?", BoxIcon::Question, BoxButtons::YesNo), c.result)
            << c.why;
        // rfind with position 0 can only match at the very start, so this is a starts-with test.
        // It leaves open what follows the question, such as a prompt.
        EXPECT_EQ(err.Text().rfind("Warning: Sure?\n", 0), 0U) << c.why;
    }
}

TEST(ConsoleMessageBox, ShowsCaptionAndTextOnStandardError)
{
    CMemoryFile in;
    CMemoryFile err;
    CConsoleMessageBox box(err.get(), in.get(), true, CConsoleMessageBox::Answer::AskTerminal);
    // The input is empty and the mode is AskTerminal, yet the result is Ok: a box with only an OK
    // button has nothing to ask. The exact comparison below also rules out a prompt.
    EXPECT_EQ(box.Show("Error", "line one\nline two", BoxIcon::Error, BoxButtons::Ok),
              BoxResult::Ok);
    EXPECT_EQ(err.Text(), "Error: line one\nline two\n");
}

TEST(ConsoleView, PrintsStatusTextsAsLinesAndProgressByOutputKind)
{
    // Line breaks at both ends are dropped while those inside stay, so the blank line in the
    // second text survives. A text of nothing but line breaks becomes empty.
    EXPECT_EQ(StatusLines("\n\nSending System Font to X..."), "Sending System Font to X...");
    EXPECT_EQ(StatusLines("\n\nConnect\nand click.\n\nA - Version: 7.11\n"),
              "Connect\nand click.\n\nA - Version: 7.11");
    EXPECT_EQ(StatusLines("\n\n"), "");

    CMemoryFile plain;
    CMemoryFile errors;
    // With false for a terminal, progress is not drawn step by step. The three calls below, at 0,
    // 992 and 1984 of 1984, leave a single line, written when the count reaches the total.
    CConsoleView view(plain.get(), errors.get(), false);
    view.SetStatusText("\n\nSending System Font to X...");
    view.ShowProgress(1, 0, 1984);
    view.ShowProgress(1, 992, 1984);
    view.ShowProgress(1, 1984, 1984);
    EXPECT_EQ(plain.Text(), "Sending System Font to X...\n  system font: 1984 bytes written\n");
    view.ShowConnectionProblem(kLinkNoUnitPresent, "no display unit found");
    // Only the start is fixed here; the wording of the hint for each cause is checked in
    // WhatToDoFollowsTheCauseOfANoConnection.
    EXPECT_EQ(errors.Text().rfind("Cause: no display unit found\nWhat to do: ", 0), 0U)
        << errors.Text();

    CMemoryFile terminal;
    // The same calls on a terminal draw a bar that begins with a carriage return, so each drawing
    // overwrites the one before. 992 of 1984 is exactly half, hence the 50%.
    CConsoleView bar(terminal.get(), errors.get(), true);
    bar.ShowProgress(0, 992, 1984);
    bar.SetStatusText("next");
    const std::string text = terminal.Text();
    EXPECT_NE(text.find("\r[####################"), std::string::npos) << text;
    EXPECT_NE(text.find(" 50%  splash screen"), std::string::npos) << text;
    // The last six characters are a line break, the four letters of next and another line break.
    // The first break is the one that ends the open bar.
    EXPECT_EQ(text.substr(text.size() - 6), "\nnext\n") << "the bar ends before the next line";
}

TEST(ConsoleMessageBox, FailureStartsOnALineOfItsOwnAfterAnOpenProgressBar)
{
    // On a terminal the bar (standard output) and the box (standard error) share one screen.
    CMemoryFile screen;
    CMemoryFile in;
    CConsoleView view(screen.get(), screen.get(), true);
    // The box is given the view so that it can have an open bar ended before it writes. Without
    // that link the caption would continue on the bar's line.
    CConsoleMessageBox box(screen.get(), in.get(), true, CConsoleMessageBox::Answer::AskTerminal,
                           &view);
    view.ShowProgress(0, 992, 1984);
    box.Show("Vantor Plus Display Update", FormatText(kTextChunkFailed, 992, 992), BoxIcon::Warning,
             BoxButtons::Ok);
    const std::string text = screen.Text();
    // The escape sequence after 992/1984 erases the rest of the terminal line. The line break must
    // come after it and before the caption, which is the order this search pins down.
    EXPECT_NE(text.find(" 992/1984\x1b[K\nVantor Plus Display Update: Written 992 bytes"),
              std::string::npos)
        << text;
}

TEST(ConsoleMessageBox, EveryFailureEndsWithWhatToDoNext)
{
    struct Case
    {
        std::string text;
        BoxIcon icon;
        bool hinted; // false: the fixed text says it itself, or it is no failure
    };
    // The texts are built with the same constants and FormatText that the program has, so the box
    // must recognise a failure whatever numbers or names were filled in. The two cases with
    // numbers or names but no hint show that the icon alone does not decide: a missing payload is
    // an Error too.
    const Case cases[] = {
        {kTextNoConnection, BoxIcon::Error, false}, // the hint follows the cause
        {FormatText(kTextIdentifyFailed, -1), BoxIcon::Error, true},
        {FormatText(kTextImproperType, "Vantor Plus"), BoxIcon::Error, true},
        {FormatText(kTextTooOld, "Vantor Plus Display", 1, 0), BoxIcon::Error, true},
        {kTextNoMemory, BoxIcon::Error, true},
        {FormatText(kTextChunkFailed, 1984, 992), BoxIcon::Warning, true},
        {kTextInterrupted, BoxIcon::Error, true},
        {FormatText(kTextMissingPayload, 144), BoxIcon::Error, false},
        {FormatText(kTextUpdatedBox, "Vantor Plus Display"), BoxIcon::Information, false},
    };
    for (const Case& c : cases)
    {
        CMemoryFile in;
        CMemoryFile err;
        // There is no terminal here, so the hint must not depend on one.
        CConsoleMessageBox box(err.get(), in.get(), false, CConsoleMessageBox::Answer::AskTerminal);
        box.Show("Caption", c.text, c.icon, BoxButtons::Ok);
        const std::string shown = err.Text();
        // The fixed text stays exact, on its own lines (but the success box's line that says to
        // click OK: a console has no OK button); the hint follows on one line.
        const std::string fixed = c.icon == BoxIcon::Information
                                      ? FormatText(kTextUpdatedLog, "Vantor Plus Display")
                                      : c.text;
        // ASSERT, because the next line cuts the text at the length of this prefix, and substr
        // throws when the text is shorter than that.
        ASSERT_EQ(shown.rfind("Caption: " + fixed + "\n", 0), 0U) << shown;
        const std::string after = shown.substr(("Caption: " + fixed + "\n").size());
        if (c.hinted)
        {
            EXPECT_EQ(after.rfind("What to do: ", 0), 0U) << c.text;
            // The first line break is also the last character, which means the hint is one line
            // and nothing follows it.
            EXPECT_EQ(after.find('\n'), after.size() - 1) << c.text;
        }
        else
        {
            EXPECT_EQ(after, "") << c.text;
        }
    }
    // Shows why the missing payload case above expects no hint: its own text already says what to
    // do.
    EXPECT_NE(FormatText(kTextMissingPayload, 144).find("Please get a new copy"),
              std::string::npos);
}

TEST(ConsoleView, WhatToDoFollowsTheCauseOfANoConnection)
{
    struct Case
    {
        uint32_t error;
        const char* reason;
        const char* hint; // the part that belongs to this cause alone
    };
    // The reasons are shortened samples, passed in by the test and expected back word for word.
    // The last one is empty, to cover an error that comes without a reason.
    const Case cases[] = {
        {kLinkNoUnitPresent, "no display unit found: check that the machine is on",
         "switch the machine on, check the USB cable"},
        {kLinkUnitGone, "the display unit at usb:1-4:1.0 is gone", "switch the machine on"},
        {kLinkAccessDenied, "no permission to open the display unit at usb:1-4:1.0: install",
         "give this user access to the unit"},
        {kLinkBusy, "the display unit at usb:1-4:1.0 is in use by another program",
         "close the other program that uses the unit"},
        {kLinkNotEnoughMemory, "", "close other programs"},
    };
    for (const Case& c : cases)
    {
        CMemoryFile out;
        CMemoryFile err;
        CConsoleView view(out.get(), err.get(), false);
        view.ShowConnectionProblem(c.error, c.reason);
        // With an empty reason there must be no Cause line at all, so the output then starts
        // directly with the hint.
        const std::string cause = *c.reason != 0 ? "Cause: " + std::string(c.reason) + "\n" : "";
        const std::string shown = err.Text();
        EXPECT_EQ(shown.rfind(cause + "What to do: ", 0), 0U) << shown;
        EXPECT_NE(shown.find(c.hint), std::string::npos) << shown;
        EXPECT_EQ(shown.back(), '\n');
        // Checking the cable helps only when the unit is absent or gone. In the other cases advice
        // about it would mislead, so it must not appear.
        if (c.error != kLinkNoUnitPresent && c.error != kLinkUnitGone)
        {
            EXPECT_EQ(shown.find("USB cable"), std::string::npos) << shown;
        }
    }
}

TEST(ConsoleView, SaysWhenTheUnitDidNotTakeThePreWrite)
{
    CMemoryFile out;
    CMemoryFile err;
    CConsoleView view(out.get(), err.get(), false);
    // The argument is the number of bytes the unit confirmed, and it appears in the note as
    // "confirmed 0 bytes".
    view.ShowPreWriteNotTaken(0);
    EXPECT_EQ(err.Text(), "Note: the unit did not take the 8-byte write to 0xFFFFFFFF before the "
                          "splash screen (it confirmed 0 bytes); older units refuse it, and the "
                          "update goes on.\n");
    // The note belongs on standard error only; standard output keeps to the status and progress
    // text.
    EXPECT_EQ(out.Text(), "");
}

TEST(ChosenDevice, OffersOnlyTheNamedUnit)
{
    CSimulatedUnit first(SimUnitConfig{});
    SimUnitConfig secondConfig;
    secondConfig.name = "unit1";
    CSimulatedUnit second(secondConfig);
    // Units are added by bare name and listed with a prefix: unit1 comes back as inproc:unit1,
    // which is also the form the selector takes.
    CInProcessEnumerator units;
    units.Add("unit0", first);
    units.Add("unit1", second);

    std::vector<PresentDevice> devices;
    std::string reason;
    // The chosen enumerator wraps the full one and passes on only what the selector matches, so
    // with two units present the caller sees one.
    CChosenDeviceEnumerator chosen(units, *ParseUnitSelector("inproc:unit1", reason));
    EXPECT_EQ(chosen.List(kDisplayUnitInterfaceGuid, devices, reason), 0U);
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0].path, "inproc:unit1");

    CChosenDeviceEnumerator missing(units, *ParseUnitSelector("inproc:unit7", reason));
    // devices still holds unit1 from the call before, so finding it empty afterwards shows that
    // List clears it on failure too. A unit that is not there is reported as no unit present, even
    // though two others are.
    EXPECT_EQ(missing.List(kDisplayUnitInterfaceGuid, devices, reason), kLinkNoUnitPresent);
    EXPECT_TRUE(devices.empty());
    // The reason has to name the unit that was asked for, so that a mistyped name can be spotted.
    EXPECT_NE(reason.find("inproc:unit7"), std::string::npos);
}

TEST(UnitSelector, NamesAUnitByItsPathPortChainSocketOrSerialNumber)
{
    // The four are chosen to be easily confused: deeper sits on a port behind that of usb and its
    // path begins with the same characters, while the two sim paths differ only in their last
    // character.
    const PresentDevice usb{"usb:1-4.2:1.0", "", true, "LU-0042"};
    const PresentDevice deeper{"usb:1-4.2.1:1.0", "", true, ""};
    const PresentDevice sim{"sim:/run/u/units/unit0", "", true, "SIM-unit0"};
    const PresentDevice noSerial{"sim:/run/u/units/unit1", "", true, ""};
    struct Case
    {
        const char* given;
        // The order must be that of the loop below, since the two lists are compared position by
        // position.
        std::vector<bool> matches; // usb, deeper, sim, noSerial
    };
    // Comparison is by whole parts: serial:LU-004 is a prefix of LU-0042 and matches nothing, and
    // 1-4.2 does not reach the unit at 1-4.2.1. The bare unit0 is accepted as a selector but
    // matches nothing, because a socket has to be given by its full path.
    const Case cases[] = {
        {"usb:1-4.2:1.0", {true, false, false, false}},
        {"usb:1-4.2", {true, false, false, false}}, // the port chain, not the ports behind it
        {"1-4.2", {true, false, false, false}},
        {"2-4.2", {false, false, false, false}},
        {"1-4.2.1", {false, true, false, false}},
        {"sim:/run/u/units/unit0", {false, false, true, false}},
        {"/run/u/units/unit0", {false, false, true, false}},
        {"serial:LU-0042", {true, false, false, false}},
        {"serial:SIM-unit0", {false, false, true, false}},
        {"serial:LU-004", {false, false, false, false}},
        {"unit0", {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        std::string error;
        const auto selector = ParseUnitSelector(c.given, error);
        // Every entry in the table must parse, even those that match no device; not matching and
        // not being a selector are different results.
        ASSERT_TRUE(selector) << c.given << ": " << error;
        std::vector<bool> matches;
        for (const PresentDevice* device : {&usb, &deeper, &sim, &noSerial})
        {
            matches.push_back(SelectorMatches(*selector, *device));
        }
        EXPECT_EQ(matches, c.matches) << c.given;
    }
    std::string error;
    // An empty serial number is refused when parsed. Two of the devices above have none, and an
    // empty value compared with theirs would be equal.
    EXPECT_FALSE(ParseUnitSelector("serial:", error));
    EXPECT_FALSE(ParseUnitSelector("", error));
}

} // namespace
