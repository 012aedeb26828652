// The object's life and the expanding direction of the LZ ring-buffer codec. The window is the
// output itself: a match copies from the bytes already stored at dest, and only within the first
// 4096 bytes from the window's start content.
#include "ArithmeticCompression.h"
#include "OffsetModel.h"

#include <cstring>

CArithmeticCompression::CArithmeticCompression() = default;

CArithmeticCompression::~CArithmeticCompression() = default;

inline uint32_t CArithmeticCompression::DecodeToken()
{
    const uint32_t total = m_Tokens.Total();
    CTokenModel::Interval interval{};
    const uint32_t rank = m_Tokens.Find(m_Decoder.Target(total), interval);
    m_Decoder.Narrow(interval.high, interval.low,
                     [this](uint32_t n) { return m_Tokens.DivideByTotal(n); });
    const uint32_t code = m_Tokens.CodeAt(rank);
    m_Tokens.Update(rank);
    return code;
}

inline uint32_t CArithmeticCompression::DecodeOffset()
{
    using offset_model::kTable;
    using offset_model::kTotal;
    const uint32_t code = offset_model::Find(m_Decoder.Target(kTotal));
    m_Decoder.Narrow(kTable.cum[code], kTable.cum[code + 1], offset_model::DivideByTotal);
    return code;
}

namespace
{

// The window byte that a match reads `back` bytes before the first byte produced (back 1-4096),
// before anything has been stored there: spaces below the first write position, zeros from it.
uint8_t StartContent(uint32_t back)
{
    return back <= CArithmeticCompression::kWindowSize - CArithmeticCompression::kLongestMatch ? ' '
                                                                                               : 0;
}

// Copies the n bytes that start distance bytes before out (distance 1-4096), storing up to 7
// bytes past them. Each group of 8 reads only bytes stored before it. A distance below 8 repeats
// a pattern: after the first 8 bytes the copy steps by the largest multiple of the distance that
// is at most 8, reading the pattern back from what it has just stored.
void CopyMatch(uint8_t* out, const uint8_t* from, uint32_t distance, uint32_t n)
{
    uint32_t step = 8;
    if (distance < 8)
    {
        for (uint32_t k = 0; k < 8; ++k)
        {
            out[k] = from[k];
        }
        step = 8 / distance * distance;
        from = out + 8 - step;
        out += 8;
        if (n <= 8)
        {
            return;
        }
        n -= 8;
    }
    for (uint32_t k = 0; k < n; k += step)
    {
        uint64_t group;
        std::memcpy(&group, from + k, 8);
        std::memcpy(out + k, &group, 8);
    }
}

} // namespace

uint32_t CArithmeticCompression::Decompress(const uint8_t* source, uint32_t sourceSize,
                                            uint8_t* dest, uint32_t length)
{
    // The last length whose overrun room (length + 59) still fits the 32-bit count.
    constexpr uint32_t kLongestLength = UINT32_MAX - kMaxOverrun;
    if (sourceSize == 0 || length == 0 || source == nullptr || dest == nullptr ||
        length > kLongestLength)
    {
        return 0;
    }
    m_Decoder.Start(source, sourceSize);
    m_Tokens.Reset();

    uint32_t count = 0;
    while (count < length)
    {
        const uint32_t code = DecodeToken();
        if (code < 256)
        {
            dest[count++] = static_cast<uint8_t>(code);
            continue;
        }
        const uint32_t distance = DecodeOffset() + 1;
        const uint32_t n = code - 253;
        uint8_t* out = dest + count;
        if (distance > count) // reaches back before the first byte produced
        {
            for (uint32_t k = 0; k < n; ++k, ++count)
            {
                dest[count] =
                    count >= distance ? dest[count - distance] : StartContent(distance - count);
            }
            continue;
        }
        const uint8_t* from = out - distance;
        if (n + 8 <= length - count)
        {
            // Eight bytes at a time: what a group stores past the match lies below length, so
            // later tokens overwrite it.
            CopyMatch(out, from, distance, n);
        }
        else
        {
            for (uint32_t k = 0; k < n; ++k)
            {
                out[k] = from[k];
            }
        }
        count += n;
    }
    return count;
}
