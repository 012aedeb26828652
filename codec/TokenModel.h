// The adaptive model of the 314 token codes (256 literals, then match lengths 3-60). Codes are
// kept in ranks sorted by falling frequency; a code's interval is [cum(rank), cum(rank - 1))
// where cum(r) is the sum of the frequencies of ranks r + 1 ... 314.
//
// The sums are kept as prefix sums in two levels, blocks of 16 ranks: the sum before each block,
// and the running sum inside each block. Finding a rank counts entries below a target in one
// block list and one block, and an update adds 1 to the entries at and after a rank; both are
// short loops without branches that the compiler turns into vector code. The first rank of each
// frequency's run is kept by frequency, so moving a code to the front of its run is a look-up.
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

    uint32_t DivideByTotal(uint32_t n) const { return n / m_Total; }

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
        if (target <= m_Freq[1]) // the most frequent code, often a long run's match
        {
            interval.high = m_Total;
            interval.low = m_Total - m_Freq[1];
            return 1;
        }
        uint32_t blocks = 0;
        for (uint32_t b = 0; b < kBlocks; ++b)
        {
            blocks += m_BlockBase[b] < target ? 1U : 0U;
        }
        const uint32_t block = blocks - 1; // block 0 starts at 0, below every target
        const uint32_t rest = target - m_BlockBase[block];
        const uint32_t* sums = &m_InBlock[block * kLanes];
        uint32_t lane = 0;
        for (uint32_t j = 0; j < kLanes; ++j)
        {
            lane += sums[j] < rest ? 1U : 0U;
        }
        const uint32_t rank = block * kLanes + lane;
        interval.low = m_Total - (m_BlockBase[block] + sums[lane]);
        interval.high = interval.low + m_Freq[rank];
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
        const uint32_t first = m_RunStart[freq];
        if (first != rank)
        {
            const uint16_t a = m_RankToCode[first];
            const uint16_t b = m_RankToCode[rank];
            m_RankToCode[first] = b;
            m_RankToCode[rank] = a;
            m_CodeToRank[a] = static_cast<uint16_t>(rank);
            m_CodeToRank[b] = static_cast<uint16_t>(first);
        }
        // The run of freq now starts one later; first ends or joins the run of freq + 1.
        m_RunStart[freq] = static_cast<uint16_t>(first + 1);
        if (m_Freq[first - 1] != freq + 1)
        {
            m_RunStart[freq + 1] = static_cast<uint16_t>(first);
        }
        ++m_Freq[first];
        ++m_Total;

        const uint32_t block = first / kLanes;
        const uint32_t lane = first % kLanes;
        uint32_t* sums = &m_InBlock[block * kLanes];
        for (uint32_t j = 0; j < kLanes; ++j)
        {
            sums[j] += j >= lane ? 1U : 0U;
        }
        for (uint32_t b = 0; b < kBlocks; ++b)
        {
            m_BlockBase[b] += b > block ? 1U : 0U;
        }
    }

private:
    static constexpr uint32_t kLanes = 16;
    static constexpr uint32_t kBlocks = (kCodes + kLanes) / kLanes; // ranks 0 ... 319
    static constexpr uint32_t kSlots = kBlocks * kLanes;

    // Sum of the frequencies of ranks 1 ... rank.
    uint32_t Prefix(uint32_t rank) const { return m_BlockBase[rank / kLanes] + m_InBlock[rank]; }

    void Halve();
    void Rebuild();

    uint32_t m_Total;
    uint32_t m_Freq[kSlots];            // by rank; rank 0 and ranks past 314 hold 0
    uint32_t m_InBlock[kSlots];         // sum of the frequencies from the block's start to rank
    uint32_t m_BlockBase[kBlocks];      // sum of the frequencies before each block
    uint16_t m_RunStart[kMaxTotal + 1]; // by frequency: the first rank that has it
    uint16_t m_CodeToRank[kCodes];      // by code
    uint16_t m_RankToCode[kCodes + 1];  // by rank; entry 0 unused
};
