// The payload generators as the build runs them: sources in, exact payloads out, the same bytes
// on every run; bad input gets one clear line, a non-zero status and no output file touched.
#include "ByteOrder.h"
#include "FileIo.h"
#include "FontFormat.h"
#include "PngImage.h"
#include "Rgb565.h"
#include "RunCommand.h"
#include "SoftwareImage.h"
#include "SplashFormat.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace
{

using namespace payloadformat;

// The font tests render fonts installed on the machine, so they need the DejaVu files in this
// folder.
const std::string kFonts = "/usr/share/fonts/truetype/dejavu/";

// Runs the generators inside a temporary folder that goes away with the fixture. Tests write
// sources there, run a tool on bare file names and compare the resulting bytes with what the
// payload libraries make or read.
class Generators : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::string error;
        ASSERT_TRUE(fileio::WriteFileAtomically(Path(name), bytes, error)) << error;
    }
    void WriteText(const std::string& name, const std::string& text) const
    {
        Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::vector<uint8_t> Read(const std::string& name) const
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(fileio::ReadWholeFile(Path(name), bytes, error)) << error;
        return bytes;
    }
    void WritePng(const std::string& name, const RgbPicture& picture) const
    {
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(pngimage::EncodePng(picture, png, error)) << error;
        Write(name, png);
    }
    CommandResult Run(const char* tool, const std::string& args) const
    {
        // The change of directory lets arguments and expected messages use bare names such as
        // 'small.png'. The tool's own path must therefore not depend on the current directory.
        return RunCommand("cd " + m_folder.Path().string() + " && " + tool + " " + args + " 2>&1");
    }
    // A set makes two listings comparable whatever order the directory gives.
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    struct Failure
    {
        std::string args;
        int status;
        std::string says;
    };
    // Each run fails with its status and one line that says what, and leaves "out" as it was.
    void ExpectFailures(const char* tool, const std::vector<Failure>& failures)
    {
        for (const Failure& f : failures)
        {
            // "out" is written anew for each case, so damage done by one run cannot hide or cause
            // a failure in the next. The listing is taken after it, so "out" belongs to the
            // expected files.
            WriteText("out", "earlier");
            const std::set<std::string> before = Files();
            const CommandResult run = Run(tool, f.args);
            EXPECT_EQ(run.status, f.status) << f.args << ": " << run.output;
            EXPECT_NE(run.output.find(f.says), std::string::npos) << f.args << ": " << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
            EXPECT_EQ(Read("out"), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}))
                << f.args;
            EXPECT_EQ(Files(), before) << f.args << ": no file is left behind";
        }
    }

private:
    CTestFolder m_folder;
};

RgbPicture Picture(std::uint32_t width, std::uint32_t height)
{
    // Three bytes for each pixel; the width is widened first so that the product is computed in
    // size_t and not in 32 bits.
    RgbPicture picture{width, height, std::vector<uint8_t>(std::size_t{width} * height * 3)};
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
    {
        // The value wraps modulo 256. i * 7 alone repeats every 256 bytes, and i / 3000 shifts the
        // pattern by one every 1000 pixels: at i = 3000 the sum is 21001, stored as 9.
        picture.rgb[i] = static_cast<uint8_t>(i * 7 + i / 3000);
    }
    return picture;
}

TEST_F(Generators, PictureBecomesScreenOrSplashPayload)
{
    const RgbPicture picture = Picture(800, 480);
    WritePng("in.png", picture);
    // RGB565 takes two bytes a pixel, and 800 x 480 x 2 is 768000. The splash form below is 256
    // bytes longer.
    ASSERT_EQ(Run(PAYLOAD_PICTURE, "--length 768000 in.png screen.bin").status, 0);
    // The expected bytes come from the library and not from a stored file, so this proves that the
    // tool passes the picture through intact, not that the conversion itself is right.
    EXPECT_EQ(Read("screen.bin"), ToRgb565(picture));
    ASSERT_EQ(Run(PAYLOAD_PICTURE, "--splash --length 768256 in.png splash.bin").status, 0);
    EXPECT_EQ(Read("splash.bin"), MakeSplash(picture));
}

// Status 1 covers inputs that cannot become the payload, status 2 a command line that is wrong.
// 'right.png' has the proper size, so in its cases the options or the length must be what is
// refused.
TEST_F(Generators, PictureRefusals)
{
    WritePng("small.png", Picture(640, 480));
    WritePng("right.png", Picture(800, 480));
    WriteText("text.png", "not a picture");
    ExpectFailures(
        PAYLOAD_PICTURE,
        {
            {"--length 768000 small.png out", 1,
             "payload-picture: 'small.png' is 640 x 480 pixels; a display picture is "
             "800 x 480"},
            {"--length 768000 text.png out", 1, "'text.png': not a readable PNG"},
            {"--length 768000 missing.png out", 1, "cannot open 'missing.png'"},
            {"--length 768256 right.png out", 1, "has 768000 bytes, not the 768256 it must have"},
            {"right.png out", 2, "--length is missing"},
            {"--length 0 right.png out", 2, "--length needs a byte count"},
            {"--depfile d --length 768000 right.png out", 2, "unknown option"},
            {"--length 768000 right.png", 2, "give one input and one output"},
        });
}

std::string FontDescriptionText(const std::string& regular, const std::string& extra = "")
{
    return "# a small font\npackage fonts-dejavu-core\ncharacters 32 65-67 0xE9\nbits 2\n"
           "style regular " +
           regular + " 10 14\nstyle bold " + kFonts + "DejaVuSans-Bold.ttf 10\n" + extra;
}

TEST_F(Generators, FontIsRenderedIntoTheBitmapFormatTheSameEachTime)
{
    WriteText("font.txt", FontDescriptionText(kFonts + "DejaVuSans.ttf"));
    ASSERT_EQ(Run(PAYLOAD_FONT, "--depfile font.d --length 8192 font.txt a.bin").status, 0);
    ASSERT_EQ(Run(PAYLOAD_FONT, "--length 8192 font.txt b.bin").status, 0);
    const std::vector<uint8_t> bytes = Read("a.bin");
    // The payload has exactly the length asked for, whatever the glyphs themselves need.
    EXPECT_EQ(bytes.size(), 8192U);
    EXPECT_EQ(bytes, Read("b.bin")) << "the same sources give the same bytes";

    BitmapFont font;
    std::string problem;
    // Reading the payload back checks its structure without fixing glyph shapes, which may differ
    // between font versions.
    ASSERT_TRUE(ReadBitmapFont(bytes, font, problem)) << problem;
    ASSERT_EQ(font.faces.size(), 3U);
    const struct
    {
        FontStyle style;
        uint16_t size;
    } faces[] = {{FontStyle::Regular, 10}, {FontStyle::Regular, 14}, {FontStyle::Bold, 10}};
    // The faces are expected in the order of the style lines and, within a line, in the order of
    // its sizes.
    for (std::size_t i = 0; i < 3; ++i)
    {
        const FontFace& face = font.faces[i];
        EXPECT_EQ(face.style, faces[i].style) << i;
        EXPECT_EQ(face.pixelSize, faces[i].size) << i;
        EXPECT_EQ(face.bitsPerPixel, 2) << i;
        EXPECT_GT(face.lineHeight, face.pixelSize) << i;
        EXPECT_GE(face.ascent + face.descent, face.pixelSize) << i;
        // Glyphs follow the character list, so index 0 is the space, 1 to 3 are A to C, and 4 is
        // 0xE9. The count is asserted because the lines below index straight into the list.
        ASSERT_EQ(face.glyphs.size(), 5U) << i;
        EXPECT_EQ(face.glyphs[0].codePoint, 32U);
        EXPECT_EQ(face.glyphs[0].width, 0) << "a space has no ink";
        EXPECT_GT(face.glyphs[0].advance, 0) << "but moves the pen";
        EXPECT_EQ(face.glyphs[4].codePoint, 0xE9U);
        EXPECT_GT(face.glyphs[1].height, face.pixelSize / 2) << "an A stands tall";
    }
    // Bold puts more ink on the same letter at the same size.
    const auto ink = [](const FontGlyph& g)
    {
        // Adds up the pixel values, so darker pixels count for more than faint ones.
        int sum = 0;
        for (const uint8_t p : g.pixels)
        {
            sum += p;
        }
        return sum;
    };
    // Index 2 is the letter B; faces 2 and 0 are bold and regular, both at size 10, so weight is
    // the one difference.
    EXPECT_GT(ink(font.faces[2].glyphs[2]), ink(font.faces[0].glyphs[2]));

    const std::vector<uint8_t> depfile = Read("font.d");
    // The rule names its target and the description by full path although the tool was given bare
    // names. The regular font appears once even though it yields two faces.
    EXPECT_EQ(std::string(depfile.begin(), depfile.end()), Path("a.bin") + ": " + Path("font.txt") +
                                                               " " + kFonts + "DejaVuSans.ttf " +
                                                               kFonts + "DejaVuSans-Bold.ttf\n");
}

TEST_F(Generators, FontRefusals)
{
    WriteText("missing-font.txt", FontDescriptionText("/no/such/Font.ttf"));
    // The description names itself as the font, so the file exists and opens but holds no font.
    WriteText("not-a-font.txt", FontDescriptionText(Path("not-a-font.txt")));
    WriteText("unknown.txt", FontDescriptionText(kFonts + "DejaVuSans.ttf", "colour red\n"));
    // Each of these short descriptions has one fault, so the message and its line number can come
    // from nothing else. The range file, for instance, runs backwards from 70 to 65.
    WriteText("bits.txt", "characters 65\nbits 3\nstyle bold " + kFonts + "DejaVuSans.ttf 9\n");
    WriteText("size.txt", "characters 65\nbits 4\nstyle bold " + kFonts + "DejaVuSans.ttf 200\n");
    WriteText("range.txt", "characters 70-65\nbits 4\nstyle bold " + kFonts + "DejaVuSans.ttf 9\n");
    WriteText("nostyle.txt", "characters 65\nbits 4\n");
    WriteText("good.txt", FontDescriptionText(kFonts + "DejaVuSans.ttf"));
    ExpectFailures(
        PAYLOAD_FONT,
        {
            {"--length 8192 missing-font.txt out", 1,
             "the font file '/no/such/Font.ttf' is missing; it comes with Debian's "
             "fonts-dejavu-core"},
            {"--length 8192 not-a-font.txt out", 1, "is not a font FreeType can read"},
            {"--length 8192 unknown.txt out", 1, "'unknown.txt' line 7: unknown setting 'colour'"},
            {"--length 8192 bits.txt out", 1, "line 2: bits is 1, 2, 4 or 8"},
            {"--length 8192 size.txt out", 1, "line 3: the size '200' is not"},
            {"--length 8192 range.txt out", 1, "line 1: characters are"},
            {"--length 8192 nostyle.txt out", 1, "needs a characters line"},
            {"--length 100 good.txt out", 1, "more than the 100 of its payload"},
            {"--length 8192 absent.txt out", 1, "cannot open 'absent.txt'"},
            {"--splash --length 8192 good.txt out", 2, "unknown option"},
        });
}

// The seed is the one part that varies, so images made from two of these texts can differ by
// nothing else in their sources.
std::string SoftwareText(const std::string& seed)
{
    return "version 0x07001100\nseed " + seed +
           "\ncode 4000\nstring first line\n"
           "string second\n";
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // Nothing checks the range here: the caller must know that four bytes exist at the offset.
    return LoadLe32(b.data() + at);
}

TEST_F(Generators, SoftwareImageIsGeneratedTheSameEachTime)
{
    WriteText("sw.txt", SoftwareText("12345"));
    WriteText("other.txt", SoftwareText("54321"));
    ASSERT_EQ(Run(PAYLOAD_SOFTWARE, "--length 8192 sw.txt a.bin").status, 0);
    ASSERT_EQ(Run(PAYLOAD_SOFTWARE, "--length 8192 sw.txt b.bin").status, 0);
    ASSERT_EQ(Run(PAYLOAD_SOFTWARE, "--length 8192 other.txt c.bin").status, 0);
    const std::vector<uint8_t> image = Read("a.bin");
    ASSERT_EQ(image.size(), 8192U);
    EXPECT_EQ(image, Read("b.bin"));

    // The checker must accept the image before bodyLength is used below to cut the body out of it.
    const SoftwareImageCheck check = CheckSoftwareImage(image);
    ASSERT_EQ(check.status, SoftwareImageStatus::Ok) << DescribeSoftwareCheck(check);
    EXPECT_EQ(check.version, 0x07001100U);

    // The body: three sections, the code of the size asked for, the strings, the sine table.
    const std::vector<uint8_t> body(image.begin() + 64, image.begin() + 64 + check.bodyLength);
    // The section table takes 40 bytes: a 4-byte count, then three entries of 12 bytes, each a
    // tag, an offset and a size.
    ASSERT_GE(body.size(), 40U);
    EXPECT_EQ(Le32(body, 0), 3U);
    const char* const tags[] = {"CODE", "STRS", "DATA"};
    // The strings section counts the closing zero of each string: "version 7.11" takes 13 bytes,
    // "first line" 11 and "second" 7, together 31.
    const uint32_t sizes[] = {4000, 13 + 11 + 7, 512};
    // Offsets count from the start of the body and the sections follow without gaps: 40, then 40 +
    // 4000 = 4040, then 4040 + 31 = 4071, ending at 4071 + 512 = 4583.
    uint32_t offset = 40;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::memcmp(&body[4 + 12 * i], tags[i], 4), 0) << tags[i];
        EXPECT_EQ(Le32(body, 8 + 12 * i), offset) << tags[i];
        EXPECT_EQ(Le32(body, 12 + 12 * i), sizes[i]) << tags[i];
        offset += sizes[i];
    }
    EXPECT_EQ(offset, body.size());
    // The length 31 is given because the text holds zero bytes, at which the constructor would
    // otherwise stop.
    EXPECT_EQ(std::string(body.begin() + 4040, body.begin() + 4071),
              std::string("version 7.11\0first line\0second\0", 31));

    const std::vector<uint8_t> other = Read("c.bin");
    EXPECT_EQ(CheckSoftwareImage(other).bodyLength, check.bodyLength);
    // The body starts at its own byte 0 while "other" is the whole file, hence the extra 64. Both
    // ranges are the 4000 bytes of code, without the table or the strings.
    EXPECT_FALSE(std::equal(body.begin() + 40, body.begin() + 4040, other.begin() + 64 + 40))
        << "another seed gives other code";
}

TEST_F(Generators, SoftwareRefusals)
{
    // The good text serves the cases where the command line or the length is at fault. Its code
    // section alone takes 4000 bytes, so a payload of 4000 has no room for the header, the table
    // and the other sections.
    WriteText("good.txt", SoftwareText("1"));
    WriteText("noversion.txt", "seed 1\ncode 400\n");
    WriteText("zero.txt", "version 0\nseed 1\ncode 400\n");
    WriteText("odd.txt", "version 1\nseed 1\ncode 401\n");
    WriteText("unknown.txt", "version 1\nseed 1\ncode 400\nmodel x\n");
    WriteText("binary.txt", std::string("version 1\nseed \x01\n"));
    ExpectFailures(PAYLOAD_SOFTWARE,
                   {
                       {"--length 8192 noversion.txt out", 1,
                        "'noversion.txt' needs a version, a seed and a code line"},
                       {"--length 8192 zero.txt out", 1, "line 1: the version is a 32-bit word"},
                       {"--length 8192 odd.txt out", 1, "line 3: the code size is a multiple"},
                       {"--length 8192 unknown.txt out", 1, "line 4: unknown setting 'model'"},
                       {"--length 8192 binary.txt out", 1, "line 2: a byte that is not printable"},
                       {"--length 4000 good.txt out", 1, "more than the 4000 of its payload"},
                       {"--length 8192 good.txt", 2, "give one input and one output"},
                   });
}

} // namespace
