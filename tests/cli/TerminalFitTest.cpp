// Texts fitted to a terminal's columns: cut texts, fitted columns, progress lines of any width,
// units' paths shortened to what tells them apart, the words a console leaves out, and long
// messages broken at blanks into rows.
#include "ConsoleWords.h"
#include "ProgressBar.h"
#include "TextFit.h"
#include "TextTable.h"
#include "UnitNames.h"

#include <gtest/gtest.h>

namespace
{

// The ellipsis counts as one of the columns given, and a text that already fits comes back
// unchanged, without one.
TEST(CutText, EndsAfterAWholeWordWithAnEllipsisInTheColumnsGiven)
{
    const std::string text = "Improper Machine Type.  This update is not for Vantor Plus!";
    EXPECT_EQ(CutText(text, 200), text);
    EXPECT_EQ(CutText(text, text.size()), text);
    // "This" ends at column 28 and the ellipsis makes 29; with " update" the text would need 36,
    // so one of the 30 columns stays unused. The two blanks inside the kept part survive.
    EXPECT_EQ(CutText(text, 30), "Improper Machine Type.  This…");
    EXPECT_EQ(CutText(text, 12), "Improper…");
    // With no blank to go back to, the cut fills the width exactly: seven letters and the ellipsis
    // make 8.
    EXPECT_EQ(CutText("Supercalifragilistic", 8), "Superca…") << "no word end: cut in it";
    EXPECT_EQ(CutText(text, 1), "…");
    EXPECT_EQ(CutText(text, 0), "");
    // The text is plain ASCII, so its size in bytes is also its width in columns and the loop
    // covers each width that forces a cut. The result has to be measured with DisplayWidth,
    // because the ellipsis alone is three bytes in UTF-8.
    for (std::size_t width = 1; width < text.size(); ++width)
    {
        EXPECT_LE(DisplayWidth(CutText(text, width)), width);
    }
    // A character of several bytes is one column, and never cut in two.
    EXPECT_EQ(DisplayWidth("Größe…"), 6U);
    EXPECT_EQ(CutText("ÄÖÜÄÖÜ", 4), "ÄÖÜ…");
}

TEST(CutTextStart, KeepsTheEndThatTellsPathsApart)
{
    const std::string path = "sim:/run/user/1000/lumo-units/unit12";
    EXPECT_EQ(CutTextStart(path, path.size()), path);
    // Unlike CutText, this keeps the tail: "/unit12" is 7 columns and the ellipsis in front makes
    // 8.
    EXPECT_EQ(CutTextStart(path, 8), "…/unit12");
    EXPECT_EQ(CutTextStart(path, 1), "…");
    EXPECT_EQ(CutTextStart(path, 0), "");
    EXPECT_EQ(CutTextStart("ÄÖÜäöü", 3), "…öü") << "never in the middle of a character";
    EXPECT_EQ(CutTextStart("ÄÖÜäöü", 4), "…äöü");
}

TEST(FittedTable, NarrowsTheWidestColumnThatMayBeCutUntilEveryLineFits)
{
    const std::vector<std::vector<std::string>> rows = {
        {"unit", "text", "time"},
        {"unit0", "Successfully updated the Vantor Plus Display.", "2.0 s"},
        {"unit1", "Improper Machine Type.  This update is not for Vantor Plus!", "0.1 s"}};
    // Width 0 means no limit, so the table must equal the plain aligned one.
    EXPECT_EQ(FittedTable(rows, {}, 0), AlignedTable(rows));
    // The outer columns take 5 each and the two gaps 2 each, which leaves 40 - 14 = 26 for the
    // text column. SIZE_MAX keeps the first column whole, and the third, which has no entry in the
    // list, is not cut either.
    EXPECT_EQ(FittedTable(rows, {SIZE_MAX, 10}, 40), "unit   text                        time\n"
                                                     "unit0  Successfully updated the…   2.0 s\n"
                                                     "unit1  Improper Machine Type.…     0.1 s\n");
    // Only 20 - 14 = 6 columns would be left for the middle one, but its least is 10, so the line
    // ends up 24 wide: the least wins over the width asked for.
    EXPECT_EQ(FitWidths({5, 60, 5}, {SIZE_MAX, 10}, 20), (std::vector<std::size_t>{5, 10, 5}))
        << "never below the least";
}

TEST(ProgressBarText, FitsEveryWidthFromFortyColumnsUp)
{
    for (int width = 40; width <= 200; ++width)
    {
        const std::string line = ProgressBarText(width, 0.42, "Orvo 200 screen", 123456, 768000);
        // Strictly less: the last column of the terminal stays free.
        EXPECT_LT(DisplayWidth(line), static_cast<std::size_t>(width)) << line;
        // The percentage, label and counts must survive at every width; it is the bar that gives
        // way.
        EXPECT_NE(line.find(" 42%  Orvo 200 screen 123456/768000"), std::string::npos) << line;
    }
    // The bar has 40 cells here, so 0.5 fills 20 of them.
    EXPECT_EQ(ProgressBarText(80, 0.5, "splash screen", 992, 1984),
              "[####################                    ]   50%  splash screen 992/1984");
    // The words alone take 35 of the 39 usable columns, so the bar is left out entirely.
    EXPECT_EQ(ProgressBarText(40, 1.0, "Orvo 200 screen", 768000, 768000),
              "100%  Orvo 200 screen 768000/768000");
}

TEST(ShortenUnitPaths, DropsTheFolderAllShareAndNothingElse)
{
    // The shared part ends at a slash: "unit" is common to both names too, but stays with them.
    // Folder and name put together give the full path again.
    const ShortUnitNames sim =
        ShortenUnitPaths({"sim:/run/user/1000/units/unit0", "sim:/run/user/1000/units/unit1"});
    EXPECT_EQ(sim.folder, "sim:/run/user/1000/units/");
    EXPECT_EQ(sim.names, (std::vector<std::string>{"unit0", "unit1"}));
    // Equal last parts are not enough to tell units apart, so the names keep the first folder that
    // differs.
    const ShortUnitNames apart = ShortenUnitPaths({"sim:/a/b/unit0", "sim:/a/c/unit0"});
    EXPECT_EQ(apart.folder, "sim:/a/");
    EXPECT_EQ(apart.names, (std::vector<std::string>{"b/unit0", "c/unit0"}));
    // One path of another kind leaves nothing in common, and then all names stay whole.
    const ShortUnitNames usb = ShortenUnitPaths({"usb:1-4:1.0", "sim:/a/unit0"});
    EXPECT_EQ(usb.folder, "");
    EXPECT_EQ(usb.names, (std::vector<std::string>{"usb:1-4:1.0", "sim:/a/unit0"}));
    EXPECT_EQ(ShortenUnitPaths({"/unit0", "/unit1"}).names,
              (std::vector<std::string>{"unit0", "unit1"}));
}

TEST(ConsoleWords, TheSuccessBoxWithoutItsOkButtonLine)
{
    // The line break before the button line goes with it, so no empty row is left at the end.
    EXPECT_EQ(WithoutOkButtonLines("Successfully updated the Vantor Plus Display.\n"
                                   "           Click OK to Exit."),
              "Successfully updated the Vantor Plus Display.");
    EXPECT_EQ(WithoutOkButtonLines("line one\nline two"), "line one\nline two");
    EXPECT_EQ(DeclinedDowngradeLine(0x08000000U),
              "Nothing was written: the display unit keeps version 8.00.");
    // Without a known version the sentence must not name one.
    EXPECT_EQ(DeclinedDowngradeLine(std::nullopt),
              "Nothing was written: the display unit keeps the version it runs.");
}

// Rows of a wrapped text back into its line: each further row's indent goes, a blank between.
std::string RowsJoined(const std::string& wrapped)
{
    std::string line;
    std::size_t start = 0;
    // With <=, an empty text or an empty last row still gets its pass; start then moves past the
    // size and the loop ends.
    while (start <= wrapped.size())
    {
        const std::size_t end = std::min(wrapped.find('\n', start), wrapped.size());
        if (start > 0)
        {
            // Holds only for texts wrapped at kWrapIndentFrom columns or more, since narrower ones
            // have rows without an indent.
            EXPECT_EQ(wrapped.compare(start, 2, "  "), 0) << wrapped;
            line.push_back(' ');
            start += 2;
        }
        line.append(wrapped, start, end - start);
        start = end + 1;
    }
    return line;
}

TEST(WrapText, BreaksAtBlanksIntoRowsOfTheWidthAndKeepsEveryWord)
{
    struct Case
    {
        const char* text;
        std::size_t width;
        const char* wrapped;
    };
    // Widths are chosen at the edge of a fit: "the power, then run" is 19 columns, so it fills a
    // width of 19, and at 20 the next word would need 22. Likewise "  Switch the machine" takes
    // exactly 20 with its own leading blanks. Width 0 leaves the text unwrapped.
    const Case cases[] = {
        {"What to do: check the cable.", 28, "What to do: check the cable."}, // just fits
        {"What to do: check the cable.", 27, "What to do: check the\n  cable."},
        {"What to do: check the cable.", 0, "What to do: check the cable."},
        // At the break the blanks go; within a row they stay as the text has them.
        {"Improper Machine Type.  This update is not for it!", 30,
         "Improper Machine Type.  This\n  update is not for it!"},
        {"Error:  Unable to go on.", 7, "Error:\nUnable\nto go\non."},
        // A word wider than the room stays whole on a row of its own.
        {"Log: /home/user/Documents/TQUpdate.log is kept", 20,
         "Log:\n  /home/user/Documents/TQUpdate.log\n  is kept"},
        {"Supercalifragilistic", 8, "Supercalifragilistic"},
        // Columns, not bytes: each of these words is 5 columns and 7 bytes.
        {"Größe Größe Größe", 11, "Größe Größe\nGröße"},
        {"Größe Größe Größe Größe", 23, "Größe Größe Größe Größe"},
        {"Größe Größe Größe Größe", 22, "Größe Größe Größe\n  Größe"},
        // Under 20 columns further rows start at the left.
        {"the power, then run it again", 19, "the power, then run\nit again"},
        {"the power, then run it again", 20, "the power, then run\n  it again"},
        // Each line of the text on its own; its own breaks and leading blanks stay.
        {"Cause: the unit is gone.\n  Switch the machine on.", 20,
         "Cause: the unit is\n  gone.\n  Switch the machine\n  on."},
        {"short\n\nlines", 3, "short\n\nlines"},
        {"   ", 2, "   "},
        {"", 10, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WrapText(c.text, c.width), c.wrapped) << c.text << " in " << c.width;
    }
}

TEST(WrapText, RowsFitAndJoinBackIntoTheLineAtEveryWidth)
{
    // Single blanks throughout, because RowsJoined puts back just one blank per break, and no word
    // wider than the narrowest row, because such a word would stick out of it.
    const std::string line = "Vantor Plus Display Update: Written 294624 bytes so far, but failed "
                             "trying to write the next 992 chunk";
    // Starts where further rows get their indent, which RowsJoined expects, and ends at the width
    // where the whole line fits in one row.
    for (std::size_t width = kWrapIndentFrom; width <= line.size(); ++width)
    {
        const std::string wrapped = WrapText(line, width);
        EXPECT_LE(WidestLine(wrapped), width) << width << ":\n" << wrapped;
        EXPECT_EQ(RowsJoined(wrapped), line) << width << ":\n" << wrapped;
    }
}

} // namespace
