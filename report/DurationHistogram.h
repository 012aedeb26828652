// The durations of many attempts kept in fixed memory, for their median: a histogram whose
// buckets grow by 1 % from one millisecond to about 28 hours (longer ones share the last
// bucket), so the median it gives is within 0.5 % of the exact one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

class CDurationHistogram
{
public:
    void Add(std::uint64_t milliseconds);
    std::uint64_t Count() const { return m_count; }
    // The middle duration (the lower middle of an even count), in milliseconds, as the
    // geometric middle of its bucket; nothing when no duration was added.
    std::optional<double> Median() const;

private:
    static constexpr std::size_t kBuckets = 1853; // 1.01^1852 ms: about 28 hours
    std::array<std::uint32_t, kBuckets> m_buckets{};
    std::uint64_t m_count = 0;
};
