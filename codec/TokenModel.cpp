/*
 * Sets up and rescales the adaptive token model: Reset and Halve write the frequencies by rank,
 * then Rebuild derives from them the sums and run starts that Update later adjusts.
 */
#include "TokenModel.h"

void CTokenModel::Reset()
{
    m_RankToCode[0] = 0;
    for (uint32_t code = 0; code < kCodes; ++code)
    {
        m_CodeToRank[code] = static_cast<uint16_t>(code + 1);
        m_RankToCode[code + 1] = static_cast<uint16_t>(code);
    }
    for (uint32_t rank = 0; rank < kSlots; ++rank)
    {
        m_Freq[rank] = rank >= 1 && rank <= kCodes ? 1 : 0;
    }
    Rebuild();
}

// Halving keeps the falling order (5, 4, 1 becomes 3, 2, 1), so no code changes rank.
void CTokenModel::Halve()
{
    for (uint32_t rank = 1; rank <= kCodes; ++rank)
    {
        m_Freq[rank] = (m_Freq[rank] + 1) / 2; // a frequency of 1 stays 1
    }
    Rebuild();
}

void CTokenModel::Rebuild()
{
    m_Total = 0;
    for (uint32_t block = 0; block < kBlocks; ++block)
    {
        m_BlockBase[block] = m_Total;
        uint32_t sum = 0;
        for (uint32_t lane = 0; lane < kLanes; ++lane)
        {
            sum += m_Freq[block * kLanes + lane];
            m_InBlock[block * kLanes + lane] = sum;
        }
        m_Total += sum;
    }
    // Frequencies fall with rank: a run starts where the frequency differs from the one before.
    for (uint32_t rank = kCodes; rank >= 1; --rank)
    {
        // Ranks are visited downwards, so the lowest rank of a run is stored last and stays.
        m_RunStart[m_Freq[rank]] = static_cast<uint16_t>(rank);
    }
}
