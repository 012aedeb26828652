// The adaptive model of the 314 token codes (256 literals, then match lengths 3-60). Codes are
// kept in ranks sorted by falling frequency; a code's interval is
// [cum(rank), cum(rank - 1)) where cum(r) is the sum of the frequencies of ranks r + 1 ... 314.
// The frequencies sit in a Fenwick tree over the ranks, so both the interval of a rank and the
// rank that holds a target take a few steps instead of a walk over the table.
#pragma once

#include <cstdint>

class CTokenModel
{
public:
    static constexpr uint32_t kCodes = 314;
    static constexpr uint32_t kMaxTotal = 0x7FFF;

    struct Interval
    {
        uint32_t high; // cum(rank - 1)
        uint32_t low;  // cum(rank)
    };

    // Every code at rank code + 1 with frequency 1; the total is 314.
    void Reset();

    uint32_t Total() const { return m_Total; }
    uint32_t RankOf(uint32_t code) const { return m_CodeToRank[code]; }
    uint32_t CodeAt(uint32_t rank) const { return m_RankToCode[rank]; }

    Interval IntervalOf(uint32_t rank) const
    {
        const uint32_t low = m_Total - Prefix(rank);
        return {low + m_Freq[rank], low};
    }

    // The rank whose interval holds x (rank 1 for any x at or above cum(1), including x at or
    // above the total), and its interval.
    uint32_t Find(uint32_t x, Interval& interval) const
    {
        // The wanted rank is the first whose prefix sum reaches total - x.
        const uint32_t target = x < m_Total ? m_Total - x : 1;
        uint32_t pos = 0;
        uint32_t below = 0; // prefix sum of ranks 1 ... pos
        for (uint32_t step = kTreeSize / 2; step != 0; step >>= 1)
        {
            const uint32_t next = pos + step;
            if (below + m_Tree[next] < target)
            {
                pos = next;
                below += m_Tree[next];
            }
        }
        const uint32_t rank = pos + 1;
        interval.high = m_Total - below;
        interval.low = interval.high - m_Freq[rank];
        return rank;
    }

    // Counts one more occurrence of the code at rank: halves all frequencies first once the
    // total has reached 32767, then moves the code to the front of its run of equal frequencies.
    void Update(uint32_t rank)
    {
        if (m_Total >= kMaxTotal)
        {
            Halve();
        }
        const uint32_t freq = m_Freq[rank];
        uint32_t first = rank;
        if (m_Freq[rank - 1] == freq)
        {
            first = FirstOfRun(rank, freq);
            const uint16_t a = m_RankToCode[first];
            const uint16_t b = m_RankToCode[rank];
            m_RankToCode[first] = b;
            m_RankToCode[rank] = a;
            m_CodeToRank[a] = static_cast<uint16_t>(rank);
            m_CodeToRank[b] = static_cast<uint16_t>(first);
        }
        ++m_Freq[first];
        ++m_Total;
        for (uint32_t i = first; i < kTreeSize; i += i & (0U - i))
        {
            ++m_Tree[i];
        }
    }

private:
    static constexpr uint32_t kTreeSize = 512; // a power of two above the last rank

    // Sum of the frequencies of ranks 1 ... rank.
    uint32_t Prefix(uint32_t rank) const
    {
        uint32_t sum = 0;
        for (uint32_t i = rank; i != 0; i &= i - 1)
        {
            sum += m_Tree[i];
        }
        return sum;
    }

    // The first rank whose frequency is freq, knowing that rank has it and that frequencies do
    // not rise with rank (rank 0 holds 0 and ends every run).
    uint32_t FirstOfRun(uint32_t rank, uint32_t freq) const
    {
        uint32_t lo = 1;
        uint32_t hi = rank;
        while (lo < hi)
        {
            const uint32_t mid = (lo + hi) / 2;
            if (m_Freq[mid] > freq)
            {
                lo = mid + 1;
            }
            else
            {
                hi = mid;
            }
        }
        return lo;
    }

    void Halve();
    void BuildTree();

    uint32_t m_Total;
    uint32_t m_Freq[kCodes + 1];       // by rank; m_Freq[0] is 0
    uint32_t m_Tree[kTreeSize];        // Fenwick tree of m_Freq; entries past 314 count nothing
    uint16_t m_CodeToRank[kCodes];     // by code
    uint16_t m_RankToCode[kCodes + 1]; // by rank; entry 0 unused
};
