/*
 * Counts durations in buckets of growing width and finds the median by walking them from the
 * shortest up to the middle rank.
 */
#include "DurationHistogram.h"

#include <cmath>

namespace
{

constexpr double kGrowth = 1.01;

} // namespace

void CDurationHistogram::Add(std::uint64_t milliseconds)
{
    // Bucket 0 holds 0 ms; bucket b >= 1 holds [1.01^(b-1), 1.01^b).
    std::size_t bucket = 0;
    if (milliseconds > 0)
    {
        // 2 ms gives floor(69.66) + 1 = bucket 70, for which Median returns 1.01^69.5, about 1.997
        // ms.
        const double index =
            std::floor(std::log(static_cast<double>(milliseconds)) / std::log(kGrowth)) + 1.0;
        bucket = index >= static_cast<double>(kBuckets - 1) ? kBuckets - 1
                                                            : static_cast<std::size_t>(index);
    }
    // A full bucket takes no more and m_count stays as well, so that the buckets always sum to
    // m_count and Median's walk reaches the middle rank.
    if (m_buckets[bucket] != UINT32_MAX)
    {
        ++m_buckets[bucket];
        ++m_count;
    }
}

std::optional<double> CDurationHistogram::Median() const
{
    if (m_count == 0)
    {
        return std::nullopt;
    }
    const std::uint64_t middle = (m_count - 1) / 2; // zero-based rank of the lower middle
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket)
    {
        seen += m_buckets[bucket];
        if (seen > middle)
        {
            if (bucket == 0)
            {
                return 0.0;
            }
            const double low = std::pow(kGrowth, static_cast<double>(bucket) - 1.0);
            return low * std::sqrt(kGrowth);
        }
    }
    return std::nullopt;
}
