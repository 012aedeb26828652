// The compressor's match finder: the 4096-byte window and 256 binary search trees over its
// positions, one per value of a string's first byte, ordered by the 60-byte string at each
// position. Insert leaves the longest match met on the search path (the nearest among equally
// long ones) in MatchLength and MatchDistance.
#pragma once

#include <cstdint>

class CMatchFinder
{
public:
    static constexpr uint32_t kWindowSize = 4096;
    static constexpr uint32_t kLongestMatch = 60;
    // Window positions below this are copied behind position 4095, so the 60-byte string at
    // any position reads on without wrapping.
    static constexpr uint32_t kCopied = kLongestMatch - 1;

    // Empties the trees; the window becomes spaces up to the first write position and zeros
    // from there on, copy area included.
    void Reset(uint32_t firstWritePos);

    // Stores byte at window position pos (and in the copy area when pos is below 59).
    void Store(uint32_t pos, uint8_t byte)
    {
        m_Ring[pos] = byte;
        if (pos < kCopied)
        {
            m_Ring[pos + kWindowSize] = byte;
        }
    }

    uint8_t At(uint32_t pos) const { return m_Ring[pos]; }

    void Insert(uint32_t r);
    void Remove(uint32_t p);
    uint32_t MatchLength() const { return m_MatchLength; }
    uint32_t MatchDistance() const { return m_MatchDistance; }

private:
    // Puts r in p's place in its tree; p, equal to r in all 60 bytes, leaves it.
    void Replace(uint32_t p, uint32_t r);

    static constexpr uint16_t kNoNode = kWindowSize;
    static constexpr uint32_t kRootBase = kWindowSize + 1; // root of first byte c: 4097 + c

    uint8_t m_Ring[kWindowSize + kCopied];
    uint32_t m_MatchDistance;
    uint32_t m_MatchLength;
    // The distance of the last insertion that met a string equal in all 60 bytes (0 for none):
    // runs of such matches tend to keep their distance, and the node there is tried first.
    uint32_t m_LastFullDistance;
    // Node links as 16-bit window positions (4096 for none; 4097 + c for the root of c), so
    // the trees stay in the first-level cache.
    uint16_t m_Left[kWindowSize + 1];
    uint16_t m_Right[kWindowSize + 257];
    uint16_t m_Parent[kWindowSize + 1];
};
