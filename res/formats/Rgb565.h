// The display unit's pixel format: 16 bits per pixel, red in bits 15-11, green in 10-5, blue in
// 4-0, stored little-endian, rows from the top with no padding. A screen picture is exactly
// these pixels; the splash puts its header before them.
#pragma once

#include "RgbPicture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace payloadformat
{

constexpr std::uint32_t kBytesPerRgb565Pixel = 2;
// An 800 x 480 screen picture: 768000 bytes.
constexpr std::uint32_t kScreenPictureBytes = kDisplayWidth * kDisplayHeight * kBytesPerRgb565Pixel;

// Nearest 5- and 6-bit levels of an 8-bit colour.
std::uint16_t PackRgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Back to 8 bits per channel, the high bits repeated into the low ones (31 -> 255, 0 -> 0).
// PackRgb565 of the result gives the same pixel again.
void UnpackRgb565(std::uint16_t pixel, std::uint8_t rgb[3]);

// The picture's pixels in the unit's format.
std::vector<std::uint8_t> ToRgb565(const RgbPicture& picture);

// The picture that width x height pixels in the unit's format show. bytes must hold exactly
// width * height * 2 bytes; anything else gives an empty picture.
RgbPicture FromRgb565(std::span<const std::uint8_t> bytes, std::uint32_t width,
                      std::uint32_t height);

// What the picture looks like once it has been through the unit's format and back.
RgbPicture ThroughRgb565(const RgbPicture& picture);

} // namespace payloadformat
