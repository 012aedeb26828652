/*
 * Converts pictures between 8-bit RGB and 16-bit RGB565 pixels. The picture functions loop over
 * the pixels and leave the colour arithmetic to the two single-pixel functions.
 */
#include "Rgb565.h"

#include "ByteOrder.h"

namespace payloadformat
{

namespace
{

// Rounds to the nearest level: 128 with top 31 gives (3968 + 127) / 255 = 16.
std::uint32_t Level(std::uint8_t value, std::uint32_t top)
{
    return (value * top + 127U) / 255U;
}

} // namespace

std::uint16_t PackRgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<std::uint16_t>(Level(red, 31) << 11 | Level(green, 63) << 5 |
                                      Level(blue, 31));
}

void UnpackRgb565(std::uint16_t pixel, std::uint8_t rgb[3])
{
    const std::uint32_t r = pixel >> 11;
    const std::uint32_t g = (pixel >> 5) & 0x3FU;
    const std::uint32_t b = pixel & 0x1FU;
    // Repeating the high bits lets the top level reach 255. Level 16 becomes 128 | 4 = 132, which
    // Level maps back to 16.
    rgb[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
    rgb[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
    rgb[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
}

std::vector<std::uint8_t> ToRgb565(const RgbPicture& picture)
{
    // The pixel count comes from the data, not from width and height; leftover bytes short of a
    // pixel are dropped.
    const std::size_t pixels = picture.rgb.size() / 3;
    std::vector<std::uint8_t> out(pixels * kBytesPerRgb565Pixel);
    for (std::size_t i = 0; i < pixels; ++i)
    {
        const std::uint8_t* p = &picture.rgb[i * 3];
        StoreLe16(&out[i * 2], PackRgb565(p[0], p[1], p[2]));
    }
    return out;
}

RgbPicture FromRgb565(std::span<const std::uint8_t> bytes, std::uint32_t width,
                      std::uint32_t height)
{
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels == 0 || bytes.size() != pixels * kBytesPerRgb565Pixel)
    {
        return {};
    }
    RgbPicture picture{width, height, std::vector<std::uint8_t>(pixels * 3)};
    for (std::size_t i = 0; i < pixels; ++i)
    {
        UnpackRgb565(LoadLe16(&bytes[i * 2]), &picture.rgb[i * 3]);
    }
    return picture;
}

RgbPicture ThroughRgb565(const RgbPicture& picture)
{
    // A picture whose size disagrees with its data comes back empty.
    return FromRgb565(ToRgb565(picture), picture.width, picture.height);
}

} // namespace payloadformat
