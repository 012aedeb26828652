#include "MatchFinder.h"

#include <bit>
#include <cstring>

void CMatchFinder::Reset(uint32_t firstWritePos)
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        m_Right[kRootBase + static_cast<int32_t>(i)] = kNoNode;
    }
    for (uint32_t i = 0; i < kWindowSize; ++i)
    {
        m_Parent[i] = kNoNode;
    }
    // Bytes past a short input and the copy area before its first store are compared too:
    // they are zeros, which fixes the stream of short inputs.
    std::memset(m_Ring, ' ', firstWritePos);
    std::memset(m_Ring + firstWritePos, 0, sizeof(m_Ring) - firstWritePos);
}

int32_t CMatchFinder::CommonLength(const uint8_t* a, const uint8_t* b, int& cmp)
{
    // Eight bytes at a time over bytes 1-56, then bytes 52-59 (the overlap is known equal).
    constexpr int32_t kLast = kLongestMatch - 8;
    int32_t i = 1;
    for (;; i += 8)
    {
        if (i > kLast)
        {
            i = kLast;
        }
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const uint64_t diff = x ^ y;
        if (diff != 0)
        {
            const int skip = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                        : std::countl_zero(diff);
            i += skip / 8;
            cmp = static_cast<int>(a[i]) - static_cast<int>(b[i]);
            return i;
        }
        if (i == kLast)
        {
            return static_cast<int32_t>(kLongestMatch);
        }
    }
}

void CMatchFinder::Insert(int32_t r)
{
    const uint8_t* key = &m_Ring[r];
    int32_t p = kRootBase + key[0];
    int cmp = 1;
    m_Left[r] = kNoNode;
    m_Right[r] = kNoNode;
    m_MatchLength = 0;

    for (;;)
    {
        // Roots have only right children; the first step from a root always goes right.
        int32_t* child = cmp >= 0 ? &m_Right[p] : &m_Left[p];
        if (*child == kNoNode)
        {
            *child = r;
            m_Parent[r] = p;
            return;
        }
        p = *child;

        const int32_t i = CommonLength(key, &m_Ring[p], cmp);
        if (i > 2)
        {
            const auto distance = static_cast<int32_t>(static_cast<uint32_t>(r - p) % kWindowSize);
            if (i > m_MatchLength)
            {
                m_MatchDistance = distance;
                m_MatchLength = i;
                if (i >= static_cast<int32_t>(kLongestMatch))
                {
                    break;
                }
            }
            else if (i == m_MatchLength && distance < m_MatchDistance)
            {
                m_MatchDistance = distance;
            }
        }
    }

    // r equals p in all 60 bytes: r takes p's place, and the older p leaves the tree.
    m_Parent[r] = m_Parent[p];
    m_Left[r] = m_Left[p];
    m_Right[r] = m_Right[p];
    m_Parent[m_Left[p]] = r;
    m_Parent[m_Right[p]] = r;
    if (m_Right[m_Parent[p]] == p)
    {
        m_Right[m_Parent[p]] = r;
    }
    else
    {
        m_Left[m_Parent[p]] = r;
    }
    m_Parent[p] = kNoNode;
}

void CMatchFinder::Remove(int32_t p)
{
    if (m_Parent[p] == kNoNode)
    {
        return;
    }

    int32_t q;
    if (m_Right[p] == kNoNode)
    {
        q = m_Left[p];
    }
    else if (m_Left[p] == kNoNode)
    {
        q = m_Right[p];
    }
    else
    {
        // Two children: the largest string of the left subtree takes p's place.
        q = m_Left[p];
        if (m_Right[q] != kNoNode)
        {
            do
            {
                q = m_Right[q];
            } while (m_Right[q] != kNoNode);
            m_Right[m_Parent[q]] = m_Left[q];
            m_Parent[m_Left[q]] = m_Parent[q];
            m_Left[q] = m_Left[p];
            m_Parent[m_Left[p]] = q;
        }
        m_Right[q] = m_Right[p];
        m_Parent[m_Right[p]] = q;
    }

    m_Parent[q] = m_Parent[p];
    if (m_Right[m_Parent[p]] == p)
    {
        m_Right[m_Parent[p]] = q;
    }
    else
    {
        m_Left[m_Parent[p]] = q;
    }
    m_Parent[p] = kNoNode;
}
