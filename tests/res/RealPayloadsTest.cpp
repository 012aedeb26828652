// The seven payload containers the build makes and links into the program: exactly the stated
// expanded lengths, containers the compressor reproduces byte for byte, and contents that are
// what their sources say.
#include "ArithmeticCompression.h"
#include "FileIo.h"
#include "FontDescription.h"
#include "FontFormat.h"
#include "PayloadContainer.h"
#include "PngImage.h"
#include "Resources.h"
#include "Rgb565.h"
#include "SoftwareImage.h"
#include "SplashFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>

namespace
{

using namespace payloadformat;

// The folder is fixed when the tests are compiled: PAYLOAD_SOURCE_DIR has to be defined as a path
// that holds the pictures and font descriptions named below.
const std::filesystem::path kSources = PAYLOAD_SOURCE_DIR;

// Returns a view of the linked container without copying it. An id that is not found gives an
// empty view, which the callers have to tell from a real container.
std::span<const std::uint8_t> Linked(std::uint16_t id)
{
    const ResourceHandle resource = FindResource(id);
    if (resource == nullptr)
    {
        return {};
    }
    return {LoadResource(resource), SizeofResource(resource)};
}

// The Status check is an EXPECT because ASSERT macros need a function that returns void. After a
// failure the caller therefore goes on with whatever is in out, and its own checks fail as well.
std::vector<std::uint8_t> Expanded(std::uint16_t id)
{
    auto codec = std::make_unique<CArithmeticCompression>();
    std::vector<std::uint8_t> out;
    EXPECT_EQ(payload::Unpack(*codec, Linked(id), out), payload::Status::Ok) << id;
    return out;
}

// The source picture as the unit shows it.
RgbPicture SourcePicture(const std::string& name)
{
    std::vector<std::uint8_t> png;
    std::string error;
    EXPECT_TRUE(fileio::ReadWholeFile(kSources / name, png, error)) << error;
    RgbPicture picture;
    EXPECT_TRUE(pngimage::DecodePng(png, picture, error)) << error;
    // The payloads hold 16-bit pixels, so the 8-bit source has to go through the same rounding
    // before the two can be compared for equality.
    return ThroughRgb565(picture);
}

TEST(RealPayloads, EachExpandsToItsStatedLengthAndRecompressesByteForByte)
{
    // Of the lengths, 768000 is 800 * 480 * 2, a bare screen, and 768256 adds the 256-byte splash
    // header.
    const struct
    {
        std::uint16_t id;
        std::uint32_t length;
    } payloads[] = {{146, 768256}, {195, 310016}, {196, 168960}, {197, 768000},
                    {198, 768000}, {199, 768000}, {144, 380672}};
    // One codec object unpacks and packs all the payloads in turn, so the results must not depend
    // on what it handled before.
    auto codec = std::make_unique<CArithmeticCompression>();
    for (const auto& p : payloads)
    {
        const std::span<const std::uint8_t> container = Linked(p.id);
        // Has to stop here on an empty view, since the next check reads the length from the
        // container's first bytes.
        ASSERT_FALSE(container.empty()) << p.id << " is not linked in";
        // The length is compared twice: here as the container states it, and below as the number
        // of bytes that really come out.
        EXPECT_EQ(payload::ReadLength(container.data()), p.length) << p.id;
        std::vector<std::uint8_t> expanded;
        ASSERT_EQ(payload::Unpack(*codec, container, expanded), payload::Status::Ok) << p.id;
        EXPECT_EQ(expanded.size(), p.length) << p.id;
        const std::vector<std::uint8_t> again = payload::Pack(*codec, expanded);
        // With both ends given, std::equal compares the lengths too, so a container that merely
        // begins with the same bytes fails.
        EXPECT_TRUE(std::equal(again.begin(), again.end(), container.begin(), container.end()))
            << p.id << ": packing the expanded bytes again gives another container";
    }
}

TEST(RealPayloads, SplashAndScreensHoldTheSourcePictures)
{
    RgbPicture splash;
    std::string problem;
    // The temporary vector lives until the whole statement ends, long enough for ReadSplash to
    // copy the pixels into the picture.
    ASSERT_TRUE(ReadSplash(Expanded(146), splash, problem)) << problem;
    EXPECT_EQ(splash.width, 800U);
    EXPECT_EQ(splash.height, 480U);
    EXPECT_TRUE(splash == SourcePicture("splash.png"));

    const struct
    {
        std::uint16_t id;
        const char* source;
    } screens[] = {
        {197, "screen-orvo-200.png"}, {198, "screen-orvo-400.png"}, {199, "screen-orvo-600.png"}};
    // Keeps the screens already read to compare the next one with: 198 with 197, then 199 with
    // both. The comparison with the sources would not notice two source files that hold the same
    // picture.
    std::vector<RgbPicture> seen;
    for (const auto& s : screens)
    {
        // The screens have no header, so the size must be given. Bytes that do not make up 800 x
        // 480 pixels give an empty picture, which then differs from the source.
        const RgbPicture screen = FromRgb565(Expanded(s.id), 800, 480);
        EXPECT_TRUE(screen == SourcePicture(s.source)) << s.id;
        for (const RgbPicture& other : seen)
        {
            EXPECT_FALSE(screen == other) << s.id << " repeats another screen";
        }
        seen.push_back(screen);
    }
}

TEST(RealPayloads, FontsHoldEveryFaceTheirDescriptionsName)
{
    const struct
    {
        std::uint16_t id;
        const char* description;
    } fonts[] = {{195, "system-font.txt"}, {196, "classic-font.txt"}};
    for (const auto& f : fonts)
    {
        FontDescription description;
        std::string error;
        ASSERT_TRUE(ReadFontDescription(kSources / f.description, description, error)) << error;
        BitmapFont font;
        ASSERT_TRUE(ReadBitmapFont(Expanded(f.id), font, error)) << f.id << ": " << error;

        // Runs on across styles and sizes: the faces must stand in the order of the description,
        // style by style and by size within a style. With two styles of three sizes, the second
        // style would start at face 3.
        std::size_t face = 0;
        for (const FontStyleSource& style : description.styles)
        {
            for (const std::uint16_t size : style.sizes)
            {
                // Stops before the index is used, in case the font has fewer faces than the
                // description asks for.
                ASSERT_LT(face, font.faces.size()) << f.id;
                // The increment happens here, so the messages below count faces from 1.
                const FontFace& got = font.faces[face++];
                EXPECT_EQ(got.style, style.style) << f.id << " face " << face;
                EXPECT_EQ(got.pixelSize, size) << f.id << " face " << face;
                EXPECT_EQ(got.bitsPerPixel, description.bitsPerPixel) << f.id;
                EXPECT_EQ(got.glyphs.size(), description.characters.size())
                    << f.id << " face " << face << ": a character is missing";
                // H serves as a sample letter: it must have ink and a fair height in any text
                // face. A glyph count alone would also pass with blank bitmaps.
                const auto h = std::find_if(got.glyphs.begin(), got.glyphs.end(),
                                            [](const FontGlyph& g) { return g.codePoint == 'H'; });
                ASSERT_NE(h, got.glyphs.end());
                // The division drops the remainder: at 13 pixels the H must be at least 7 rows
                // high.
                EXPECT_GT(h->height, size / 2) << f.id << " face " << face;
                EXPECT_GT(std::count_if(h->pixels.begin(), h->pixels.end(),
                                        [](std::uint8_t p) { return p != 0; }),
                          0);
            }
        }
        // Catches faces beyond those described, which the loop above would not visit.
        EXPECT_EQ(face, font.faces.size()) << f.id;
    }
}

TEST(RealPayloads, SoftwareCarriesItsVersionAndACheckingCrc)
{
    const std::vector<std::uint8_t> image = Expanded(144);
    const SoftwareImageCheck check = CheckSoftwareImage(image);
    // A status of Ok covers the header, the CRC and the padding; on failure the description says
    // which of them is wrong.
    EXPECT_EQ(check.status, SoftwareImageStatus::Ok) << DescribeSoftwareCheck(check);
    EXPECT_EQ(check.version, 0x07001100U);
    // Takes the whole image, zeros included; a std::string built from two iterators does not stop
    // at them.
    const std::string text(image.begin(), image.end());
    // The length 33 is needed because the text contains zeros: 12 characters and a zero, then 19
    // and a zero. Without it the string would end after the version. If the literal changes, the
    // number has to change with it.
    EXPECT_NE(text.find(std::string("version 7.11\0Vantor Plus Display\0", 33)), std::string::npos);
}

} // namespace
