// The fixed model of the 4096 offset codes: code k has the width 10000 / (k + 201), so recent
// window positions are the likely ones. The cumulative table is built at compile time, and a
// bucket index over the targets turns the search for a code into a look-up and a step or two.
#pragma once

#include <cstdint>

namespace offset_model
{

constexpr uint32_t kCodes = 4096;

// cum[k] = the sum of the widths of codes k ... 4095; the interval of code k is
// [cum[k + 1], cum[k]).
struct Table
{
    static constexpr uint32_t kBucketShift = 3;
    static constexpr uint32_t kBuckets = 28568 / (1U << kBucketShift) + 1;

    uint32_t cum[kCodes + 1];
    // bucket[b] = the code that holds the target (b << 3) + 7, the smallest code of the bucket.
    uint16_t bucket[kBuckets];
};

constexpr Table MakeTable()
{
    Table t{};
    t.cum[kCodes] = 0;
    for (uint32_t i = kCodes; i >= 1; --i)
    {
        t.cum[i - 1] = t.cum[i] + 10000 / (i + 200);
    }
    uint32_t code = kCodes - 1;
    for (uint32_t b = 0; b < Table::kBuckets; ++b)
    {
        const uint32_t x = (b << Table::kBucketShift) + (1U << Table::kBucketShift) - 1;
        while (code > 0 && t.cum[code] <= x)
        {
            --code;
        }
        t.bucket[b] = static_cast<uint16_t>(code);
    }
    return t;
}

inline constexpr Table kTable = MakeTable();
inline constexpr uint32_t kTotal = 28568;
static_assert(kTable.cum[0] == kTotal && kTable.cum[1] == 28519 && kTable.cum[4095] == 2);

// Division by the constant total compiles to a multiplication.
inline uint32_t DivideByTotal(uint32_t n)
{
    return n / kTotal;
}

// The code whose interval holds x; code 0 for any x at or above cum[1].
inline uint32_t Find(uint32_t x)
{
    if (x >= kTotal)
    {
        return 0;
    }
    uint32_t code = kTable.bucket[x >> Table::kBucketShift];
    while (kTable.cum[code + 1] > x)
    {
        ++code;
    }
    return code;
}

} // namespace offset_model
