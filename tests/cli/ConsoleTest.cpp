// The console front end's pieces: its command line, how it asks and answers, what it prints.
#include "ChosenDeviceEnumerator.h"
#include "CommandLine.h"
#include "ConsoleMessageBox.h"
#include "ConsoleView.h"
#include "InProcessUnits.h"
#include "LinkErrors.h"
#include "SimulatedUnit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{

// A temporary stream whose text can be read back.
class CMemoryFile
{
public:
    explicit CMemoryFile(const std::string& input = "") : m_file(std::tmpfile())
    {
        std::fputs(input.c_str(), m_file);
        std::rewind(m_file);
    }
    ~CMemoryFile() { std::fclose(m_file); }
    std::FILE* get() { return m_file; }
    std::string Text()
    {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        char buffer[256];
        std::size_t n;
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
    ASSERT_TRUE(options);
    EXPECT_EQ(options->device, "sim:/x/unit0");
    EXPECT_TRUE(options->yes);
    EXPECT_FALSE(options->list);

    options = ParseCommandLine({"--device=usb:1-4"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->device, "usb:1-4");

    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--device"}, {"--device="}, {"--frobnicate"}, {"unit0"}})
    {
        error.clear();
        EXPECT_FALSE(ParseCommandLine(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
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
        EXPECT_EQ(err.Text().rfind("Warning: Sure?\n", 0), 0U) << c.why;
    }
}

TEST(ConsoleMessageBox, ShowsCaptionAndTextOnStandardError)
{
    CMemoryFile in;
    CMemoryFile err;
    CConsoleMessageBox box(err.get(), in.get(), true, CConsoleMessageBox::Answer::AskTerminal);
    EXPECT_EQ(box.Show("Error", "line one\nline two", BoxIcon::Error, BoxButtons::Ok),
              BoxResult::Ok);
    EXPECT_EQ(err.Text(), "Error: line one\nline two\n");
}

TEST(ConsoleView, PrintsStatusTextsAsLinesAndProgressByOutputKind)
{
    EXPECT_EQ(StatusLines("\n\nSending System Font to X..."), "Sending System Font to X...");
    EXPECT_EQ(StatusLines("\n\nConnect\nand click.\n\nA - Version: 7.11\n"),
              "Connect\nand click.\n\nA - Version: 7.11");
    EXPECT_EQ(StatusLines("\n\n"), "");

    CMemoryFile plain;
    CMemoryFile errors;
    CConsoleView view(plain.get(), errors.get(), false);
    view.SetStatusText("\n\nSending System Font to X...");
    view.ShowProgress(1, 0, 1984);
    view.ShowProgress(1, 992, 1984);
    view.ShowProgress(1, 1984, 1984);
    EXPECT_EQ(plain.Text(), "Sending System Font to X...\n  system font: 1984 bytes written\n");
    view.ShowConnectionProblem("no display unit found");
    EXPECT_EQ(errors.Text(), "Cause: no display unit found\n");

    CMemoryFile terminal;
    CConsoleView bar(terminal.get(), errors.get(), true);
    bar.ShowProgress(0, 992, 1984);
    bar.SetStatusText("next");
    const std::string text = terminal.Text();
    EXPECT_NE(text.find("\r  [####################"), std::string::npos) << text;
    EXPECT_NE(text.find(" 50%  splash screen"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 6), "\nnext\n") << "the bar ends before the next line";
}

TEST(ChosenDevice, OffersOnlyTheNamedUnit)
{
    CSimulatedUnit first(SimUnitConfig{});
    SimUnitConfig secondConfig;
    secondConfig.name = "unit1";
    CSimulatedUnit second(secondConfig);
    CInProcessEnumerator units;
    units.Add("unit0", first);
    units.Add("unit1", second);

    std::vector<PresentDevice> devices;
    std::string reason;
    CChosenDeviceEnumerator chosen(units, "inproc:unit1");
    EXPECT_EQ(chosen.List(kDisplayUnitInterfaceGuid, devices, reason), 0U);
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0].path, "inproc:unit1");

    CChosenDeviceEnumerator missing(units, "inproc:unit7");
    EXPECT_EQ(missing.List(kDisplayUnitInterfaceGuid, devices, reason), kLinkNoUnitPresent);
    EXPECT_TRUE(devices.empty());
    EXPECT_NE(reason.find("inproc:unit7"), std::string::npos);
}

} // namespace
