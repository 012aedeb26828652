/*
 * Writes and reads the splash payload, a fixed header followed by RGB565 pixels. ReadSplash
 * validates the header fields before it uses them to work out the exact total size, and hands the
 * pixels to FromRgb565 only when everything agrees. On failure the caller's picture is left empty.
 */
#include "SplashFormat.h"

#include "ByteOrder.h"
#include "Rgb565.h"

#include <algorithm>
#include <cstring>

namespace payloadformat
{

namespace
{

// The longest side ReadSplash accepts, which caps the pixel data at 4096 * 4096 * 2 = 33554432
// bytes.
constexpr std::uint32_t kMaxSide = 4096;

} // namespace

std::vector<std::uint8_t> MakeSplash(const RgbPicture& picture)
{
    // Starting from zeros leaves the header bytes from 16 on as ReadSplash demands them.
    std::vector<std::uint8_t> out(kSplashHeaderSize, 0);
    std::memcpy(out.data(), kSplashMagic, sizeof kSplashMagic);
    StoreLe32(&out[4], picture.width);
    StoreLe32(&out[8], picture.height);
    StoreLe32(&out[12], kPixelFormatRgb565);
    const std::vector<std::uint8_t> pixels = ToRgb565(picture);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

bool ReadSplash(std::span<const std::uint8_t> bytes, RgbPicture& picture, std::string& problem)
{
    picture = {};
    if (bytes.size() < kSplashHeaderSize)
    {
        problem = std::to_string(bytes.size()) + " bytes are too few for the " +
                  std::to_string(kSplashHeaderSize) + "-byte splash header";
        return false;
    }
    if (std::memcmp(bytes.data(), kSplashMagic, sizeof kSplashMagic) != 0)
    {
        problem = "the splash header does not start with \"LSPL\"";
        return false;
    }
    const std::uint32_t width = LoadLe32(&bytes[4]);
    const std::uint32_t height = LoadLe32(&bytes[8]);
    const std::uint32_t format = LoadLe32(&bytes[12]);
    // Has to hold before the size check, which counts two bytes for each pixel.
    if (format != kPixelFormatRgb565)
    {
        problem = "the splash header names pixel format " + std::to_string(format) +
                  "; only 1 (RGB565) is known";
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    {
        problem = "the splash header announces " + std::to_string(width) + " x " +
                  std::to_string(height) + " pixels, which no picture has";
        return false;
    }
    const auto reserved = bytes.subspan(16, kSplashHeaderSize - 16);
    if (std::any_of(reserved.begin(), reserved.end(), [](std::uint8_t b) { return b != 0; }))
    {
        problem = "the splash header has bytes where it must be zero";
        return false;
    }
    const std::uint64_t expected = kSplashHeaderSize + std::uint64_t{width} * height * 2;
    // Both missing and surplus bytes are refused; an 800 x 480 splash needs the header plus 768000
    // bytes.
    if (bytes.size() != expected)
    {
        problem = "a " + std::to_string(width) + " x " + std::to_string(height) + " splash has " +
                  std::to_string(expected) + " bytes, not " + std::to_string(bytes.size());
        return false;
    }
    // The sides are nonzero and the byte count is exact by now, so FromRgb565 does not return its
    // empty picture here.
    picture = FromRgb565(bytes.subspan(kSplashHeaderSize), width, height);
    return true;
}

} // namespace payloadformat
