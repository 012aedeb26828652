/*
 * Converts bitmap fonts between BitmapFont and the packed payload. Writing checks the whole font,
 * computes its exact length, then fills face records, glyph tables and bitmaps along two running
 * offsets. Reading walks the same layout with its own two offsets and accepts a stored offset only
 * when it equals the position reached. Both directions share the row size and the bit order, so a
 * change to the packing has to be made on both sides.
 */
#include "FontFormat.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace payloadformat
{

namespace
{

// These depths all divide 8, so a pixel never straddles two bytes. PackBitmap and UnpackBitmap
// rely on that when they touch a single byte per pixel.
bool KnownDepth(std::uint8_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// Rounds up to whole bytes, because each row starts on a new byte: 5 pixels at 2 bits are 10 bits,
// (10 + 7) / 8 = 2 bytes. A width of 0 gives 0.
std::uint32_t RowBytes(std::uint32_t width, std::uint8_t bits)
{
    return (width * bits + 7U) / 8U;
}

std::string FaceName(std::size_t face)
{
    return "face " + std::to_string(face);
}

std::string GlyphName(std::size_t face, std::uint32_t codePoint)
{
    return FaceName(face) + ", glyph U+" + std::to_string(codePoint);
}

// Where the parts go; false when something breaks a rule.
bool CheckFont(const BitmapFont& font, std::string& problem)
{
    if (font.faces.empty() || font.faces.size() > kMaxFontFaces)
    {
        problem = "a font has 1 to " + std::to_string(kMaxFontFaces) + " faces, not " +
                  std::to_string(font.faces.size());
        return false;
    }
    for (std::size_t f = 0; f < font.faces.size(); ++f)
    {
        const FontFace& face = font.faces[f];
        if (!KnownDepth(face.bitsPerPixel))
        {
            problem = FaceName(f) + ": " + std::to_string(face.bitsPerPixel) +
                      " bits per pixel; a font has 1, 2, 4 or 8";
            return false;
        }
        // The glyph count is stored in a 16-bit field, so a larger one would be cut short by the
        // cast in WriteBitmapFont.
        if (face.glyphs.size() > 0xFFFF)
        {
            problem = FaceName(f) + ": more than 65535 glyphs";
            return false;
        }
        for (std::size_t g = 0; g < face.glyphs.size(); ++g)
        {
            const FontGlyph& glyph = face.glyphs[g];
            // The comparison is strict, so a repeated code point is refused as well as a
            // descending one.
            if (g > 0 && glyph.codePoint <= face.glyphs[g - 1].codePoint)
            {
                problem = GlyphName(f, glyph.codePoint) + " is out of order";
                return false;
            }
            // PackBitmap indexes pixels by width and height alone, so the count must match
            // exactly. A blank glyph of size 0 with no pixels passes.
            if (glyph.pixels.size() != std::size_t{glyph.width} * glyph.height)
            {
                problem = GlyphName(f, glyph.codePoint) + ": the pixels do not match its size";
                return false;
            }
            // The highest value that fits the depth, 15 at 4 bits. A larger pixel would spill into
            // its neighbour's bits when PackBitmap shifts it into place.
            const std::uint32_t top = (1U << face.bitsPerPixel) - 1U;
            if (std::any_of(glyph.pixels.begin(), glyph.pixels.end(),
                            [top](std::uint8_t p) { return p > top; }))
            {
                problem = GlyphName(f, glyph.codePoint) + ": a pixel above " + std::to_string(top);
                return false;
            }
        }
    }
    return true;
}

// Sums in 64 bits so that a huge font cannot wrap to a small total before WriteBitmapFont compares
// it with the payload length. One face at 4 bits with one 5 x 7 glyph takes 16 + 16 + 16 + 3 * 7 =
// 69 bytes.
std::uint64_t ContentLength(const BitmapFont& font)
{
    std::uint64_t size = kFontHeaderSize + font.faces.size() * std::uint64_t{kFontFaceRecordSize};
    for (const FontFace& face : font.faces)
    {
        size += face.glyphs.size() * std::uint64_t{kFontGlyphRecordSize};
        for (const FontGlyph& glyph : face.glyphs)
        {
            size += std::uint64_t{RowBytes(glyph.width, face.bitsPerPixel)} * glyph.height;
        }
    }
    return size;
}

// Pixels are ORed into place, so the target bytes must be zero beforehand; WriteBitmapFont sees to
// that when it assigns out.
void PackBitmap(const FontGlyph& glyph, std::uint8_t bits, std::uint8_t* out)
{
    const std::uint32_t row = RowBytes(glyph.width, bits);
    for (std::uint32_t y = 0; y < glyph.height; ++y)
    {
        for (std::uint32_t x = 0; x < glyph.width; ++x)
        {
            const std::uint32_t bit = x * bits;
            // Places the first pixel of a byte in its high bits. At 2 bits, pixel 1 has bit 2 and
            // shift 8 - 2 - 2 = 4, and pixel 3 has bit 6 and shift 0.
            const auto shift = static_cast<std::uint32_t>(8U - bits - bit % 8U);
            out[y * row + bit / 8U] = static_cast<std::uint8_t>(
                out[y * row + bit / 8U] | (glyph.pixels[y * glyph.width + x] << shift));
        }
    }
}

// The inverse of PackBitmap. The glyph's width and height must be set before the call, since they
// decide how many pixels are made and read.
void UnpackBitmap(const std::uint8_t* in, std::uint8_t bits, FontGlyph& glyph)
{
    const std::uint32_t row = RowBytes(glyph.width, bits);
    const auto mask = static_cast<std::uint32_t>((1U << bits) - 1U);
    glyph.pixels.resize(std::size_t{glyph.width} * glyph.height);
    for (std::uint32_t y = 0; y < glyph.height; ++y)
    {
        for (std::uint32_t x = 0; x < glyph.width; ++x)
        {
            const std::uint32_t bit = x * bits;
            const auto shift = static_cast<std::uint32_t>(8U - bits - bit % 8U);
            // The mask removes the pixels to the left in the same byte: 0x1B at 2 bits yields 0,
            // 1, 2, 3.
            glyph.pixels[y * glyph.width + x] =
                static_cast<std::uint8_t>((in[y * row + bit / 8U] >> shift) & mask);
        }
    }
}

// True for an empty span, so a payload that ends right at its content length needs no padding.
bool AllZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

// Adding 127 before dividing by 255 turns truncation into rounding. At 1 bit, coverage 127 gives
// 254 / 255 = 0 and 128 gives 255 / 255 = 1; full coverage gives the top value at each depth.
std::uint8_t QuantizeCoverage(std::uint8_t coverage, std::uint8_t bitsPerPixel)
{
    const std::uint32_t top = (1U << bitsPerPixel) - 1U;
    return static_cast<std::uint8_t>((coverage * top + 127U) / 255U);
}

bool WriteBitmapFont(const BitmapFont& font, std::uint32_t length, std::vector<std::uint8_t>& out,
                     std::string& problem)
{
    out.clear();
    if (!CheckFont(font, problem))
    {
        return false;
    }
    const std::uint64_t content = ContentLength(font);
    // Once this passes, content is no larger than a 32-bit length, so the narrowing casts and
    // 32-bit offsets below cannot overflow.
    if (content > length)
    {
        problem = "the font takes " + std::to_string(content) + " bytes, more than the " +
                  std::to_string(length) + " of its payload";
        return false;
    }
    // The zero fill supplies the padding, the reserved fields that are not written below, and the
    // clear background that PackBitmap needs.
    out.assign(length, 0);
    std::memcpy(out.data(), kFontMagic, sizeof kFontMagic);
    StoreLe16(&out[4], kFontFormatVersion);
    StoreLe16(&out[6], static_cast<std::uint16_t>(font.faces.size()));
    StoreLe32(&out[8], static_cast<std::uint32_t>(content));

    std::uint32_t table =
        kFontHeaderSize + static_cast<std::uint32_t>(font.faces.size()) * kFontFaceRecordSize;
    // Bitmaps begin after the glyph tables of all faces. With two faces of 3 and 5 glyphs, table
    // starts at 16 + 2 * 16 = 48 and bitmap at 48 + 8 * 16 = 176.
    std::uint32_t bitmap = table;
    for (const FontFace& face : font.faces)
    {
        bitmap += static_cast<std::uint32_t>(face.glyphs.size()) * kFontGlyphRecordSize;
    }
    for (std::size_t f = 0; f < font.faces.size(); ++f)
    {
        const FontFace& face = font.faces[f];
        std::uint8_t* record = &out[kFontHeaderSize + f * kFontFaceRecordSize];
        record[0] = static_cast<std::uint8_t>(face.style);
        record[1] = face.bitsPerPixel;
        StoreLe16(record + 2, face.pixelSize);
        StoreLe16(record + 4, face.ascent);
        StoreLe16(record + 6, face.descent);
        StoreLe16(record + 8, face.lineHeight);
        StoreLe16(record + 10, static_cast<std::uint16_t>(face.glyphs.size()));
        // At this point table is the start of this face's glyph table, because the loop below has
        // moved it past the earlier faces' glyphs.
        StoreLe32(record + 12, table);
        for (const FontGlyph& glyph : face.glyphs)
        {
            std::uint8_t* entry = &out[table];
            StoreLe32(entry, glyph.codePoint);
            entry[4] = glyph.width;
            entry[5] = glyph.height;
            entry[6] = static_cast<std::uint8_t>(glyph.left);
            entry[7] = static_cast<std::uint8_t>(glyph.top);
            entry[8] = glyph.advance;
            StoreLe32(entry + 12, bitmap);
            PackBitmap(glyph, face.bitsPerPixel, &out[bitmap]);
            table += kFontGlyphRecordSize;
            // Must advance by exactly what PackBitmap fills, since the reader expects bitmaps
            // without gaps. A blank glyph advances by 0 and shares its offset with the next one.
            bitmap += RowBytes(glyph.width, face.bitsPerPixel) * glyph.height;
        }
    }
    return true;
}

bool ReadBitmapFont(std::span<const std::uint8_t> bytes, BitmapFont& font, std::string& problem)
{
    // Cleared at the start and assigned only at the end, so a failed read leaves the caller an
    // empty font and not a partial one.
    font = {};
    if (bytes.size() < kFontHeaderSize || std::memcmp(bytes.data(), kFontMagic, 4) != 0)
    {
        problem = "not a font: it does not start with \"LFNT\"";
        return false;
    }
    if (LoadLe16(&bytes[4]) != kFontFormatVersion)
    {
        problem = "font format version " + std::to_string(LoadLe16(&bytes[4])) + " is not known";
        return false;
    }
    const std::uint32_t faces = LoadLe16(&bytes[6]);
    const std::uint32_t content = LoadLe32(&bytes[8]);
    // Offsets are checked against content below, so content itself must first lie within the bytes
    // given.
    if (content > bytes.size() || LoadLe32(&bytes[12]) != 0)
    {
        problem = "the font header is damaged";
        return false;
    }
    // The limit on faces is tested before the multiplication, which then reaches at most 16 + 64 *
    // 16 = 1040.
    if (faces == 0 || faces > kMaxFontFaces ||
        kFontHeaderSize + faces * kFontFaceRecordSize > content)
    {
        problem = "the font announces " + std::to_string(faces) + " faces, which do not fit";
        return false;
    }
    // The parts lie one after another, as WriteBitmapFont puts them: the face records, the
    // glyph tables in face order, the bitmaps in glyph order up to the content length. So every
    // pixel read comes from bytes of its own, and reading costs no more than the bytes given.
    std::uint64_t tableAt = kFontHeaderSize + std::uint64_t{faces} * kFontFaceRecordSize;
    std::uint64_t bitmapAt = tableAt;
    for (std::uint32_t f = 0; f < faces; ++f)
    {
        // Adds up the glyph counts of all face records to find where the first bitmap must start.
        bitmapAt +=
            std::uint64_t{LoadLe16(&bytes[kFontHeaderSize + f * kFontFaceRecordSize + 10])} *
            kFontGlyphRecordSize;
    }
    // This also proves that every glyph record read below lies inside the payload, since tableAt
    // runs only up to this first bitmap position.
    if (bitmapAt > content)
    {
        problem = "the font's glyph tables do not fit in it";
        return false;
    }

    BitmapFont result;
    for (std::uint32_t f = 0; f < faces; ++f)
    {
        const std::uint8_t* record = &bytes[kFontHeaderSize + f * kFontFaceRecordSize];
        FontFace face;
        if (record[0] > 1 || !KnownDepth(record[1]))
        {
            problem = FaceName(f) + ": unknown style or depth";
            return false;
        }
        face.style = static_cast<FontStyle>(record[0]);
        face.bitsPerPixel = record[1];
        face.pixelSize = LoadLe16(record + 2);
        face.ascent = LoadLe16(record + 4);
        face.descent = LoadLe16(record + 6);
        face.lineHeight = LoadLe16(record + 8);
        const std::uint32_t glyphs = LoadLe16(record + 10);
        // The offset is compared with the running position, not followed, so tables cannot overlap
        // or leave gaps.
        if (LoadLe32(record + 12) != tableAt)
        {
            problem = FaceName(f) + ": its glyph table is not where it belongs";
            return false;
        }
        for (std::uint32_t g = 0; g < glyphs; ++g)
        {
            const std::uint8_t* entry = &bytes[tableAt];
            tableAt += kFontGlyphRecordSize;
            FontGlyph glyph;
            glyph.codePoint = LoadLe32(entry);
            glyph.width = entry[4];
            glyph.height = entry[5];
            glyph.left = static_cast<std::int8_t>(entry[6]);
            glyph.top = static_cast<std::int8_t>(entry[7]);
            glyph.advance = entry[8];
            const std::uint64_t size =
                std::uint64_t{RowBytes(glyph.width, face.bitsPerPixel)} * glyph.height;
            // The size is compared with what is left instead of adding it to the offset. bitmapAt
            // never exceeds content, so the subtraction cannot wrap.
            if (entry[9] != 0 || entry[10] != 0 || entry[11] != 0 ||
                LoadLe32(entry + 12) != bitmapAt || size > content - bitmapAt)
            {
                problem = GlyphName(f, glyph.codePoint) + " is damaged";
                return false;
            }
            if (!face.glyphs.empty() && glyph.codePoint <= face.glyphs.back().codePoint)
            {
                problem = GlyphName(f, glyph.codePoint) + " is out of order";
                return false;
            }
            UnpackBitmap(&bytes[bitmapAt], face.bitsPerPixel, glyph);
            bitmapAt += size;
            face.glyphs.push_back(std::move(glyph));
        }
        result.faces.push_back(std::move(face));
    }
    // Catches a content length that claims bytes beyond the last bitmap.
    if (bitmapAt != content)
    {
        problem = "the font's content length does not end with its last bitmap";
        return false;
    }
    if (!AllZero(bytes.subspan(content)))
    {
        problem = "the padding after the font's " + std::to_string(content) + " bytes is not zero";
        return false;
    }
    font = std::move(result);
    return true;
}

} // namespace payloadformat
