// The description of a font payload: which font files, at which styles and pixel sizes, for
// which characters, at how many bits per pixel.
//
//   package fonts-dejavu-core                     where the font files come from (for messages)
//   characters 32-126 160-255                     code points: ranges and single numbers
//   bits 4                                        1, 2, 4 or 8
//   style regular /usr/share/fonts/.../X.ttf 12 16 24   a style, its font file and its sizes
//   style bold /usr/share/fonts/.../X-Bold.ttf 12 16 24
//
// Every style line gives one face per size, in the order written.
#pragma once

#include "FontFormat.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct FontStyleSource
{
    payloadformat::FontStyle style = payloadformat::FontStyle::Regular;
    std::filesystem::path file;
    std::vector<std::uint16_t> sizes;
};

struct FontDescription
{
    std::string package;
    std::vector<std::uint32_t> characters; // increasing, no repeats
    std::uint8_t bitsPerPixel = 0;
    std::vector<FontStyleSource> styles;
};

constexpr std::uint16_t kMinFontPixels = 6;
constexpr std::uint16_t kMaxFontPixels = 96;

// False, with one line naming the file and line in error, for a description that cannot be
// read, has an unknown key, a bad value, or lacks characters, bits or a style.
bool ReadFontDescription(const std::filesystem::path& path, FontDescription& description,
                         std::string& error);
