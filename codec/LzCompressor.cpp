// The compressing direction of the LZ ring-buffer codec: greedy longest matches from the match
// finder, handed to the arithmetic coder as token and offset codes.
#include "ArithmeticCompression.h"
#include "OffsetModel.h"

// The interval is taken before Update moves the code and raises its frequency; DecodeToken narrows
// and updates in the same order, so both models stay in step.
inline void CArithmeticCompression::EncodeToken(uint32_t code)
{
    const uint32_t rank = m_Tokens.RankOf(code);
    const CTokenModel::Interval interval = m_Tokens.IntervalOf(rank);
    m_Encoder.Narrow(interval.high, interval.low,
                     [this](uint32_t n) { return m_Tokens.DivideByTotal(n); });
    m_Tokens.Update(rank);
}

inline void CArithmeticCompression::EncodeOffset(uint32_t code)
{
    using offset_model::kTable;
    m_Encoder.Narrow(kTable.cum[code], kTable.cum[code + 1], offset_model::DivideByTotal);
}

uint32_t CArithmeticCompression::Compress(const uint8_t* source, uint32_t sourceSize, uint8_t* dest,
                                          uint32_t destSize)
{
    if (sourceSize == 0 || destSize < 4 || source == nullptr || dest == nullptr)
    {
        return 0;
    }
    m_Encoder.Start(dest, destSize);
    m_Tokens.Reset();
    m_Finder.Reset(kFirstWritePos);

    constexpr uint32_t kWindowMask = kWindowSize - 1;
    uint32_t sourcePos = 0;
    uint32_t s = 0;
    uint32_t r = kFirstWritePos;

    uint32_t len = 0; // bytes ahead of r still to code
    while (len < kLongestMatch && sourcePos < sourceSize)
    {
        m_Finder.Store(r + len, source[sourcePos++]);
        ++len;
    }

    // The 60 positions before r hold the start spaces, so an input that opens with spaces can
    // already find a match.
    for (uint32_t i = 1; i <= kLongestMatch; ++i)
    {
        m_Finder.Insert(r - i);
    }
    // r goes in last: MatchLength and MatchDistance describe the latest Insert, and the loop reads
    // them for r.
    m_Finder.Insert(r);

    while (len > 0)
    {
        uint32_t matchLength = m_Finder.MatchLength();
        // The finder compares 60 ring bytes even when fewer are left to code, so a match may run
        // past the input's end.
        if (matchLength > len)
        {
            matchLength = len;
        }
        if (matchLength < kShortestMatch)
        {
            matchLength = 1;
            EncodeToken(m_Finder.At(r));
        }
        else
        {
            // Length 3 becomes code 256 and length 60 becomes code 313, clear of the literals
            // 0-255.
            EncodeToken(matchLength + 253);
            EncodeOffset(m_Finder.MatchDistance() - 1);
        }

        uint32_t i = 0;
        for (; i < matchLength && sourcePos < sourceSize; ++i)
        {
            // The string at s leaves the tree before its first byte is overwritten; the new r
            // enters only after the store, which completes its 60 bytes.
            m_Finder.Remove(s);
            m_Finder.Store(s, source[sourcePos++]);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            m_Finder.Insert(r);
        }

        for (; i < matchLength; ++i) // the input is used up: the lookahead shrinks
        {
            m_Finder.Remove(s);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            if (--len != 0)
            {
                m_Finder.Insert(r);
            }
        }

        if (m_Encoder.Overflowed()) // the coded stream outgrew destSize
        {
            return 0;
        }
    }

    return m_Encoder.Finish();
}
