// The compressing side of the 17-bit interval coder, with its bit writer into the destination.
//
// Renormalising takes one step, as when expanding: the bits that low and high - 1 share at the
// top are written (the first of them followed by the complement bits still owed), and the run
// of underflow positions below them adds to the bits owed. Bits gather in a 64-bit buffer and
// are stored four bytes at a time; nothing is ever stored at or past the capacity.
#pragma once

#include <bit>
#include <cstdint>

class CIntervalEncoder
{
public:
    static constexpr uint32_t kBits = 17;

    void Start(uint8_t* dest, uint32_t capacity)
    {
        m_Dest = dest;
        m_Capacity = capacity;
        m_Stored = 0;
        m_Overflow = false;
        m_Buffer = 0;
        m_Count = 0;
        m_Low = 0;
        m_High = 1U << kBits;
        m_Pending = 0;
    }

    // Narrows the interval to [cumLow, cumHigh) of the total that divide divides by, and
    // renormalises.
    template <class Divide> void Narrow(uint32_t cumHigh, uint32_t cumLow, Divide divide)
    {
        const uint32_t width = m_High - m_Low;
        m_High = m_Low + divide(width * cumHigh);
        m_Low = m_Low + divide(width * cumLow);

        uint32_t low = m_Low;
        uint32_t top = m_High - 1;
        const auto settled = static_cast<uint32_t>(std::countl_zero(low ^ top)) - (32 - kBits);
        if (settled != 0)
        {
            const uint32_t first = low >> (kBits - 1);
            Put(first, 1);
            PutRepeated(first ^ 1, m_Pending);
            m_Pending = 0;
            Put((low >> (kBits - settled)) & ((1U << (settled - 1)) - 1), settled - 1);
            low = (low << settled) & kMask;
            top = ((top << settled) | ((1U << settled) - 1)) & kMask;
        }
        const uint32_t straddle = (low & ~top & kHalfMask) << (32 - kBits + 1);
        const auto pending = static_cast<uint32_t>(std::countl_zero(~straddle));
        m_Pending += pending;
        m_Low = (low << pending) & kHalfMask;
        m_High = ((((top << pending) | ((1U << pending) - 1)) & kHalfMask) | kHalf) + 1;
    }

    // True once the stream has outgrown the capacity.
    bool Overflowed() const { return m_Overflow; }

    // Writes the closing bits and the last, zero-padded byte. Returns the length of the coded
    // stream, or 0 when it did not fit.
    uint32_t Finish();

private:
    static constexpr uint32_t kMask = (1U << kBits) - 1;
    static constexpr uint32_t kHalfMask = kMask >> 1;
    static constexpr uint32_t kHalf = 1U << (kBits - 1);

    // Appends the low n bits of bits (n at most 32).
    void Put(uint32_t bits, uint32_t n)
    {
        m_Buffer = (m_Buffer << n) | bits;
        m_Count += n;
        if (m_Count >= 32)
        {
            m_Count -= 32;
            Store(static_cast<uint32_t>(m_Buffer >> m_Count));
        }
    }

    void PutRepeated(uint32_t bit, uint32_t n)
    {
        for (; n > 32; n -= 32)
        {
            Put(bit != 0 ? 0xFFFFFFFFU : 0U, 32);
        }
        Put(bit != 0 ? static_cast<uint32_t>((uint64_t{1} << n) - 1) : 0U, n);
    }

    // Stores four bytes, most significant first.
    void Store(uint32_t word)
    {
        if (m_Capacity - m_Stored >= 4)
        {
            m_Dest[m_Stored] = static_cast<uint8_t>(word >> 24);
            m_Dest[m_Stored + 1] = static_cast<uint8_t>(word >> 16);
            m_Dest[m_Stored + 2] = static_cast<uint8_t>(word >> 8);
            m_Dest[m_Stored + 3] = static_cast<uint8_t>(word);
            m_Stored += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            StoreByte(static_cast<uint8_t>(word >> shift));
        }
    }

    void StoreByte(uint8_t byte)
    {
        if (m_Stored < m_Capacity)
        {
            m_Dest[m_Stored] = byte;
            ++m_Stored;
        }
        else
        {
            m_Overflow = true;
        }
    }

    uint32_t m_Low;
    uint32_t m_High;
    uint32_t m_Pending; // complement bits owed after the next settled bit
    uint8_t* m_Dest;
    uint32_t m_Capacity;
    uint32_t m_Stored; // bytes stored so far
    bool m_Overflow;
    uint64_t m_Buffer; // bits not yet stored: the low m_Count bits
    uint32_t m_Count;
};
