// The font payloads: bitmap fonts of one or more faces (a style at a pixel size), each with a
// glyph table and the glyph bitmaps. All fields little-endian.
//
// Header, 16 bytes:
//    0  4  magic "LFNT"
//    4  2  format version: 1
//    6  2  face count (1 to 64)
//    8  4  content length: the bytes up to the end of the last bitmap; zeros follow it up to the
//          payload's length
//   12  4  zero
// Face records, 16 bytes each, from offset 16:
//    0  1  style: 0 regular, 1 bold
//    1  1  bits per pixel of its bitmaps: 1, 2, 4 or 8
//    2  2  pixel size
//    4  2  ascent: pixels from the top of a line down to the baseline
//    6  2  descent: pixels from the baseline down to the bottom of a line
//    8  2  line height in pixels
//   10  2  glyph count
//   12  4  offset of the face's glyph table
// Glyph records, 16 bytes each, code points strictly increasing within a face:
//    0  4  code point (Unicode)
//    4  1  bitmap width    5  1  bitmap height
//    6  1  left: signed pixels from the pen position to the bitmap's left column
//    7  1  top: signed pixels from the baseline up to the bitmap's top row
//    8  1  advance: pixels the pen moves on after the glyph
//    9  3  zero
//   12  4  offset of the glyph's bitmap
// Bitmaps: height rows of ceil(width * bits / 8) bytes; pixels from the left, the first in the
// high bits of its byte; a pixel is ink coverage from 0 (none) to 2^bits - 1 (full).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace payloadformat
{

constexpr char kFontMagic[4] = {'L', 'F', 'N', 'T'};
constexpr std::uint16_t kFontFormatVersion = 1;
constexpr std::uint32_t kFontHeaderSize = 16;
constexpr std::uint32_t kFontFaceRecordSize = 16;
constexpr std::uint32_t kFontGlyphRecordSize = 16;
constexpr std::uint32_t kMaxFontFaces = 64;

enum class FontStyle : std::uint8_t
{
    Regular = 0,
    Bold = 1,
};

struct FontGlyph
{
    std::uint32_t codePoint = 0;
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::int8_t left = 0;
    std::int8_t top = 0;
    std::uint8_t advance = 0;
    std::vector<std::uint8_t> pixels; // width * height values, rows from the top

    bool operator==(const FontGlyph&) const = default;
};

struct FontFace
{
    FontStyle style = FontStyle::Regular;
    std::uint8_t bitsPerPixel = 8;
    std::uint16_t pixelSize = 0;
    std::uint16_t ascent = 0;
    std::uint16_t descent = 0;
    std::uint16_t lineHeight = 0;
    std::vector<FontGlyph> glyphs;

    bool operator==(const FontFace&) const = default;
};

struct BitmapFont
{
    std::vector<FontFace> faces;

    bool operator==(const BitmapFont&) const = default;
};

// The pixel value of 8-bit coverage at bitsPerPixel (1, 2, 4 or 8), rounded to the nearest.
std::uint8_t QuantizeCoverage(std::uint8_t coverage, std::uint8_t bitsPerPixel);

// Lays font out and pads it with zeros to exactly length bytes. False, with one line in problem
// and out left empty, when the font breaks a rule above or does not fit in length.
bool WriteBitmapFont(const BitmapFont& font, std::uint32_t length, std::vector<std::uint8_t>& out,
                     std::string& problem);

// Reads a font payload back, checking every record, offset and the zero padding; the parts must
// lie one after another as WriteBitmapFont puts them. False, with one line in problem, when
// anything is out of place.
bool ReadBitmapFont(std::span<const std::uint8_t> bytes, BitmapFont& font, std::string& problem);

} // namespace payloadformat
