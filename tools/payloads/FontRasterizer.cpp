/*
 * Renders every face of a font description through FreeType and copies the results into the
 * payload's own glyph structures. RasterizeFont starts the library, opens each font file once and
 * calls RenderFace for each of its sizes. RenderFace sets the size on the shared handle, then
 * loads, checks and copies one glyph at a time. The finished font reaches the caller only when
 * every face has succeeded.
 */
#include "FontRasterizer.h"

#include "GeneratorArgs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <limits>
#include <system_error>

namespace
{

// FreeType's library and face handles, released on every path.
class CFreeType
{
public:
    CFreeType() { m_error = FT_Init_FreeType(&m_library); }
    ~CFreeType()
    {
        // Only a library that started may be shut down, so a failed start releases nothing.
        if (m_error == 0)
        {
            FT_Done_FreeType(m_library);
        }
    }
    CFreeType(const CFreeType&) = delete;
    CFreeType& operator=(const CFreeType&) = delete;
    bool IsReady() const { return m_error == 0; }
    FT_Library Get() const { return m_library; }

private:
    FT_Library m_library = nullptr;
    FT_Error m_error = 0;
};

// Owns one open font file. It must be destroyed before the library it was opened with, since
// FT_Done_FreeType also discards the library's remaining faces.
class CFace
{
public:
    CFace(FT_Library library, const std::filesystem::path& file)
    {
        m_error = FT_New_Face(library, file.c_str(), 0, &m_face);
    }
    ~CFace()
    {
        if (m_error == 0)
        {
            FT_Done_Face(m_face);
        }
    }
    CFace(const CFace&) = delete;
    CFace& operator=(const CFace&) = delete;
    bool IsOpen() const { return m_error == 0; }
    FT_Face Get() const { return m_face; }

private:
    FT_Face m_face = nullptr;
    FT_Error m_error = 0;
};

// 26.6 fixed point to whole pixels, rounded up.
long Ceil26(FT_Pos value)
{
    // Adding 63 carries any fraction into the next pixel: 65 (just over 1 pixel) gives 128 >> 6 =
    // 2, while 64 gives 127 >> 6 = 1.
    return (value + 63) >> 6;
}

// Guards the narrowing casts in RenderFace; for a signed 8-bit target it accepts -128 to 127.
template <typename T> bool Fits(long value)
{
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

std::string Where(const std::filesystem::path& file, std::uint16_t size, std::uint32_t c)
{
    return Quoted(file) + " at " + std::to_string(size) + " pixels, U+" + std::to_string(c);
}

// Appends glyphs in the order of description.characters, so they come out by increasing code
// point. On failure face may be partly filled, and the caller discards it.
bool RenderFace(FT_Face ftFace, const FontStyleSource& source, std::uint16_t size,
                const FontDescription& description, payloadformat::FontFace& face,
                std::string& error)
{
    // A width of 0 tells FreeType to use the same value as the height.
    if (FT_Set_Pixel_Sizes(ftFace, 0, size) != 0)
    {
        error = Quoted(source.file) + " cannot be set to " + std::to_string(size) + " pixels";
        return false;
    }
    const FT_Size_Metrics& metrics = ftFace->size->metrics;
    face.style = source.style;
    face.bitsPerPixel = description.bitsPerPixel;
    face.pixelSize = size;
    face.ascent = static_cast<std::uint16_t>(Ceil26(metrics.ascender));
    // FreeType gives the descender as negative below the baseline; negated first, -200 becomes 200
    // and rounds up to 4 pixels.
    face.descent = static_cast<std::uint16_t>(Ceil26(-metrics.descender));
    face.lineHeight = static_cast<std::uint16_t>(Ceil26(metrics.height));
    for (const std::uint32_t c : description.characters)
    {
        const FT_UInt index = FT_Get_Char_Index(ftFace, c);
        // Index 0 is FreeType's answer for a character the font does not map.
        if (index == 0)
        {
            continue;
        }
        if (FT_Load_Glyph(ftFace, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        {
            error = Where(source.file, size, c) + ": FreeType cannot render the glyph";
            return false;
        }
        const FT_GlyphSlot slot = ftFace->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The advance is rounded to the nearest pixel, not up: 95 gives 1 and 96 gives 2.
        const long advance = (slot->advance.x + 32) >> 6;
        // A glyph without pixels, such as a space, passes whatever its pixel mode, and is still
        // stored for its advance.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.width * bitmap.rows != 0)
        {
            error = Where(source.file, size, c) + ": FreeType gave no grey bitmap";
            return false;
        }
        // These limits are those of the glyph's 8-bit fields, so the casts below lose nothing.
        if (bitmap.width > 255 || bitmap.rows > 255 || !Fits<std::int8_t>(slot->bitmap_left) ||
            !Fits<std::int8_t>(slot->bitmap_top) || !Fits<std::uint8_t>(advance))
        {
            error = Where(source.file, size, c) + ": the glyph is too large for the font format";
            return false;
        }
        payloadformat::FontGlyph glyph;
        glyph.codePoint = c;
        glyph.width = static_cast<std::uint8_t>(bitmap.width);
        glyph.height = static_cast<std::uint8_t>(bitmap.rows);
        glyph.left = static_cast<std::int8_t>(slot->bitmap_left);
        glyph.top = static_cast<std::int8_t>(slot->bitmap_top);
        glyph.advance = static_cast<std::uint8_t>(advance);
        glyph.pixels.reserve(std::size_t{bitmap.width} * bitmap.rows);
        for (unsigned y = 0; y < bitmap.rows; ++y)
        {
            // The pitch is the byte distance between rows. It can exceed the width and can be
            // negative, so the product is computed as signed.
            const unsigned char* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
            for (unsigned x = 0; x < bitmap.width; ++x)
            {
                // Pixels are copied now because the next FT_Load_Glyph reuses the slot and its
                // bitmap.
                glyph.pixels.push_back(
                    payloadformat::QuantizeCoverage(row[x], description.bitsPerPixel));
            }
        }
        face.glyphs.push_back(std::move(glyph));
    }
    return true;
}

} // namespace

bool RasterizeFont(const FontDescription& description, payloadformat::BitmapFont& font,
                   std::string& error)
{
    font = {};
    CFreeType freetype;
    if (!freetype.IsReady())
    {
        error = "FreeType cannot start";
        return false;
    }
    payloadformat::BitmapFont result;
    for (const FontStyleSource& source : description.styles)
    {
        std::error_code code;
        // The error code overload reports an unreadable path as false instead of throwing.
        if (!std::filesystem::is_regular_file(source.file, code))
        {
            error = "the font file '" + source.file.string() + "' is missing";
            if (!description.package.empty())
            {
                error += "; it comes with Debian's " + description.package;
            }
            return false;
        }
        // Declared inside the loop, the face closes before the next file opens and before freetype
        // is destroyed.
        CFace face(freetype.Get(), source.file);
        if (!face.IsOpen())
        {
            error = Quoted(source.file) + " is not a font FreeType can read";
            return false;
        }
        for (const std::uint16_t size : source.sizes)
        {
            payloadformat::FontFace rendered;
            if (!RenderFace(face.Get(), source, size, description, rendered, error))
            {
                return false;
            }
            result.faces.push_back(std::move(rendered));
        }
    }
    font = std::move(result);
    return true;
}
