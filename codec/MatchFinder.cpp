#include "MatchFinder.h"

#include <bit>
#include <cstring>

void CMatchFinder::Reset(uint32_t firstWritePos)
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        m_Right[kRootBase + i] = kNoNode;
    }
    for (uint32_t i = 0; i < kWindowSize; ++i)
    {
        m_Parent[i] = kNoNode;
    }
    m_LastFullDistance = 0;
    // Bytes past a short input and the copy area before its first store are compared too:
    // they are zeros, which fixes the stream of short inputs.
    std::memset(m_Ring, ' ', firstWritePos);
    std::memset(m_Ring + firstWritePos, 0, sizeof(m_Ring) - firstWritePos);
}

namespace
{

// Eight bytes as a big-endian number: comparing two such numbers compares the bytes in order.
uint64_t LoadBigEndian(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::little)
    {
        word = __builtin_bswap64(word);
    }
    return word;
}

// Where the words of a string's bytes 1-59 start: eight at a time over bytes 1-56, then bytes
// 52-59 (the overlap is known to be equal by then).
constexpr uint32_t kWordAt[] = {1, 9, 17, 25, 33, 41, 49, 52};
constexpr uint32_t kWords = sizeof(kWordAt) / sizeof(kWordAt[0]);

// A string that differs from the key within bytes 1-8 can be a better match than one of the
// given length only if the exclusive or of those bytes (as big-endian numbers) lies below
// this bound: only then does it share at least that many leading bytes with the key, and at
// least three. Zero when no such string shares that many.
uint64_t WinningDifferenceBelow(uint32_t length)
{
    const uint32_t needed = length > 3 ? length : 3;
    return needed > 8 ? 0 : uint64_t{1} << (72 - 8 * needed);
}

} // namespace

void CMatchFinder::Insert(uint32_t r)
{
    const uint8_t* key = &m_Ring[r];

    // A tree never holds two strings equal in all 60 bytes, and a search that meets one ends
    // there, whatever path led to it: so when the string at the last full match's distance is
    // in the tree and equals the key, the search would end at it with that length and distance.
    if (m_LastFullDistance != 0)
    {
        const uint32_t p = (r - m_LastFullDistance) % kWindowSize;
        if (m_Parent[p] != kNoNode && std::memcmp(key, &m_Ring[p], kLongestMatch) == 0)
        {
            m_MatchLength = kLongestMatch;
            m_MatchDistance = m_LastFullDistance;
            Replace(p, r);
            return;
        }
    }

    uint64_t keyWords[kWords];
    for (uint32_t w = 0; w < kWords; ++w)
    {
        keyWords[w] = LoadBigEndian(key + kWordAt[w]);
    }
    const uint64_t firstKeyWord = keyWords[0];
    uint32_t p = kRootBase + key[0];
    bool larger = true; // the key is larger than (or equal to) the last string it met
    m_Left[r] = kNoNode;
    m_Right[r] = kNoNode;
    uint32_t length = 0;
    uint32_t distance = 0;
    uint64_t winningBelow = WinningDifferenceBelow(length);

    for (;;)
    {
        // Roots have only right children; the first step from a root always goes right.
        uint16_t* child = larger ? &m_Right[p] : &m_Left[p];
        if (*child == kNoNode)
        {
            *child = static_cast<uint16_t>(r);
            m_Parent[r] = static_cast<uint16_t>(p);
            m_MatchLength = length;
            m_MatchDistance = distance;
            return;
        }
        p = *child;

        // The number of equal leading bytes, the first byte included, and which string is
        // larger: both from the first unequal pair of words. Most strings on the path differ
        // within the first word and cannot win, so that case leaves early.
        const uint8_t* other = &m_Ring[p];
        const uint64_t firstWord = LoadBigEndian(other + kWordAt[0]);
        uint32_t i = kLongestMatch;
        if (firstWord != firstKeyWord)
        {
            larger = firstKeyWord > firstWord;
            const uint64_t difference = firstWord ^ firstKeyWord;
            if (difference >= winningBelow)
            {
                continue;
            }
            i = kWordAt[0] + static_cast<uint32_t>(std::countl_zero(difference)) / 8;
        }
        else
        {
            for (uint32_t w = 1; w < kWords; ++w)
            {
                const uint64_t word = LoadBigEndian(other + kWordAt[w]);
                if (word != keyWords[w])
                {
                    larger = keyWords[w] > word;
                    i = kWordAt[w] +
                        static_cast<uint32_t>(std::countl_zero(word ^ keyWords[w])) / 8;
                    break;
                }
            }
        }

        // The longest match met wins; of equally long ones, the nearest.
        const uint32_t d = (r - p) % kWindowSize;
        const bool better = i > 2 && (i > length || (i == length && d < distance));
        if (better)
        {
            length = i;
            distance = d;
            winningBelow = WinningDifferenceBelow(length);
        }
        if (i >= kLongestMatch)
        {
            break;
        }
    }
    m_MatchLength = length;
    m_MatchDistance = distance;
    m_LastFullDistance = distance;
    Replace(p, r);
}

void CMatchFinder::Replace(uint32_t p, uint32_t r)
{
    const auto node = static_cast<uint16_t>(r);
    m_Parent[r] = m_Parent[p];
    m_Left[r] = m_Left[p];
    m_Right[r] = m_Right[p];
    m_Parent[m_Left[p]] = node;
    m_Parent[m_Right[p]] = node;
    if (m_Right[m_Parent[p]] == p)
    {
        m_Right[m_Parent[p]] = node;
    }
    else
    {
        m_Left[m_Parent[p]] = node;
    }
    m_Parent[p] = kNoNode;
}

void CMatchFinder::Remove(uint32_t p)
{
    if (m_Parent[p] == kNoNode)
    {
        return;
    }

    uint16_t q;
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
