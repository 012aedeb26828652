// The splash payload: a 256-byte header, then the picture in the unit's pixel format (Rgb565.h).
//
//   offset  size  field
//        0     4  magic "LSPL"
//        4     4  width in pixels (little-endian)
//        8     4  height in pixels
//       12     4  pixel format: 1 = RGB565 little-endian
//       16   240  zero
//
// An 800 x 480 splash is 256 + 768000 = 768256 bytes.
#pragma once

#include "RgbPicture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace payloadformat
{

constexpr std::uint32_t kSplashHeaderSize = 256;
constexpr char kSplashMagic[4] = {'L', 'S', 'P', 'L'};
constexpr std::uint32_t kPixelFormatRgb565 = 1;
constexpr std::uint32_t kSplashBytes = kSplashHeaderSize + kDisplayWidth * kDisplayHeight * 2;

// The splash payload of picture.
std::vector<std::uint8_t> MakeSplash(const RgbPicture& picture);

// The picture a splash payload holds. False, with one line in problem, when the header is not
// a splash header (magic, pixel format, a size of 0 or above 4096, bytes in its zero part) or
// the payload does not hold exactly the pixels it announces.
bool ReadSplash(std::span<const std::uint8_t> bytes, RgbPicture& picture, std::string& problem);

} // namespace payloadformat
