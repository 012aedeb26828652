// Generated sample inputs shared by tests, benchmarks and the demo: deterministic, no files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sampledata
{

std::vector<uint8_t> Bytes(const std::string& text);
std::vector<uint8_t> RandomBytes(std::size_t size, uint32_t seed);
std::vector<uint8_t> EnglishText(std::size_t size);
// A firmware-like binary: code-like instruction words, jump tables, strings, zero padding.
std::vector<uint8_t> FirmwareLike(std::size_t size);
// An 800 x 480 RGB565 little-endian picture with gradients, flat areas and a few shapes.
std::vector<uint8_t> Picture565();

} // namespace sampledata
