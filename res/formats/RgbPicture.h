// A picture as the payload tools and the simulated unit hold it: 8-bit red, green and blue per
// pixel, rows from the top, and the size of the display unit's screen.
#pragma once

#include <cstdint>
#include <vector>

namespace payloadformat
{

constexpr std::uint32_t kDisplayWidth = 800;
constexpr std::uint32_t kDisplayHeight = 480;

struct RgbPicture
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes: R, G, B of each pixel in turn

    bool operator==(const RgbPicture&) const = default;
};

} // namespace payloadformat
