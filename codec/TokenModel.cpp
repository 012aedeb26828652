#include "TokenModel.h"

void CTokenModel::Reset()
{
    m_Freq[0] = 0;
    m_RankToCode[0] = 0;
    for (uint32_t code = 0; code < kCodes; ++code)
    {
        m_CodeToRank[code] = static_cast<uint16_t>(code + 1);
        m_RankToCode[code + 1] = static_cast<uint16_t>(code);
        m_Freq[code + 1] = 1;
    }
    BuildTree();
}

void CTokenModel::Halve()
{
    for (uint32_t rank = 1; rank <= kCodes; ++rank)
    {
        m_Freq[rank] = (m_Freq[rank] + 1) / 2; // a frequency of 1 stays 1
    }
    BuildTree();
}

void CTokenModel::BuildTree()
{
    m_Total = 0;
    for (uint32_t i = 0; i < kTreeSize; ++i)
    {
        m_Tree[i] = i <= kCodes ? m_Freq[i] : 0;
        m_Total += m_Tree[i];
    }
    for (uint32_t i = 1; i < kTreeSize; ++i)
    {
        const uint32_t parent = i + (i & (0U - i));
        if (parent < kTreeSize)
        {
            m_Tree[parent] += m_Tree[i];
        }
    }
}
