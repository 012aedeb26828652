// The unit's pixel format, the splash header and PNG files: exact bytes, rounding, round trips
// and refusals of damaged input.
#include "PngImage.h"
#include "Rgb565.h"
#include "SplashFormat.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace payloadformat;

// A picture with every kind of value: gradients in all three channels and the extremes.
RgbPicture Sample(std::uint32_t width, std::uint32_t height)
{
    // The width is widened to size_t first, so the product is not computed in 32 bits.
    RgbPicture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
    {
        // The cast keeps the value modulo 256. Multiplying by 37 alone would repeat after 256
        // bytes; adding i / 7 shifts the pattern, so a picture with displaced rows is less likely
        // to compare equal.
        picture.rgb[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    }
    // Sets both extremes by hand, so that even a 1 x 1 picture contains 255 and 0.
    picture.rgb[0] = 255;
    picture.rgb[1] = 0;
    return picture;
}

TEST(Rgb565, RoundsEachChannelToTheNearestLevel)
{
    struct Case
    {
        std::uint8_t r, g, b;
        std::uint16_t pixel;
    };
    // Red takes the top 5 bits, green the middle 6 and blue the low 5. Red 4 * 31 / 255 is 0.49
    // and rounds to 0; 5 gives 0.61 and rounds to 1, which is 0x0800, where cutting off the low
    // three bits would give 0. Green has 63 steps, so it already turns at 3: 0.74 becomes 1, or
    // 0x0020.
    const Case cases[] = {
        {0, 0, 0, 0x0000},   {255, 255, 255, 0xFFFF}, {255, 0, 0, 0xF800}, {0, 255, 0, 0x07E0},
        {0, 0, 255, 0x001F}, {4, 0, 0, 0x0000},       {5, 0, 0, 0x0800},   {0, 2, 0, 0x0000},
        {0, 3, 0, 0x0020},   {0, 0, 132, 0x0010},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PackRgb565(c.r, c.g, c.b), c.pixel)
            << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
}

TEST(Rgb565, EveryPixelSurvivesTheWayToEightBitsAndBack)
{
    // The counter is wider than a pixel on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (std::uint32_t pixel = 0; pixel <= 0xFFFF; ++pixel)
    {
        std::uint8_t rgb[3];
        UnpackRgb565(static_cast<std::uint16_t>(pixel), rgb);
        ASSERT_EQ(PackRgb565(rgb[0], rgb[1], rgb[2]), pixel);
    }
    // The highest level has to come back as full 255; merely shifting 31 up by three bits would
    // give 248 and a greyish white.
    std::uint8_t white[3];
    UnpackRgb565(0xFFFF, white);
    EXPECT_EQ(white[0], 255);
    EXPECT_EQ(white[1], 255);
    EXPECT_EQ(white[2], 255);
}

TEST(Rgb565, PixelsAreLittleEndianRowsFromTheTop)
{
    // Red and blue form the top row, green and white the bottom one. Red is 0xF800 and so is
    // stored as 00 F8.
    const RgbPicture picture{2, 2, {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255}};
    EXPECT_EQ(ToRgb565(picture),
              (std::vector<std::uint8_t>{0x00, 0xF8, 0x1F, 0x00, 0xE0, 0x07, 0xFF, 0xFF}));
    EXPECT_EQ(FromRgb565(ToRgb565(picture), 2, 2), picture);
    // The 8 bytes are four pixels, but 2 x 1 needs two; the mismatch gives an empty picture in
    // place of a partial one.
    EXPECT_EQ(FromRgb565(ToRgb565(picture), 2, 1), RgbPicture{}) << "size does not match";
    EXPECT_EQ(FromRgb565({}, 0, 0), RgbPicture{});
}

TEST(Splash, HeaderThenPixelsAndBackAgain)
{
    const RgbPicture picture = Sample(5, 3);
    const std::vector<std::uint8_t> splash = MakeSplash(picture);
    // A header of 256 bytes, then two bytes per pixel: 256 + 30 = 286.
    ASSERT_EQ(splash.size(), 256U + 5 * 3 * 2);
    EXPECT_EQ(std::memcmp(splash.data(), "LSPL", 4), 0);
    // Width, height and pixel format are at 4, 8 and 12. The sizes are small enough to show in the
    // lowest byte.
    EXPECT_EQ(splash[4], 5);
    EXPECT_EQ(splash[8], 3);
    EXPECT_EQ(splash[12], 1);
    for (std::size_t i = 16; i < 256; ++i)
    {
        ASSERT_EQ(splash[i], 0) << i;
    }
    const std::vector<std::uint8_t> pixels = ToRgb565(picture);
    // This form of std::equal does not look at the end of the second range; the size check above
    // makes sure that the splash is long enough.
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), splash.begin() + 256));

    RgbPicture back;
    std::string problem;
    ASSERT_TRUE(ReadSplash(splash, back, problem)) << problem;
    // Packing loses the low bits of the channels, so the result equals the picture after the same
    // rounding, not the original.
    EXPECT_EQ(back, ThroughRgb565(picture));
    // 256 + 800 * 480 * 2, the size of a full-screen splash.
    EXPECT_EQ(kSplashBytes, 768256U);
}

TEST(Splash, DamagedSplashesAreRefusedWithTheReason)
{
    const std::vector<std::uint8_t> good = MakeSplash(Sample(4, 2));
    struct Case
    {
        const char* name;
        std::size_t offset; // byte changed, or the new size when resize is set
        std::uint8_t value;
        bool resize;
        const char* says;
    };
    // The good splash has 256 + 8 * 2 = 272 bytes. Offset 11 is the top byte of the height, so a 1
    // there makes it 0x01000002 rows. The last two cases keep the header intact and miss the
    // expected size by one byte either way.
    const Case cases[] = {
        {"short", 100, 0, true, "too few"},
        {"magic", 0, 'X', false, "LSPL"},
        {"pixel format", 12, 2, false, "pixel format 2"},
        {"no width", 4, 0, false, "0 x 2"},
        {"huge height", 11, 1, false, "which no picture has"},
        {"reserved byte", 200, 1, false, "must be zero"},
        {"one byte more", good.size() + 1, 0, true, "bytes, not"},
        {"one byte less", good.size() - 1, 0, true, "bytes, not"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bytes = good;
        if (c.resize)
        {
            bytes.resize(c.offset, 0);
        }
        else
        {
            bytes[c.offset] = c.value;
        }
        // Starts as a real picture, so the comparison with an empty one shows that a refusal
        // resets the output.
        RgbPicture picture = Sample(1, 1);
        std::string problem;
        EXPECT_FALSE(ReadSplash(bytes, picture, problem)) << c.name;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
        EXPECT_EQ(picture, RgbPicture{}) << c.name;
    }
}

TEST(PngImage, EncodedPicturesDecodeToTheSamePixels)
{
    // Rows of 3, 21 and 2400 bytes: the first two are not multiples of 4, so row padding added or
    // expected by mistake would show. Unlike the splash, the PNG must return the exact 8-bit
    // values.
    for (const RgbPicture& picture : {Sample(1, 1), Sample(7, 3), Sample(800, 480)})
    {
        std::vector<std::uint8_t> png;
        std::string error;
        ASSERT_TRUE(pngimage::EncodePng(picture, png, error)) << error;
        EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0);
        RgbPicture back;
        ASSERT_TRUE(pngimage::DecodePng(png, back, error)) << error;
        EXPECT_EQ(back, picture);
    }
}

TEST(PngImage, BadInputIsRefusedWithOneLine)
{
    std::vector<std::uint8_t> png;
    std::string error;
    ASSERT_TRUE(pngimage::EncodePng(Sample(8, 8), png, error));

    // The first half keeps the PNG signature, so it gets past a check of the first bytes and has
    // to fail further on.
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    for (const auto& bytes : {text, cut, std::vector<std::uint8_t>{}})
    {
        RgbPicture picture = Sample(1, 1);
        // Cleared for each input, so a message left by the one before cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(pngimage::DecodePng(bytes, picture, error)) << bytes.size();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(picture, RgbPicture{});
    }

    RgbPicture broken = Sample(4, 4);
    // 47 bytes where 4 x 4 pixels need 48. png still holds the picture encoded above, so its being
    // empty at the end shows that the encoder cleared it.
    broken.rgb.pop_back();
    EXPECT_FALSE(pngimage::EncodePng(broken, png, error));
    EXPECT_TRUE(png.empty());
}

} // namespace
