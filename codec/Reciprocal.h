// Exact quotients of 32-bit values by the token model's total (below 2^15) without a divide
// instruction: q = floor(n * m / 2^47) with m = floor(2^47 / d) + 1. The error n / 2^47 stays
// below 2^-15 < 1 / d, too little to reach the next integer, so q equals n / d for every n.
#pragma once

#include <cstdint>

namespace reciprocal
{

constexpr uint32_t kLimit = 1U << 15; // divisors 1 ... 32767

struct Table
{
    uint64_t multiplier[kLimit];
};

constexpr Table MakeTable()
{
    Table t{};
    for (uint32_t d = 1; d < kLimit; ++d)
    {
        t.multiplier[d] = (uint64_t{1} << 47) / d + 1;
    }
    return t;
}

inline constexpr Table kTable = MakeTable();

// n / d for the multiplier of d; the 79-bit product is formed from two 64-bit ones.
inline uint32_t Divide(uint32_t n, uint64_t multiplier)
{
    const uint64_t high = uint64_t{n} * (multiplier >> 32);
    const uint64_t low = uint64_t{n} * (multiplier & 0xFFFFFFFFU);
    return static_cast<uint32_t>((high + (low >> 32)) >> 15);
}

} // namespace reciprocal
