// The command line of display-unit-sim: what each option sets, and one clear line for each
// mistake.
#include "SimCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Args = std::vector<std::string>;

TEST(SimCommandLine, DefaultsServeOneTypeTwoUnit)
{
    SimCommandLine line;
    std::string error;
    // An empty command line is valid. The values checked below are what a user gets without giving
    // an option.
    ASSERT_TRUE(ParseSimCommandLine({}, line, error)) << error;
    EXPECT_EQ(line.names, Args{"unit0"});
    EXPECT_EQ(line.unit.machineType, 2u);
    EXPECT_EQ(line.unit.softwareVersion, 0x07001100u);
    EXPECT_FALSE(line.unit.bootCode);
    EXPECT_EQ(line.unit.files.size(), 4u);
    EXPECT_TRUE(line.faults.empty());
    EXPECT_TRUE(line.folder.empty());
    EXPECT_TRUE(line.dumpFolder.empty());
    EXPECT_FALSE(line.verbose);
}

TEST(SimCommandLine, TakesEveryOption)
{
    SimCommandLine line;
    std::string error;
    ASSERT_TRUE(ParseSimCommandLine({"--type",
                                     "1",
                                     "--version=0x0000033B",
                                     "--boot",
                                     "--dir",
                                     "/tmp/units",
                                     "--units",
                                     "3",
                                     "-v",
                                     "--dump",
                                     "out",
                                     "--files",
                                     "10",
                                     "--files-per-page",
                                     "3",
                                     "--sample-bytes",
                                     "64",
                                     "--fail-write",
                                     "4:2",
                                     "--vanish-at",
                                     "cmd:5",
                                     "--boot-version",
                                     "0x06000000",
                                     "--power-cut-at",
                                     "after:900:300"},
                                    line, error))
        << error;
    EXPECT_EQ(line.unit.bootVersion, 0x06000000u);
    ASSERT_EQ(line.faults.size(), 3u);
    EXPECT_EQ(line.faults[2].kind, FaultKind::PowerCut);
    EXPECT_EQ(line.faults[2].value, 900u);
    EXPECT_EQ(line.faults[2].offMs, 300u);
    EXPECT_TRUE(line.faults[2].afterReply);
    EXPECT_EQ(line.unit.machineType, 1u);
    EXPECT_EQ(line.unit.softwareVersion, 0x0000033Bu);
    EXPECT_TRUE(line.unit.bootCode);
    EXPECT_EQ(line.folder, "/tmp/units");
    EXPECT_EQ(line.names, (Args{"unit0", "unit1", "unit2"}));
    EXPECT_TRUE(line.verbose);
    EXPECT_EQ(line.dumpFolder, "out");
    EXPECT_EQ(line.unit.files.size(), 10u);
    EXPECT_EQ(line.unit.filesPerPage, 3u);
    EXPECT_EQ(line.unit.sampleBytes, 64u);
    EXPECT_EQ(line.faults[0].kind, FaultKind::RefuseWrite);
    EXPECT_EQ(line.faults[0].value, 4u);
    EXPECT_EQ(line.faults[0].times, 2u);
    EXPECT_EQ(line.faults[1].kind, FaultKind::Vanish);
    EXPECT_TRUE(line.faults[1].byCommand);

    ASSERT_TRUE(ParseSimCommandLine({"--name", "left", "--name=right"}, line, error)) << error;
    EXPECT_EQ(line.names, (Args{"left", "right"}));

    EXPECT_FALSE(line.gadget.enabled);

    ASSERT_TRUE(ParseSimCommandLine({"--gadget", "--name", "decoy", "--udc", "dummy_udc.1",
                                     "--full-speed", "--stall-at", "7", "--interface-class",
                                     "{11111111-2222-3333-4444-555555555555}"},
                                    line, error))
        << error;
    EXPECT_TRUE(line.gadget.enabled);
    EXPECT_EQ(line.names, (Args{"decoy"}));
    EXPECT_EQ(line.gadget.controller, "dummy_udc.1");
    EXPECT_TRUE(line.gadget.fullSpeed);
    EXPECT_EQ(line.gadget.stallAt, 7u);
    EXPECT_EQ(line.unit.interfaceClass.data1, 0x11111111u);
    EXPECT_EQ(line.unit.interfaceClass.data4[7], 0x55);
}

TEST(SimCommandLine, UnitScopesIdentityAndFaultsToOneUnit)
{
    SimCommandLine line;
    std::string error;
    // Options before the first --unit hold for every unit, those after it for the unit it names,
    // up to the next --unit. So version and --no-reply are shared, type 1 and boot belong to unit
    // 1, and the last two faults to unit 2.
    ASSERT_TRUE(ParseSimCommandLine({"--units", "3", "--version", "0x07001000", "--no-reply", "9",
                                     "--unit", "1", "--type", "1", "--boot", "--unit", "2",
                                     "--hang-at", "40", "--corrupt", "cmd:5"},
                                    line, error))
        << error;
    // UnitSetup combines the shared options with those of one unit, picked by its index from 0.
    const SimUnitSetup first = UnitSetup(line, 0);
    EXPECT_EQ(first.config.name, "unit0");
    EXPECT_EQ(first.config.machineType, 2u);
    EXPECT_EQ(first.config.softwareVersion, 0x07001000u) << "options before --unit: every unit";
    EXPECT_FALSE(first.config.bootCode);
    ASSERT_EQ(first.faults.size(), 1u);
    EXPECT_EQ(first.faults[0].kind, FaultKind::NoReply);

    const SimUnitSetup second = UnitSetup(line, 1);
    EXPECT_EQ(second.config.name, "unit1");
    EXPECT_EQ(second.config.machineType, 1u);
    EXPECT_EQ(second.config.softwareVersion, 0x07001000u);
    EXPECT_TRUE(second.config.bootCode);
    // Just the shared --no-reply fault: the two given after --unit 2 must not reach this unit.
    EXPECT_EQ(second.faults.size(), 1u);

    const SimUnitSetup third = UnitSetup(line, 2);
    // Back to the default type 2, since "--type 1" was scoped to unit 1 and ends at the next
    // --unit.
    EXPECT_EQ(third.config.machineType, 2u);
    // The shared fault comes first, then the unit's own in the order given, so the indexes 1 and 2
    // below are Hang and Corrupt.
    ASSERT_EQ(third.faults.size(), 3u);
    EXPECT_EQ(third.faults[1].kind, FaultKind::Hang);
    EXPECT_EQ(third.faults[2].kind, FaultKind::Corrupt);
    EXPECT_TRUE(third.faults[2].byCommand);
}

TEST(SimCommandLine, EveryUnitHasASerialNumberOfItsNameUnlessOneIsGivenOrNone)
{
    struct Case
    {
        Args args;
        std::vector<std::string> serials; // of units 0, 1, 2
    };
    const Case cases[] = {
        // By default one per name, the same every time the unit is served.
        {{"--units", "3"}, {"SIM-unit0", "SIM-unit1", "SIM-unit2"}},
        {{"--name", "left", "--name", "right"}, {"SIM-left", "SIM-right"}},
        // One for every unit: they share it (two units with one serial number).
        {{"--units", "2", "--serial", "LU-7"}, {"LU-7", "LU-7"}},
        // Per unit, over the shared one.
        {{"--units", "3", "--serial", "X", "--unit", "1", "--serial", "LU-1", "--unit", "2",
          "--no-serial"},
         {"X", "LU-1", ""}},
        {{"--units", "2", "--no-serial", "--unit", "0", "--serial=LU-0"}, {"LU-0", ""}},
    };
    for (const Case& c : cases)
    {
        SimCommandLine line;
        std::string error;
        ASSERT_TRUE(ParseSimCommandLine(c.args, line, error)) << error;
        ASSERT_EQ(line.names.size(), c.serials.size()) << c.args.front();
        for (uint32_t i = 0; i < c.serials.size(); ++i)
        {
            EXPECT_EQ(UnitSetup(line, i).config.serial, c.serials[i]) << c.args.back() << " " << i;
        }
    }
}

TEST(SimCommandLine, RefusesMistakesWithOneLine)
{
    struct Case
    {
        Args args;
        const char* message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--type"}, "--type needs a value"},
        {{"--version", "0x0700110G"}, "--version: '0x0700110G' is not a number"},
        {{"--version", "4294967296"}, "is not a number from 0 to 4294967295"},
        {{"--units", "0"}, "--units: '0' is not a number from 1 to 64"},
        {{"--units", "2", "--name", "a"}, "either --units or --name"},
        {{"--name", "a/b"}, "is not a unit name"},
        {{"--name", ".."}, "is not a unit name"},
        {{"--name", "a", "--name", "a"}, "'a' is given twice"},
        {{"--files-per-page", "959"}, "from 1 to 958"},
        {{"--sample-bytes", "15329"}, "from 0 to 15328"},
        {{"--boot=1"}, "--boot takes no value"},
        {{"--dump", ""}, "--dump needs a folder"},
        {{"--no-reply", "cmd:x"}, "--no-reply: 'cmd:x' is not a packet number"},
        {{"--hang-at"}, "--hang-at needs a value"},
        {{"--units", "2", "--unit", "2", "--type", "1"}, "--unit 2: there are units 0 to 1 only"},
        {{"--unit", "x"}, "--unit: 'x' is not a number from 0 to 63"},
        {{"--corrupt", "0"}, "--corrupt: '0' is not a packet number"},
        {{"--stall-at", "3"}, "need --gadget"},
        {{"--gadget", "--units", "2"}, "--gadget serves one unit"},
        {{"--gadget", "--stall-at", "0"}, "--stall-at: '0' is not a number from 1"},
        {{"--interface-class", "{1234}"}, "--interface-class: '{1234}' is not a GUID"},
        {{"--serial", ""}, "--serial: '' is not a serial number"},
        {{"--serial", "A B"}, "--serial: 'A B' is not a serial number"},
        {{"--serial", std::string(65, 'S')}, "is not a serial number (1-64 printable"},
        {{"--serial", "a\x1b[2J"}, "is not a serial number"},
        {{"--no-serial=1"}, "--no-serial takes no value"},
        {{"--power-cut-at", "40:x"}, "--power-cut-at: '40:x' is not a packet number"},
        {{"--boot-version", "x"}, "--boot-version: 'x' is not a number"},
    };
    for (const Case& c : cases)
    {
        SimCommandLine line;
        std::string error;
        EXPECT_FALSE(ParseSimCommandLine(c.args, line, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

} // namespace
