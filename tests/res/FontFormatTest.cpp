// The bitmap font format: exact layout, packing of the pixels, the zero padding, and refusal of
// fonts that break its rules or payloads that are damaged.
#include "FontFormat.h"
#include "ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace payloadformat;

// px holds one level per pixel, a byte each, row by row and not yet packed. The metrics follow
// from the size: a 3 x 1 glyph gets left -1, top 1 and advance 4, which the layout test then looks
// for in the record. The negative left shows that the field is signed, as it is stored as 0xFF.
FontGlyph Glyph(std::uint32_t c, std::uint8_t w, std::uint8_t h, std::vector<std::uint8_t> px)
{
    FontGlyph glyph;
    glyph.codePoint = c;
    glyph.width = w;
    glyph.height = h;
    glyph.left = -1;
    glyph.top = static_cast<std::int8_t>(h);
    glyph.advance = static_cast<std::uint8_t>(w + 1);
    glyph.pixels = std::move(px);
    return glyph;
}

// Two faces of different depths; glyph widths that leave part of a byte over, and an empty one.
BitmapFont SampleFont()
{
    FontFace regular;
    regular.style = FontStyle::Regular;
    regular.bitsPerPixel = 4;
    regular.pixelSize = 12;
    regular.ascent = 10;
    regular.descent = 3;
    regular.lineHeight = 14;
    // Code points must rise strictly within a face, here 32, 65, 0xE9. At 4 bits a row of 3 pixels
    // takes 12 bits and so 2 bytes; the space has no pixels and adds nothing to the bitmaps.
    regular.glyphs = {Glyph(32, 0, 0, {}), Glyph(65, 3, 1, {15, 1, 8}),
                      Glyph(0xE9, 3, 2, {0, 7, 15, 15, 7, 0})};
    FontFace bold = regular;
    bold.style = FontStyle::Bold;
    bold.bitsPerPixel = 1;
    // At 1 bit a row of 9 pixels takes 2 bytes, the second holding a single pixel, and the levels
    // can be 0 or 1.
    bold.glyphs = {Glyph(65, 9, 2, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0})};
    return {{regular, bold}};
}

// Reads 4 bytes from at, so at + 4 must not pass the end of b.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return LoadLe32(b.data() + at);
}

TEST(FontFormat, LaysOutHeaderFacesGlyphsAndBitmapsThenPads)
{
    std::vector<std::uint8_t> bytes;
    std::string problem;
    ASSERT_TRUE(WriteBitmapFont(SampleFont(), 512, bytes, problem)) << problem;
    ASSERT_EQ(bytes.size(), 512U);

    // header, two face records, four glyph records, then the bitmaps
    const std::uint32_t bitmaps = 16 + 2 * 16 + 4 * 16;
    // 16 + 32 + 64 puts the bitmaps at 112; with 2 + 4 + 4 bytes of them the content ends at 122.
    // The later tests rely on this 122.
    const std::uint32_t content = bitmaps + 2 /* A */ + 2 * 2 /* é */ + 2 * 2 /* bold A */;
    // The expected bytes contain zeros, so the length 8 is given outright. After the magic come
    // two 16-bit little-endian numbers: version 1 and face count 2.
    EXPECT_EQ(std::memcmp(bytes.data(), "LFNT\x01\x00\x02\x00", 8), 0);
    // The length in the header counts the content without the padding: 122, not 512.
    EXPECT_EQ(Le32(bytes, 8), content);
    EXPECT_EQ(Le32(bytes, 12), 0U);
    // face 0: regular, 4 bits, 12 px, ascent 10, descent 3, line 14, 3 glyphs, table at 48
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 16, bytes.begin() + 32),
              (std::vector<std::uint8_t>{0, 4, 12, 0, 10, 0, 3, 0, 14, 0, 3, 0, 48, 0, 0, 0}));
    EXPECT_EQ(bytes[32], 1); // face 1 is bold
    EXPECT_EQ(bytes[33], 1); // at 1 bit
    // The glyph tables follow one another in face order, so the second starts after the three
    // 16-byte records of the first: 48 + 48 = 96.
    EXPECT_EQ(Le32(bytes, 32 + 12), 48U + 3 * 16);
    // glyph A of face 0: code, 3 x 1, left -1, top 1, advance 4, bitmap offset
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 64, bytes.begin() + 76),
              (std::vector<std::uint8_t>{65, 0, 0, 0, 3, 1, 0xFF, 1, 4, 0, 0, 0}));
    // A is the second glyph, so its record starts at 48 + 16 = 64 and its bitmap offset lies at 64
    // + 12. The empty space before it takes no bitmap bytes, which leaves A the very first bitmap.
    EXPECT_EQ(Le32(bytes, 76), bitmaps);
    // the first pixel goes into the high bits; rows end on a whole byte
    EXPECT_EQ(bytes[bitmaps], 0xF1);
    EXPECT_EQ(bytes[bitmaps + 1], 0x80);
    EXPECT_EQ(bytes[bitmaps + 2], 0x07); // é row 0: 0, 7 | 15
    EXPECT_EQ(bytes[bitmaps + 3], 0xF0);
    // A takes 2 bytes and é 4, so the bold A begins at bitmaps + 6.
    EXPECT_EQ(bytes[bitmaps + 6], 0xAA); // bold A row 0: 1 0 1 0 1 0 1 0 | 1
    EXPECT_EQ(bytes[bitmaps + 7], 0x80);
    for (std::size_t i = content; i < bytes.size(); ++i)
    {
        ASSERT_EQ(bytes[i], 0) << i;
    }

    // Reading must undo the packing as well: the comparison covers the metrics and the pixels,
    // again one level per byte.
    BitmapFont back;
    ASSERT_TRUE(ReadBitmapFont(bytes, back, problem)) << problem;
    EXPECT_EQ(back, SampleFont());
}

TEST(FontFormat, CoverageIsRoundedToTheNearestLevel)
{
    struct Case
    {
        std::uint8_t coverage, bits, value;
    };
    // A level is coverage * (2^bits - 1) / 255, rounded. At 4 bits 127 gives 7.47 and so 7, while
    // 128 gives 7.53 and so 8; at 2 bits 200 gives 2.35 and so 2. At 8 bits the value stays as it
    // is.
    const Case cases[] = {{0, 4, 0},   {255, 4, 15}, {127, 4, 7}, {128, 4, 8},
                          {127, 1, 0}, {128, 1, 1},  {200, 2, 2}, {201, 8, 201}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(QuantizeCoverage(c.coverage, c.bits), c.value)
            << int(c.coverage) << " at " << int(c.bits);
    }
}

TEST(FontFormat, FontsThatBreakTheRulesAreNotWritten)
{
    struct Case
    {
        const char* name;
        // Breaks one rule in a valid font. The lambdas below capture nothing, so they convert to
        // this plain function pointer.
        void (*spoil)(BitmapFont&);
        const char* says;
    };
    // The swap puts 65 before 32, and the repeat makes the first two code points both 32, so equal
    // neighbours count as out of order too. In the level case 2 is refused because a 1-bit face
    // ends at 1.
    const Case cases[] = {
        {"no faces", [](BitmapFont& f) { f.faces.clear(); }, "1 to 64 faces"},
        {"three bits", [](BitmapFont& f) { f.faces[0].bitsPerPixel = 3; }, "3 bits per pixel"},
        {"order", [](BitmapFont& f) { std::swap(f.faces[0].glyphs[0], f.faces[0].glyphs[1]); },
         "out of order"},
        {"repeat", [](BitmapFont& f) { f.faces[0].glyphs[1].codePoint = 32; }, "out of order"},
        {"pixels", [](BitmapFont& f) { f.faces[0].glyphs[1].pixels.pop_back(); }, "its size"},
        {"level", [](BitmapFont& f) { f.faces[1].glyphs[0].pixels[0] = 2; }, "above 1"},
    };
    for (const Case& c : cases)
    {
        BitmapFont font = SampleFont();
        c.spoil(font);
        // Starts with three bytes in it, so that the check for empty proves that a failed write
        // clears its output.
        std::vector<std::uint8_t> bytes(3, 1);
        std::string problem;
        EXPECT_FALSE(WriteBitmapFont(font, 4096, bytes, problem)) << c.name;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
        EXPECT_TRUE(bytes.empty()) << c.name;
    }

    std::vector<std::uint8_t> bytes;
    std::string problem;
    // The sample's content is 122 bytes: that payload size leaves no padding, and one byte less
    // must fail with both numbers in the message.
    EXPECT_TRUE(WriteBitmapFont(SampleFont(), 122, bytes, problem)) << "exactly fits";
    EXPECT_FALSE(WriteBitmapFont(SampleFont(), 121, bytes, problem));
    EXPECT_EQ(problem, "the font takes 122 bytes, more than the 121 of its payload");
}

TEST(FontFormat, DamagedPayloadsAreRefused)
{
    std::vector<std::uint8_t> good;
    std::string problem;
    ASSERT_TRUE(WriteBitmapFont(SampleFont(), 256, good, problem));
    struct Case
    {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
    };
    // The offsets follow from the layout above: face 0 has its record at 16, and its glyphs have
    // theirs at 48, 64 and 80. Setting byte 9 to 0x10 turns the content length 122 into 4218, past
    // the 256 bytes. Byte 92 starts é's bitmap offset, where 112 in place of 114 points at A's
    // bitmap. Byte 80 makes é's code 40, below the 65 before it. Byte 200 lies in the padding,
    // which starts at 122.
    const Case cases[] = {
        {"magic", 1, 'X'},
        {"version", 4, 2},
        {"content length past the end", 9, 0x10},
        {"face count", 6, 0},
        {"many faces", 6, 9},
        {"depth", 17, 3},
        {"style", 16, 7},
        {"glyph table past the end", 29, 0x10},
        {"glyph table elsewhere", 28, 64},
        {"bitmap shared with the glyph before", 92, 112},
        {"content length short of the bitmaps", 8, 120},
        {"glyph count", 26, 0xFF},
        {"bitmap past the end", 77, 0x10},
        {"glyph reserved byte", 73, 1},
        {"order", 80, 40},
        {"padding", 200, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        // A filled font goes in, so finding no faces afterwards shows that the refusal emptied it,
        // not that it was empty from the start.
        BitmapFont font = SampleFont();
        problem.clear();
        EXPECT_FALSE(ReadBitmapFont(bytes, font, problem)) << c.name;
        EXPECT_FALSE(problem.empty()) << c.name;
        EXPECT_TRUE(font.faces.empty()) << c.name;
    }
    BitmapFont font;
    // Ten bytes end inside the 16-byte header, so the size has to be checked before the fields are
    // read.
    EXPECT_FALSE(ReadBitmapFont(std::span<const std::uint8_t>(good.data(), 10), font, problem));
}

} // namespace
