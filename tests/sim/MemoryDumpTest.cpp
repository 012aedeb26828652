// The dump of what a unit received: one file per region, the pre-write apart, an index, and a
// folder that must not hold an earlier dump.
#include "MemoryDump.h"
#include "InProcessUnits.h"
#include "SimPackets.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace
{

void Send(IDeviceChannel& channel, const std::vector<uint8_t>& packet)
{
    ASSERT_EQ(channel.Write(packet.data(), static_cast<uint32_t>(packet.size())), packet.size());
    uint8_t reply[64];
    ASSERT_EQ(channel.Read(reply, sizeof reply), 32u);
}

std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(MemoryDump, WritesEachRegionThePreWriteAndAnIndex)
{
    CSimulatedUnit unit(SimUnitConfig{});
    CInProcessChannel channel(unit);
    Send(channel, simtest::Write(1, 0xFFFFFFFF, {'B', 'M', 0, 0, 1, 0, 0, 0}));
    Send(channel, simtest::Write(2, 0x00200000, {1, 2, 3}));
    Send(channel, simtest::Write(3, 0x00200003, {4, 5}));
    Send(channel, simtest::Write(4, 0x80000000, {9}));

    CTestFolder folder;
    const auto dump = folder / "dump";
    std::string error;
    ASSERT_TRUE(PrepareDumpFolder(dump, error)) << error;
    ASSERT_TRUE(WriteMemoryDump(unit, dump, error)) << error;

    EXPECT_EQ(Names(dump), (std::set<std::string>{"region-00200000.bin", "region-80000000.bin",
                                                  "prewrite-ffffffff.bin", "index.txt"}));
    EXPECT_EQ(ReadFileText(dump / "region-00200000.bin"), std::string("\1\2\3\4\5"));
    EXPECT_EQ(ReadFileText(dump / "region-80000000.bin"), std::string("\x09"));
    EXPECT_EQ(ReadFileText(dump / "prewrite-ffffffff.bin"), std::string("BM\0\0\1\0\0\0", 8));
    const std::string index = ReadFileText(dump / "index.txt");
    EXPECT_NE(index.find("region-00200000.bin 0x00200000 5\n"), std::string::npos) << index;
    EXPECT_NE(index.find("region-80000000.bin 0x80000000 1\n"), std::string::npos) << index;
    EXPECT_NE(index.find("prewrite-ffffffff.bin 0xffffffff 8\n"), std::string::npos) << index;
}

TEST(MemoryDump, RefusesAFolderThatHoldsFilesAndTouchesNothing)
{
    CTestFolder folder;
    std::ofstream(folder / "region-00000000.bin") << "earlier";
    std::string error;
    EXPECT_FALSE(PrepareDumpFolder(folder.Path(), error));
    EXPECT_NE(error.find("is not empty"), std::string::npos) << error;
    EXPECT_EQ(ReadFileText(folder / "region-00000000.bin"), "earlier");

    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(PrepareDumpFolder(folder / "file", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
