// The compressor's match finder: 256 binary search trees over the window positions, one per
// value of a string's first byte, ordered by the 60-byte string at each position.
#include "ReferenceArithmeticCompression.h"

namespace reference
{

namespace
{
constexpr int32_t kRootBase = CReferenceArithmeticCompression::kWindowSize + 1; // 4097 + first byte
}

void CReferenceArithmeticCompression::ClearTrees()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        m_Right[kRootBase + static_cast<int32_t>(i)] = kNoNode;
    }
    for (uint32_t i = 0; i < kWindowSize; ++i)
    {
        m_Parent[i] = kNoNode;
    }
}

void CReferenceArithmeticCompression::InsertString(int32_t r)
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
        if (*child == static_cast<int32_t>(kNoNode))
        {
            *child = r;
            m_Parent[r] = p;
            return;
        }
        p = *child;

        int32_t i = 1;
        for (; i < static_cast<int32_t>(kLongestMatch); ++i)
        {
            cmp = static_cast<int>(key[i]) - static_cast<int>(m_Ring[p + i]);
            if (cmp != 0)
            {
                break;
            }
        }

        if (i > 2)
        {
            const auto distance = static_cast<int32_t>(static_cast<uint32_t>(r - p) % kWindowSize);
            if (i > m_MatchLength)
            {
                m_MatchOffset = distance;
                m_MatchLength = i;
                if (i >= static_cast<int32_t>(kLongestMatch))
                {
                    break;
                }
            }
            else if (i == m_MatchLength && distance < m_MatchOffset)
            {
                m_MatchOffset = distance;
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

void CReferenceArithmeticCompression::RemoveString(int32_t p)
{
    if (m_Parent[p] == static_cast<int32_t>(kNoNode))
    {
        return;
    }

    int32_t q;
    if (m_Right[p] == static_cast<int32_t>(kNoNode))
    {
        q = m_Left[p];
    }
    else if (m_Left[p] == static_cast<int32_t>(kNoNode))
    {
        q = m_Right[p];
    }
    else
    {
        // Two children: the largest string of the left subtree takes p's place.
        q = m_Left[p];
        if (m_Right[q] != static_cast<int32_t>(kNoNode))
        {
            do
            {
                q = m_Right[q];
            } while (m_Right[q] != static_cast<int32_t>(kNoNode));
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

} // namespace reference
