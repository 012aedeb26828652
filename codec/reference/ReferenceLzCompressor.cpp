// The compressing direction of the LZ ring-buffer codec: greedy longest matches from the match
// finder, handed to the arithmetic coder as token and offset codes.
#include "ReferenceArithmeticCompression.h"

#include <cstring>

namespace reference
{

uint32_t CReferenceArithmeticCompression::Compress(const uint8_t* source, uint32_t sourceSize,
                                                   uint8_t* dest, uint32_t destSize)
{
    ResetState(source, dest);
    if (sourceSize == 0 || destSize == 0 || source == nullptr || dest == nullptr)
    {
        return 0;
    }
    m_SourceSize = sourceSize;
    m_DestSize = destSize;
    if (destSize < 4)
    {
        return 0;
    }

    m_TextCount = 0;
    InitModels();
    ClearTrees();

    // The match finder may compare bytes that nothing has stored yet (the lookahead past a short
    // input and the wrap-around copy): they are zeros, which fixes the stream of short inputs.
    std::memset(m_Ring, ' ', kFirstWritePos);
    std::memset(m_Ring + kFirstWritePos, 0, sizeof(m_Ring) - kFirstWritePos);

    constexpr auto kWindowMask = static_cast<int32_t>(kWindowSize - 1);
    constexpr auto kCopied = static_cast<int32_t>(kLongestMatch - 1); // positions mirrored at 4096+
    int32_t s = 0;
    auto r = static_cast<int32_t>(kFirstWritePos);

    int32_t len = 0;
    while (len < static_cast<int32_t>(kLongestMatch) && m_SourcePos < sourceSize)
    {
        m_Ring[r + len] = source[m_SourcePos++];
        ++len;
    }
    m_TextCount = static_cast<uint32_t>(len);

    for (int32_t i = 1; i <= static_cast<int32_t>(kLongestMatch); ++i)
    {
        InsertString(r - i);
    }
    InsertString(r);

    while (len > 0)
    {
        if (m_MatchLength > len)
        {
            m_MatchLength = len;
        }
        if (m_MatchLength < static_cast<int32_t>(kShortestMatch))
        {
            m_MatchLength = 1;
            EncodeToken(m_Ring[r]);
        }
        else
        {
            EncodeToken(static_cast<uint32_t>(m_MatchLength) + 253);
            EncodeOffset(static_cast<uint32_t>(m_MatchOffset - 1));
        }

        const int32_t last = m_MatchLength;
        int32_t i = 0;
        for (; i < last && m_SourcePos < sourceSize; ++i)
        {
            const uint8_t c = source[m_SourcePos++];
            RemoveString(s);
            m_Ring[s] = c;
            if (s < kCopied)
            {
                m_Ring[s + static_cast<int32_t>(kWindowSize)] = c;
            }
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            InsertString(r);
        }
        m_TextCount += static_cast<uint32_t>(i);

        for (; i < last; ++i) // the input is used up: the lookahead shrinks
        {
            RemoveString(s);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            if (--len != 0)
            {
                InsertString(r);
            }
        }

        if (m_Dest == nullptr) // the coded stream outgrew destSize
        {
            return 0;
        }
    }

    FinishEncoding();
    return m_Dest == nullptr ? 0 : m_CodeCount;
}

} // namespace reference
