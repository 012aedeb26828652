// PNG files of pictures, through libpng: the payload sources are read with it and the simulated
// unit writes what it shows with it.
#pragma once

#include "RgbPicture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pngimage
{

// The largest side a decoded picture may have.
constexpr std::uint32_t kMaxSide = 16384;

// The picture a PNG file holds, as 8-bit RGB whatever its colour type and depth; transparent
// parts are composed onto black. False, with one line in error, when the bytes are not a PNG
// libpng can read or the picture is larger than kMaxSide on a side.
bool DecodePng(std::span<const std::uint8_t> png, payloadformat::RgbPicture& picture,
               std::string& error);

// The PNG file (8-bit RGB) of picture. False, with one line in error, when libpng refuses.
bool EncodePng(const payloadformat::RgbPicture& picture, std::vector<std::uint8_t>& png,
               std::string& error);

} // namespace pngimage
