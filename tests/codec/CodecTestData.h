// Inputs shared by the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codectest
{

std::vector<uint8_t> Bytes(const std::string& text);
std::vector<uint8_t> RandomBytes(std::size_t size, uint32_t seed);
std::vector<uint8_t> EnglishText(std::size_t size);
// An 800 x 480 RGB565 little-endian picture with gradients, flat areas and a few shapes.
std::vector<uint8_t> Picture565();

// Compresses input and checks the result against expanding it again; returns the coded stream.
std::vector<uint8_t> CompressAll(const std::vector<uint8_t>& input);

} // namespace codectest
