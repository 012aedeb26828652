// What the unit makes of the payloads it received: pictures only from well-formed regions, the
// software and fonts checked, and every oddity of the host's bytes reported, never trusted.
#include "ReceivedPayloads.h"
#include "FontFormat.h"
#include "Rgb565.h"
#include "SoftwareImage.h"
#include "SplashFormat.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

using namespace payloadformat;

// A row has 800 x 3 = 2400 bytes, so i / 2400 adds the row number to the pattern. Different seeds
// give different pictures, so a mix-up of splash and screen would be noticed.
RgbPicture Picture(uint8_t seed)
{
    RgbPicture picture{kDisplayWidth, kDisplayHeight,
                       std::vector<uint8_t>(std::size_t{kDisplayWidth} * kDisplayHeight * 3)};
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
    {
        picture.rgb[i] = static_cast<uint8_t>(i * seed + i / 2400);
    }
    return picture;
}

// The tests call this more than once and rely on getting the same bytes each time, for example to
// work out the expected CRC.
std::vector<uint8_t> Software()
{
    std::vector<uint8_t> image;
    std::string problem;
    const std::vector<uint8_t> body(1000, 0x5A);
    EXPECT_TRUE(MakeSoftwareImage(0x07001100, body, 4096, image, problem)) << problem;
    return image;
}

// Both faces are the same and hold the one glyph 'A' of 2 x 2 pixels, one byte per pixel. This is
// where "2 faces, 2 glyphs" in the verdict comes from.
std::vector<uint8_t> Font()
{
    FontFace face;
    face.pixelSize = 8;
    FontGlyph glyph;
    glyph.codePoint = 'A';
    glyph.width = 2;
    glyph.height = 2;
    glyph.pixels = {255, 0, 0, 255};
    face.glyphs = {glyph};
    std::vector<uint8_t> bytes;
    std::string problem;
    EXPECT_TRUE(WriteBitmapFont({{face, face}}, 1024, bytes, problem)) << problem;
    return bytes;
}

void Put(CMemoryMap& memory, uint32_t address, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(memory.Write(address, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

TEST(ReceivedPayloads, WellFormedPayloadsGivePicturesAndGoodVerdicts)
{
    CMemoryMap memory;
    const RgbPicture splash = Picture(3);
    const RgbPicture screen = Picture(7);
    Put(memory, 0x80000000, MakeSplash(splash));
    Put(memory, 0x80100000, Font());
    Put(memory, 0x80400000, ToRgb565(screen));
    // Written last and at the lowest address. Its verdict is expected last all the same, so the
    // verdicts do not follow the order of addresses.
    Put(memory, 0x00008000, Software());
    Put(memory, 0x12340000, {1, 2, 3}); // not a payload's place: not looked at

    const ReceivedPayloads received = InspectReceivedPayloads(memory);
    ASSERT_EQ(received.pictures.size(), 2U);
    EXPECT_EQ(received.pictures[0].fileName, "splash.png");
    EXPECT_EQ(received.pictures[0].address, 0x80000000U);
    // RGB565 keeps 5, 6 and 5 bits of a colour, so the original picture cannot come back exactly.
    // The expected one is therefore taken through the same reduction.
    EXPECT_TRUE(received.pictures[0].picture == ThroughRgb565(splash));
    EXPECT_EQ(received.pictures[1].fileName, "screen-orvo-400.png");
    EXPECT_TRUE(received.pictures[1].picture == ThroughRgb565(screen));
    char crc[16];
    // The checksum is computed from an equal image and not written as a constant. The text needs
    // 11 characters with its zero, so the 16-byte buffer is enough.
    std::snprintf(crc, sizeof crc, "0x%08x", CheckSoftwareImage(Software()).actualCrc);
    EXPECT_EQ(received.verdicts,
              (std::vector<std::string>{
                  "splash at 0x80000000: 800 x 480 picture, shown in splash.png",
                  "system font at 0x80100000: 2 faces, 2 glyphs, reads back whole",
                  "Orvo 400 screen at 0x80400000: 800 x 480 picture, shown in "
                  "screen-orvo-400.png",
                  "software at 0x00008000: version 7.11 (0x07001100), 1000-byte body, CRC-32 " +
                      std::string(crc) + " checks"}));
}

TEST(ReceivedPayloads, MalformedRegionsAreReportedAndGiveNoPicture)
{
    std::vector<uint8_t> badMagic = MakeSplash(Picture(1));
    badMagic[0] = 'X';
    // A valid splash with a size of 2 x 2 pixels (12 bytes of RGB), so that the size check is
    // reached and not the magic check.
    std::vector<uint8_t> smallSplash = MakeSplash(RgbPicture{2, 2, std::vector<uint8_t>(12, 9)});
    std::vector<uint8_t> damagedSoftware = Software();
    // Offset 100 is behind the 64-byte header, so the damage hits the body and must be found by
    // the CRC. The XOR changes the byte whatever its value is.
    damagedSoftware[100] ^= 1;
    std::vector<uint8_t> longScreen = ToRgb565(Picture(2));
    // One byte more than a full screen: 768001 in place of 768000. A screen region must have the
    // exact size, so extra bytes are refused like missing ones.
    longScreen.push_back(0);
    const std::vector<uint8_t> software = Software();
    // 40 bytes end inside the 64-byte header, so the length has to be reported before header
    // fields are used.
    const std::vector<uint8_t> shortSoftware(software.begin(), software.begin() + 40);
    std::vector<uint8_t> damagedFont = Font();
    // Offset 1000 lies in the padding behind the font data. The glyphs are unchanged, and still
    // the font must count as damaged.
    damagedFont[1000] = 1;

    struct Case
    {
        const char* name;
        uint32_t address;
        std::vector<uint8_t> bytes;
        const char* verdict;
    };
    // The splash of 1000 zero bytes is too short as well, but its verdict names the missing magic,
    // so that check comes first.
    const Case cases[] = {
        {"splash without its magic", 0x80000000, badMagic,
         "splash at 0x80000000: NOT A PICTURE: the splash header does not start with \"LSPL\""},
        {"splash of another size", 0x80000000, smallSplash,
         "splash at 0x80000000: NOT A PICTURE: 2 x 2 pixels; the display is 800 x 480"},
        {"splash cut short", 0x80000000, std::vector<uint8_t>(1000, 0),
         "splash at 0x80000000: NOT A PICTURE: the splash header does not start with \"LSPL\""},
        {"screen cut short", 0x80300000, std::vector<uint8_t>(1000, 7),
         "Orvo 200 screen at 0x80300000: NOT A PICTURE: 1000 bytes; an 800 x 480 screen has "
         "768000"},
        {"screen too long", 0x80500000, longScreen,
         "Orvo 600 screen at 0x80500000: NOT A PICTURE: 768001 bytes; an 800 x 480 screen has "
         "768000"},
        {"software with a changed byte", 0x00008000, damagedSoftware,
         "software at 0x00008000: DAMAGED: CRC-32 of the body is "},
        {"software cut short", 0x00008000, shortSoftware,
         "software at 0x00008000: DAMAGED: shorter than the 64-byte header"},
        {"font with bytes in its padding", 0x80200000, damagedFont,
         "classic font at 0x80200000: DAMAGED: the padding after"},
    };
    for (const Case& c : cases)
    {
        // A fresh map for each case, so exactly one region can produce a verdict.
        CMemoryMap memory;
        Put(memory, c.address, c.bytes);
        const ReceivedPayloads received = InspectReceivedPayloads(memory);
        EXPECT_TRUE(received.pictures.empty()) << c.name;
        ASSERT_EQ(received.verdicts.size(), 1U) << c.name;
        // rfind from position 0 tests for a prefix. Some expected texts stop early, as before the
        // CRC values, and the rest of the verdict is left open.
        EXPECT_EQ(received.verdicts[0].rfind(c.verdict, 0), 0U)
            << c.name << ": " << received.verdicts[0];
    }
    EXPECT_TRUE(InspectReceivedPayloads(CMemoryMap()).verdicts.empty()) << "nothing received";
}

} // namespace
