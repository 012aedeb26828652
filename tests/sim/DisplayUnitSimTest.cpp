// The display-unit-sim program as scripts use it: it says when it is ready, serves its units on
// the socket folder, and on SIGTERM dumps what it received and removes its sockets.
#include "SimPackets.h"
#include "SimProcess.h"
#include "SimTransport.h"
#include "SimulatedUnit.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace
{

using Bytes = std::vector<uint8_t>;

// One exchange; the command code of the reply.
uint16_t Exchange(IDeviceChannel& channel, const Bytes& packet)
{
    // Write returns the number of bytes taken, so a packet refused or cut short shows here.
    EXPECT_EQ(channel.Write(packet.data(), static_cast<uint32_t>(packet.size())), packet.size());
    // Twice the size of a normal reply, so that one of more than 32 bytes would show in the count
    // and not be cut to fit.
    uint8_t reply[64] = {};
    EXPECT_EQ(channel.Read(reply, sizeof reply), 32u);
    return static_cast<uint16_t>(reply[2] | reply[3] << 8);
}

TEST(DisplayUnitSim, ServesUntilStoppedThenDumpsAndCleansUp)
{
    CTestFolder folder;
    const auto units = folder / "units";
    const auto dump = folder / "dump";
    CSimProcess sim;
    // The fault is set for packet 3, so the first two exchanges below are normal and the third is
    // not.
    ASSERT_TRUE(sim.Start(DISPLAY_UNIT_SIM, {"--dir", units.string(), "--units", "2", "--dump",
                                             dump.string(), "--wrong-command", "3"}));
    // Reading this line is also the wait for the program: the sockets are there to be opened once
    // it is printed.
    ASSERT_EQ(sim.FirstLine(),
              "ready: " + (units / "unit0").string() + " " + (units / "unit1").string());
    // The word struct is needed because a function has the same name.
    struct stat info
    {
    };
    // lstat does not follow links, so the mode is that of units itself.
    ASSERT_EQ(::lstat(units.c_str(), &info), 0);
    // The mask takes in the set-id and sticky bits as well: the folder must be open to its owner
    // and have no other bit set.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    SimTransportOptions options;
    options.folder = units;
    auto enumerator = CreateSimTransportEnumerator(options);
    std::vector<PresentDevice> devices;
    std::string reason;
    ASSERT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), 0u) << reason;
    ASSERT_EQ(devices.size(), 2u);
    uint32_t error = 0;
    // Opens the second unit and leaves the first alone, so the dump must show the data under unit1
    // and none under unit0.
    auto channel = enumerator->OpenPath(devices[1].path, error, reason);
    ASSERT_NE(channel, nullptr) << reason;
    // A write to 0xFFFFFFFF is not kept as memory: the dump has it in a prewrite file of its own.
    EXPECT_EQ(Exchange(*channel, simtest::Write(1, 0xFFFFFFFF, {1, 2, 3, 4, 5, 6, 7, 8})), 5);
    // 992 bytes, then 8 more right behind them: two packets that must end up in one region of 1000
    // bytes.
    EXPECT_EQ(Exchange(*channel, simtest::Write(2, 0x80000000, Bytes(992, 0x11))), 5);
    // The injected fault changes the reply to command 6, but the 8 bytes are stored all the same,
    // as the region below shows.
    EXPECT_EQ(Exchange(*channel, simtest::Write(3, 0x80000000 + 992, Bytes(8, 0x22))), 6);

    // The program must end with status 0 after the signal. The dump and the messages are looked at
    // after this, when it has finished writing them.
    EXPECT_EQ(sim.Stop(SIGTERM), 0) << sim.Errors();
    EXPECT_FALSE(std::filesystem::exists(units / "unit0"));
    EXPECT_FALSE(std::filesystem::exists(units / "unit1"));
    EXPECT_NE(sim.Errors().find("unit1 #3: injected fault: reply carries command 6"),
              std::string::npos)
        << sim.Errors();

    Bytes expected(992, 0x11);
    expected.insert(expected.end(), 8, 0x22);
    const std::string region = ReadFileText(dump / "unit1" / "region-80000000.bin");
    EXPECT_EQ(Bytes(region.begin(), region.end()), expected);
    // The escapes are octal, so \10 is the byte 8.
    EXPECT_EQ(ReadFileText(dump / "unit1" / "prewrite-ffffffff.bin"),
              std::string("\1\2\3\4\5\6\7\10"));
    EXPECT_NE(
        ReadFileText(dump / "unit1" / "index.txt").find("region-80000000.bin 0x80000000 1000"),
        std::string::npos);
    // A unit that received no data must have no region listed.
    EXPECT_EQ(ReadFileText(dump / "unit0" / "index.txt").find("region-"), std::string::npos);
    // What the unit found goes to the index and to stderr: 1000 bytes are no splash.
    EXPECT_NE(sim.Errors().find("unit1: splash at 0x80000000: NOT A PICTURE: "), std::string::npos)
        << sim.Errors();
    EXPECT_NE(ReadFileText(dump / "unit1" / "index.txt").find("# splash at 0x80000000: NOT A "),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dump / "unit1" / "splash.png"));
}

TEST(DisplayUnitSim, EveryStopSignalDumpsAndRemovesTheSockets)
{
    // SIGTERM is covered by the test above; these two must lead to the same dump and cleanup.
    for (const int signal : {SIGINT, SIGHUP})
    {
        CTestFolder folder;
        const auto units = folder / "units";
        const auto dump = folder / "dump";
        CSimProcess sim;
        // Without --units there is one unit, and its dump goes straight into the folder, without a
        // unit0 level.
        ASSERT_TRUE(
            sim.Start(DISPLAY_UNIT_SIM, {"--dir", units.string(), "--dump", dump.string()}));
        ASSERT_EQ(sim.FirstLine(), "ready: " + (units / "unit0").string());
        SimTransportOptions options;
        options.folder = units;
        uint32_t error = 0;
        std::string reason;
        // The enumerator is a temporary that is gone after this statement, so the channel has to
        // work without it.
        auto channel = CreateSimTransportEnumerator(options)->OpenPath(
            "sim:" + (units / "unit0").string(), error, reason);
        ASSERT_NE(channel, nullptr) << reason;
        EXPECT_EQ(Exchange(*channel, simtest::Write(1, 0x1000, Bytes(8, 0x33))), 5);

        EXPECT_EQ(sim.Stop(signal), 0) << signal << ": " << sim.Errors();
        EXPECT_FALSE(std::filesystem::exists(units / "unit0")) << signal;
        // The file name carries the start address in eight hex digits. Comparing the whole text
        // also checks the length.
        EXPECT_EQ(ReadFileText(dump / "region-00001000.bin"), std::string(8, '\x33')) << signal;
    }
}

TEST(DisplayUnitSim, RefusesBadArgumentsWithOneLineAndStatus2)
{
    CTestFolder folder;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the program starts.
    std::ofstream(folder / "earlier.bin") << "an earlier dump";
    // G is no hex digit, packet numbers begin at 1, and a dump folder with something in it is
    // refused so that an earlier dump is not mixed with a new one.
    const std::vector<std::string> cases[] = {
        {"--version", "0x1G"},
        {"--hang-at", "0"},
        {"--dir", (folder / "units").string(), "--dump", folder.Path().string()}, // not empty
    };
    for (const auto& args : cases)
    {
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(DISPLAY_UNIT_SIM, args));
        // No signal is sent: the program must end by itself and not begin to serve.
        EXPECT_EQ(sim.Wait(), 2) << args[0];
        const std::string& errors = sim.Errors();
        // rfind with position 0 tests for the start of the text, so the program's name must come
        // first.
        EXPECT_EQ(errors.rfind("display-unit-sim: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

} // namespace
