// One whole Compress or Decompress call on any codec with the product's interface, with room
// enough, as tests use them.
#pragma once

#include "ArithmeticCompression.h"

#include <cstdint>
#include <memory>
#include <vector>

// The coded stream of input (empty when the codec refused).
template <class Codec> std::vector<uint8_t> CompressWith(const std::vector<uint8_t>& input)
{
    auto codec = std::make_unique<Codec>();
    std::vector<uint8_t> coded(input.size() * 2 + 64);
    const uint32_t n = codec->Compress(input.data(), static_cast<uint32_t>(input.size()),
                                       coded.data(), static_cast<uint32_t>(coded.size()));
    coded.resize(n);
    return coded;
}

// The bytes a stream expands to, as many as the codec reports.
template <class Codec>
std::vector<uint8_t> ExpandWith(const std::vector<uint8_t>& coded, uint32_t length)
{
    auto codec = std::make_unique<Codec>();
    std::vector<uint8_t> out(length + CArithmeticCompression::kMaxOverrun);
    const uint32_t n =
        codec->Decompress(coded.data(), static_cast<uint32_t>(coded.size()), out.data(), length);
    out.resize(n);
    return out;
}
