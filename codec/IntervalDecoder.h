// The expanding side of the 17-bit interval coder, with its bit reader over the coded stream.
//
// Renormalising takes one step: the bits that low and high - 1 share at the top are settled,
// and below them the run of positions where low has a 1 and high - 1 a 0 are pending
// (underflow) bits; both counts come from leading-zero counts. value - low moves like the
// interval, so value follows from the new low, the old distance and the bits read.
// Bits are read in bulk into a 64-bit buffer; past the end of the source they are 0.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

class CIntervalDecoder
{
public:
    static constexpr uint32_t kBits = 17;

    // Starts on a stream: the interval is the full range and value its first 17 bits.
    void Start(const uint8_t* source, uint32_t size)
    {
        m_Source = source;
        m_Size = size;
        m_Pos = 0;
        m_Buffer = 0;
        m_Count = 0;
        m_Low = 0;
        m_High = 1U << kBits;
        m_Value = Take(kBits);
    }

    // The target of the next symbol on a scale of total. A damaged stream may put value
    // outside the interval: the arithmetic then wraps as unsigned 32-bit, as it always has.
    uint32_t Target(uint32_t total) const
    {
        return ((m_Value - m_Low + 1) * total - 1) / (m_High - m_Low);
    }

    // Narrows the interval to [cumLow, cumHigh) of the total that divide divides by, and
    // renormalises.
    template <class Divide> void Narrow(uint32_t cumHigh, uint32_t cumLow, Divide divide)
    {
        const uint32_t width = m_High - m_Low;
        m_High = m_Low + divide(width * cumHigh);
        m_Low = m_Low + divide(width * cumLow);
        Renormalise();
    }

private:
    static constexpr uint32_t kMask = (1U << kBits) - 1;
    static constexpr uint32_t kHalfMask = kMask >> 1;
    static constexpr uint32_t kHalf = 1U << (kBits - 1);

    void Renormalise()
    {
        const uint32_t distance = m_Value - m_Low;
        uint32_t low = m_Low;
        uint32_t top = m_High - 1;
        const auto settled = static_cast<uint32_t>(std::countl_zero(low ^ top)) - (32 - kBits);
        low = (low << settled) & kMask;
        top = ((top << settled) | ((1U << settled) - 1)) & kMask;
        const uint32_t straddle = (low & ~top & kHalfMask) << (32 - kBits + 1);
        const auto pending = static_cast<uint32_t>(std::countl_zero(~straddle));
        low = (low << pending) & kHalfMask;
        top = (((top << pending) | ((1U << pending) - 1)) & kHalfMask) | kHalf;
        const uint32_t shift = settled + pending;
        m_Low = low;
        m_High = top + 1;
        m_Value = low + (distance << shift) + Take(shift);
    }

    // The next n bits (n at most 17) of the stream, most significant first.
    uint32_t Take(uint32_t n)
    {
        if (n == 0)
        {
            return 0;
        }
        if (m_Count < n)
        {
            Refill();
        }
        const auto bits = static_cast<uint32_t>(m_Buffer >> (64 - n));
        m_Buffer <<= n;
        m_Count -= n;
        return bits;
    }

    // Fills the buffer to at least 56 bits; never reads at or past the end of the source.
    void Refill()
    {
        if (m_Size - m_Pos >= 8)
        {
            uint64_t word;
            std::memcpy(&word, m_Source + m_Pos, 8);
            if constexpr (std::endian::native == std::endian::little)
            {
                word = __builtin_bswap64(word);
            }
            const uint32_t bytes = (63 - m_Count) >> 3;
            const uint32_t count = m_Count + 8 * bytes;
            m_Buffer = (m_Buffer | (word >> m_Count)) & (~uint64_t{0} << (64 - count));
            m_Pos += bytes;
            m_Count = count;
            return;
        }
        while (m_Count <= 56)
        {
            uint64_t byte = 0;
            if (m_Pos < m_Size)
            {
                byte = m_Source[m_Pos];
                ++m_Pos;
            }
            m_Buffer |= byte << (56 - m_Count);
            m_Count += 8;
        }
    }

    uint32_t m_Low;
    uint32_t m_High;
    uint32_t m_Value;
    const uint8_t* m_Source;
    uint32_t m_Size;
    uint32_t m_Pos;    // next source byte to load
    uint64_t m_Buffer; // bits loaded and not yet taken, left-aligned
    uint32_t m_Count;  // how many of them
};
