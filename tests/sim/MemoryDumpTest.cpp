// The dump of what a unit received: one file per region, the pre-write apart, the pictures as
// PNG files, an index with the verdicts, and a folder that must not hold an earlier dump.
#include "MemoryDump.h"
#include "InProcessUnits.h"
#include "PngImage.h"
#include "Rgb565.h"
#include "SimPackets.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace
{

// Each packet is followed by reading its 32-byte reply; the buffer is larger, so a longer reply
// would show in the count. A failed ASSERT leaves this helper but not the test that called it.
void Send(IDeviceChannel& channel, const std::vector<uint8_t>& packet)
{
    ASSERT_EQ(channel.Write(packet.data(), static_cast<uint32_t>(packet.size())), packet.size());
    uint8_t reply[64];
    ASSERT_EQ(channel.Read(reply, sizeof reply), 32u);
}

// A directory iterator gives no fixed order. The set sorts the names, so a comparison catches both
// a missing and an extra file.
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
    // The pre-write goes to 0xFFFFFFFF, where eight bytes could not lie in the 32-bit address
    // space. That is why it is expected in a file of its own and not as a region.
    Send(channel, simtest::Write(1, 0xFFFFFFFF, {'B', 'M', 0, 0, 1, 0, 0, 0}));
    Send(channel, simtest::Write(2, 0x00200000, {1, 2, 3}));
    // Starts right behind the three bytes at 0x00200000, so both writes must come out as one
    // region file of 5 bytes.
    Send(channel, simtest::Write(3, 0x00200003, {4, 5}));
    Send(channel, simtest::Write(4, 0x80000000, {9}));

    CTestFolder folder;
    // The folder named here is not created by the test, so PrepareDumpFolder has to accept a path
    // that does not exist yet.
    const auto dump = folder / "dump";
    std::string error;
    ASSERT_TRUE(PrepareDumpFolder(dump, error)) << error;
    std::vector<std::string> verdicts;
    ASSERT_TRUE(WriteMemoryDump(unit, dump, verdicts, error)) << error;

    EXPECT_EQ(Names(dump), (std::set<std::string>{"region-00200000.bin", "region-80000000.bin",
                                                  "prewrite-ffffffff.bin", "index.txt"}));
    EXPECT_EQ(ReadFileText(dump / "region-00200000.bin"), std::string("\1\2\3\4\5"));
    EXPECT_EQ(ReadFileText(dump / "region-80000000.bin"), std::string("\x09"));
    // The explicit length 8 is needed because the bytes contain zeros; without it the string would
    // end after "BM".
    EXPECT_EQ(ReadFileText(dump / "prewrite-ffffffff.bin"), std::string("BM\0\0\1\0\0\0", 8));
    const std::string index = ReadFileText(dump / "index.txt");
    // An index line holds file name, start address and size in bytes. The newline in the pattern
    // keeps 5 from also matching 50.
    EXPECT_NE(index.find("region-00200000.bin 0x00200000 5\n"), std::string::npos) << index;
    EXPECT_NE(index.find("region-80000000.bin 0x80000000 1\n"), std::string::npos) << index;
    EXPECT_NE(index.find("prewrite-ffffffff.bin 0xffffffff 8\n"), std::string::npos) << index;
    // One byte at the splash's place is no picture: said, and no PNG among the files above.
    ASSERT_EQ(verdicts.size(), 1U);
    EXPECT_NE(verdicts[0].find("splash at 0x80000000: NOT A PICTURE"), std::string::npos);
    EXPECT_NE(index.find("\n# " + verdicts[0] + "\n"), std::string::npos) << index;
}

TEST(MemoryDump, WritesTheReceivedPicturesAsPngAndTheVerdictsIntoTheIndex)
{
    std::vector<uint8_t> screen(payloadformat::kScreenPictureBytes);
    for (std::size_t i = 0; i < screen.size(); ++i)
    {
        // One row is 800 pixels of 2 bytes, so i / 1600 is the row number. It shifts the pattern
        // from row to row, and misplaced rows would show in the comparison.
        screen[i] = static_cast<uint8_t>(i * 13 + i / 1600);
    }
    std::vector<uint8_t> software(300, 0xEE); // no software header
    CSimulatedUnit unit(SimUnitConfig{});
    CInProcessChannel channel(unit);
    uint32_t sequence = 1;
    // The 768000 bytes go out as 51 packets of 15000 and a last one of 3000, which std::min cuts
    // to size. The dump must join them again into one region.
    for (std::size_t pos = 0; pos < screen.size(); pos += 15000)
    {
        const auto end = screen.begin() + static_cast<long>(std::min(pos + 15000, screen.size()));
        Send(channel,
             simtest::Write(sequence++, static_cast<uint32_t>(0x80300000 + pos),
                            std::vector<uint8_t>(screen.begin() + static_cast<long>(pos), end)));
    }
    // Sent last although its address is the lowest. The expected verdicts still name the screen
    // first, so they follow neither address order nor, by this test alone, a sorted list.
    Send(channel, simtest::Write(sequence++, 0x00008000, software));

    CTestFolder folder;
    std::vector<std::string> verdicts;
    std::string error;
    ASSERT_TRUE(WriteMemoryDump(unit, folder.Path(), verdicts, error)) << error;

    EXPECT_EQ(Names(folder.Path()),
              (std::set<std::string>{"region-00008000.bin", "region-80300000.bin",
                                     "screen-orvo-200.png", "index.txt"}));
    const std::string png = ReadFileText(folder / "screen-orvo-200.png");
    payloadformat::RgbPicture shown;
    // Decoding the file again compares pixels, so the test does not depend on how the PNG was
    // compressed.
    ASSERT_TRUE(pngimage::DecodePng(std::vector<uint8_t>(png.begin(), png.end()), shown, error))
        << error;
    EXPECT_TRUE(shown == payloadformat::FromRgb565(screen, 800, 480)) << "the pixels as received";

    EXPECT_EQ(verdicts, (std::vector<std::string>{
                            "Orvo 200 screen at 0x80300000: 800 x 480 picture, shown in "
                            "screen-orvo-200.png",
                            "software at 0x00008000: DAMAGED: the header does not start with "
                            "\"LAPP\""}));
    // Every verdict handed back to the caller must also stand in the index, on a line that begins
    // with "# ".
    const std::string index = ReadFileText(folder / "index.txt");
    for (const std::string& verdict : verdicts)
    {
        EXPECT_NE(index.find("# " + verdict + "\n"), std::string::npos) << index;
    }
}

TEST(MemoryDump, RefusesAFolderThatHoldsFilesAndTouchesNothing)
{
    CTestFolder folder;
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the folder is checked.
    std::ofstream(folder / "region-00000000.bin") << "earlier";
    std::string error;
    EXPECT_FALSE(PrepareDumpFolder(folder.Path(), error));
    EXPECT_NE(error.find("is not empty"), std::string::npos) << error;
    EXPECT_EQ(ReadFileText(folder / "region-00000000.bin"), "earlier");

    // A path that names a file and not a folder must be refused too, with some error text.
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(PrepareDumpFolder(folder / "file", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
