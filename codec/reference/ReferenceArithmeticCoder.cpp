// Entropy layer of the payload codec: the adaptive token model, the fixed offset table, the
// 17-bit interval coder in both directions and the bit reader and writer over memory.
// Every division and comparison here is part of the stream format.
#include "ReferenceArithmeticCompression.h"

namespace reference
{

// Both cumulative arrays fall as the index rises, and entry 0 is the total. A fresh token model
// gives rank r the interval [314 - r, 315 - r): code 65 sits at rank 66 with [248, 249).
void CReferenceArithmeticCompression::InitModels()
{
    m_RankCum[kTokenCodes] = 0;
    for (uint32_t rank = kTokenCodes; rank >= 1; --rank)
    {
        const uint32_t code = rank - 1;
        m_CodeToRank[code] = static_cast<int32_t>(rank);
        m_RankToCode[rank] = static_cast<int32_t>(code);
        m_RankFreq[rank] = 1;
        m_RankCum[rank - 1] = m_RankCum[rank] + 1;
    }
    m_RankFreq[0] = 0; // sentinel: ends the run search in UpdateTokenModel

    m_OffsetCum[kOffsetCodes] = 0;
    for (uint32_t i = kOffsetCodes; i >= 1; --i)
    {
        m_OffsetCum[i - 1] = m_OffsetCum[i] + 10000 / (i + 200);
    }
}

// Callers narrow the interval first, because this changes the very sums that the interval is taken
// from.
void CReferenceArithmeticCompression::UpdateTokenModel(uint32_t rank)
{
    if (m_RankCum[0] >= kMaxTokenTotal)
    {
        uint32_t total = 0;
        for (uint32_t i = kTokenCodes; i >= 1; --i)
        {
            // The sum is stored before the rank's own frequency is added, so it stays the lower
            // bound of that rank. Rounding up keeps a frequency of 1 at 1, so no code loses its
            // interval.
            m_RankCum[i] = total;
            m_RankFreq[i] = (m_RankFreq[i] + 1) / 2;
            total += m_RankFreq[i];
        }
        m_RankCum[0] = total;
    }

    // The increment goes to the front of the run of equal frequencies, which keeps the order
    // falling: with 5, 3, 3, 3 and rank 4, the code swaps to rank 2 and the result is 5, 4, 3, 3.
    uint32_t first = rank;
    while (m_RankFreq[first] == m_RankFreq[first - 1])
    {
        --first;
    }

    if (first < rank)
    {
        const int32_t a = m_RankToCode[first];
        const int32_t b = m_RankToCode[rank];
        m_RankToCode[first] = b;
        m_RankToCode[rank] = a;
        m_CodeToRank[a] = static_cast<int32_t>(rank);
        m_CodeToRank[b] = static_cast<int32_t>(first);
    }

    ++m_RankFreq[first];
    // Only the sums at indexes below first include its frequency: first = 2 raises entries 1 and
    // 0.
    for (uint32_t k = first; k-- > 0;)
    {
        ++m_RankCum[k];
    }
}

// Binary search for the lowest rank whose cumulative sum is at most x. The last rank has sum 0 and
// so always qualifies, while an x at or above the total gives rank 1.
uint32_t CReferenceArithmeticCompression::FindRank(uint32_t x) const
{
    uint32_t lo = 1;
    uint32_t hi = kTokenCodes;
    while (lo < hi)
    {
        const uint32_t mid = (lo + hi) / 2;
        if (m_RankCum[mid] > x)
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

uint32_t CReferenceArithmeticCompression::FindOffset(uint32_t x) const
{
    uint32_t lo = 1;
    uint32_t hi = kOffsetCodes;
    while (lo < hi)
    {
        const uint32_t mid = (lo + hi) / 2;
        if (m_OffsetCum[mid] > x)
        {
            lo = mid + 1;
        }
        else
        {
            hi = mid;
        }
    }
    // The search finds the index of the lower bound, which is one above the code: x = 28519 stops
    // at index 1, code 0, and x = 28518 at index 2, code 1.
    return lo - 1;
}

// ---- expanding ----

uint32_t CReferenceArithmeticCompression::ReadBit()
{
    // Bits come from the top of each byte down, and the next byte is fetched only when its first
    // bit is wanted.
    m_InMask >>= 1;
    if (m_InMask == 0)
    {
        // Past the end of the source the reader supplies 0 bits and reads nothing.
        m_InByte = 0;
        if (m_SourcePos < m_SourceSize)
        {
            m_InByte = m_Source[m_SourcePos];
            ++m_SourcePos;
        }
        m_InMask = 0x80;
    }
    return (m_InByte & m_InMask) != 0 ? 1U : 0U;
}

// Expects m_Value to be 0, since 17 doublings would leave older bits above the new ones.
void CReferenceArithmeticCompression::PrimeDecoder()
{
    for (int i = 0; i < 17; ++i)
    {
        m_Value = 2 * m_Value + ReadBit();
    }
}

uint32_t CReferenceArithmeticCompression::DecodeTarget(uint32_t total) const
{
    const uint32_t width = m_High - m_Low;
    // Inverts the rounded-down scaling of DecodeInterval. With width 8, total 3 and an offset of 2
    // it gives (3 * 3 - 1) / 8 = 1, and symbol range [1, 2) does scale to [2, 5), which holds 2.
    return ((m_Value - m_Low + 1) * total - 1) / width;
}

void CReferenceArithmeticCompression::DecodeInterval(uint32_t cumHigh, uint32_t cumLow,
                                                     uint32_t total)
{
    const uint32_t width = m_High - m_Low;
    // m_High is computed first because both bounds need the old m_Low.
    m_High = m_Low + width * cumHigh / total;
    m_Low = m_Low + width * cumLow / total;
    // Each pass drops the half or quarter that the encoder dropped and takes in one bit. It ends
    // with an interval wider than a quarter of the range.
    for (;;)
    {
        if (m_Low >= kHalf)
        {
            m_Value -= kHalf;
            m_Low -= kHalf;
            m_High -= kHalf;
        }
        else if (m_Low >= kQuarter && m_High <= kThreeQuarters)
        {
            m_Value -= kQuarter;
            m_Low -= kQuarter;
            m_High -= kQuarter;
        }
        else if (m_High > kHalf)
        {
            break;
        }
        m_Low *= 2;
        m_High *= 2;
        m_Value = 2 * m_Value + ReadBit();
    }
}

uint32_t CReferenceArithmeticCompression::DecodeToken()
{
    const uint32_t total = m_RankCum[0];
    const uint32_t rank = FindRank(DecodeTarget(total));
    DecodeInterval(m_RankCum[rank - 1], m_RankCum[rank], total);
    const auto code = static_cast<uint32_t>(m_RankToCode[rank]);
    UpdateTokenModel(rank);
    return code;
}

uint32_t CReferenceArithmeticCompression::DecodeOffset()
{
    const uint32_t total = m_OffsetCum[0];
    const uint32_t code = FindOffset(DecodeTarget(total));
    DecodeInterval(m_OffsetCum[code], m_OffsetCum[code + 1], total);
    return code;
}

// ---- compressing ----

void CReferenceArithmeticCompression::WriteBit(uint32_t bit)
{
    if (bit != 0)
    {
        m_OutByte |= m_OutMask;
    }
    m_OutMask >>= 1;
    if (m_OutMask == 0)
    {
        // A null destination marks a stream that has outgrown its capacity: Compress then
        // returns 0, and nothing is stored at or past destSize.
        if (m_Dest != nullptr)
        {
            if (m_CodeCount < m_DestSize)
            {
                m_Dest[m_CodeCount] = static_cast<uint8_t>(m_OutByte);
                ++m_CodeCount;
            }
            else
            {
                m_Dest = nullptr;
            }
        }
        m_OutByte = 0;
        m_OutMask = 0x80;
    }
}

void CReferenceArithmeticCompression::EmitBit(uint32_t bit)
{
    // The pending bits are the opposite of the one that settles them: bit 1 with two pending
    // writes 100.
    WriteBit(bit);
    for (; m_Pending > 0; --m_Pending)
    {
        WriteBit(1 - bit);
    }
}

void CReferenceArithmeticCompression::PadLastByte()
{
    // Seven zeros complete any partly filled byte; those left over after it stay in m_OutByte and
    // are not stored.
    for (int i = 0; i < 7; ++i)
    {
        WriteBit(0);
    }
}

void CReferenceArithmeticCompression::EncodeInterval(uint32_t cumHigh, uint32_t cumLow,
                                                     uint32_t total)
{
    const uint32_t width = m_High - m_Low;
    m_High = m_Low + width * cumHigh / total;
    m_Low = m_Low + width * cumLow / total;
    for (;;)
    {
        if (m_High <= kHalf)
        {
            EmitBit(0);
        }
        else if (m_Low >= kHalf)
        {
            EmitBit(1);
            m_Low -= kHalf;
            m_High -= kHalf;
        }
        else if (m_Low >= kQuarter && m_High <= kThreeQuarters)
        {
            // The interval straddles the middle, so the bit is still open; it is counted and
            // written once a later half decides it.
            ++m_Pending;
            m_Low -= kQuarter;
            m_High -= kQuarter;
        }
        else
        {
            break;
        }
        m_Low *= 2;
        m_High *= 2;
    }
}

void CReferenceArithmeticCompression::EncodeToken(uint32_t code)
{
    const auto rank = static_cast<uint32_t>(m_CodeToRank[code]);
    EncodeInterval(m_RankCum[rank - 1], m_RankCum[rank], m_RankCum[0]);
    UpdateTokenModel(rank);
}

void CReferenceArithmeticCompression::EncodeOffset(uint32_t code)
{
    EncodeInterval(m_OffsetCum[code], m_OffsetCum[code + 1], m_OffsetCum[0]);
}

void CReferenceArithmeticCompression::FinishEncoding()
{
    // The extra pending bit makes EmitBit write at least two bits, 01 or 10, which name a quarter
    // lying wholly inside the final interval. Whatever bits the decoder reads after them, its
    // value stays in that interval.
    ++m_Pending;
    EmitBit(m_Low < kQuarter ? 0U : 1U);
    PadLastByte();
}

} // namespace reference
