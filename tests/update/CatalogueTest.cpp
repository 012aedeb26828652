// The compiled-in catalogue: acceptance, the version gate, version texts, names and the plan.
#include "MachineCatalogue.h"
#include "PayloadPlan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// Checks the compiled-in tables and the functions that read them by plain calls, with no unit or
// fixture. Tests that need values other than the catalogue's change a copy of the type 2 row or
// pass rows of their own, so the shared table stays as it is. The plan tests pair a step of
// g_PayloadPlan with such a row, because the row decides the step's texts, its resource and
// whether it runs.
TEST(MachineCatalogue, AcceptsOnlyTypeTwoWithTheBuildMask)
{
    // Past the catalogue's 16 rows the type's bit repeats every 32 types: 34 and 66 test the
    // same bit as type 2 and must still be refused.
    for (uint32_t t : {0U, 1U, 3U, 15U, 16U, 31U, 32U, 33U, 34U, 66U, 0x80000002U, 0xFFFFFFFFU})
    {
        EXPECT_FALSE(IsMachineTypeAccepted(t, kAcceptedMachineTypes)) << t;
    }
    EXPECT_TRUE(IsMachineTypeAccepted(2, kAcceptedMachineTypes));
    // Type t tests bit (t - 1) mod 32: type 1 is bit 0, type 2 bit 1, and type 0 wraps round to
    // bit 31.
    EXPECT_TRUE(IsMachineTypeAccepted(1, 1));
    EXPECT_TRUE(IsMachineTypeAccepted(0, 0x80000000)) << "type 0 tests bit 31";
}

TEST(MachineCatalogue, VersionGateComparesWholeWords)
{
    const MachineTypeInfo& row = g_MachineTypes[2];
    EXPECT_EQ(CheckVersion(0x07001100, row), VersionGate::GoAhead);
    EXPECT_EQ(CheckVersion(0x01000002, row), VersionGate::GoAhead);
    // One above the catalogue's version is enough to ask, though both print as 7.11.
    EXPECT_EQ(CheckVersion(0x07001101, row), VersionGate::AskDowngrade);
    EXPECT_EQ(CheckVersion(0x01000001, row), VersionGate::TooOld);
    EXPECT_EQ(CheckVersion(0x00FF0000, row), VersionGate::TooOld);
}

TEST(MachineCatalogue, VersionTextIsHexMajorAndTwoDigitMinor)
{
    EXPECT_EQ(VersionText(0x07001100), "7.11");
    EXPECT_EQ(VersionText(0x01000002), "1.00");
    // The major is the top byte, unpadded, and the minor is bits 8 to 15; the low byte, 3B here,
    // is not shown.
    EXPECT_EQ(VersionText(0x0000033B), "0.03");
    EXPECT_EQ(VersionText(0x0A000B00), "A.0B");
}

TEST(MachineCatalogue, NamesEveryTypeWithoutReadingPastTheTable)
{
    std::set<std::string> names;
    for (uint32_t t = 0; t < kMachineTypeCount; ++t)
    {
        names.insert(MachineName(t));
    }
    EXPECT_EQ(names.size(), 16U) << "sixteen distinct names";
    EXPECT_STREQ(MachineName(2), "Vantor Plus Display");
    EXPECT_STREQ(MachineName(16), kUnknownMachineName);
    EXPECT_STREQ(MachineName(0xFFFFFFFF), kUnknownMachineName);
    EXPECT_EQ(FindMachineType(16), nullptr);
}

TEST(MachineCatalogue, ContentsListGivesOneLinePerVersion)
{
    EXPECT_EQ(UpdateContentsLines(), "Vantor Plus Display - Version: 7.11\n");
    // The second row has version 0 and gives no line. The fourth has a version, but the list has
    // ended at the third.
    const MachineTypeInfo rows[] = {
        {"Beta", 0, 0x07001100, 0, 3, 0, 0, 0, 0, 0},
        {"Skipped", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"Never read", 0, 0x01000000, 0, 0, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(UpdateContentsLines(rows), "Beta - Version: 7.11 Beta 3\n");
}

TEST(PayloadPlan, SoftwareBetaTextsDifferByTheSpaceFlag)
{
    MachineTypeInfo row = g_MachineTypes[2];
    const PayloadStep& software = g_PayloadPlan[6];
    EXPECT_EQ(StepLogLine(software, row),
              "Sending software version 7.11 to Vantor Plus Display...");
    row.uiBeta = 4;
    // Two spaces before the number in the log line, one in the status text.
    EXPECT_EQ(StepLogLine(software, row),
              "Sending software version 7.11 Beta  4 to Vantor Plus Display...");
    EXPECT_EQ(StepStatusText(software, row),
              "\n\nSending software version 7.11 Beta 4 to Vantor Plus Display...");
}

TEST(PayloadPlan, ContentStepsHangOnTheSplashResource)
{
    MachineTypeInfo row = g_MachineTypes[2];
    // This one field switches off steps 0 to 5 together; the software step, 6, does not depend on
    // it.
    row.uiSplashResource = 0;
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_FALSE(StepRuns(g_PayloadPlan[i], row)) << i;
    }
    EXPECT_TRUE(StepRuns(g_PayloadPlan[6], row));
    EXPECT_EQ(StepResource(g_PayloadPlan[0], g_MachineTypes[2]), 146);
    EXPECT_EQ(StepResource(g_PayloadPlan[6], g_MachineTypes[2]), 144);
}

} // namespace
