// The object's life and the expanding direction of the LZ ring-buffer codec.
#include "ReferenceArithmeticCompression.h"

#include <cstring>

namespace reference
{

CReferenceArithmeticCompression::CReferenceArithmeticCompression()
    : m_Source(nullptr), m_Dest(nullptr), m_TextCount(0), m_CodeCount(0), m_SourcePos(0),
      m_OutCount(0), m_SourceSize(0), m_DestSize(0)
{
}

CReferenceArithmeticCompression::~CReferenceArithmeticCompression() = default;

void CReferenceArithmeticCompression::ResetState(const uint8_t* source, uint8_t* dest)
{
    m_Low = 0;
    m_High = kFull;
    m_Value = 0;
    m_Pending = 0;
    m_InByte = 0;
    m_InMask = 0;
    m_OutByte = 0;
    m_OutMask = 0x80;
    m_SourcePos = 0;
    m_OutCount = 0;
    m_CodeCount = 0;
    m_Source = source;
    m_Dest = dest;
}

uint32_t CReferenceArithmeticCompression::Decompress(const uint8_t* source, uint32_t sourceSize,
                                                     uint8_t* dest, uint32_t length)
{
    ResetState(source, dest);
    // The last length whose overrun room (length + 59) still fits the 32-bit count.
    constexpr uint32_t kLongestLength = UINT32_MAX - kMaxOverrun;
    if (sourceSize == 0 || length == 0 || source == nullptr || dest == nullptr ||
        length > kLongestLength)
    {
        return 0;
    }
    m_SourceSize = sourceSize;
    m_DestSize = length;
    m_TextCount = length;

    PrimeDecoder();
    InitModels();

    std::memset(m_Ring, ' ', kFirstWritePos);
    // A stream written by Compress stores these before any match reads them; a damaged one may
    // read them first, and then it reads zeros rather than what the last call left.
    std::memset(m_Ring + kFirstWritePos, 0, kWindowSize - kFirstWritePos);

    uint32_t r = kFirstWritePos;
    uint32_t count = 0;
    while (count < m_TextCount)
    {
        const uint32_t code = DecodeToken();
        if (code < 256)
        {
            const auto byte = static_cast<uint8_t>(code);
            dest[m_OutCount++] = byte;
            m_Ring[r] = byte;
            r = (r + 1) % kWindowSize;
            ++count;
            continue;
        }
        const uint32_t start = (r - DecodeOffset() - 1) % kWindowSize;
        const uint32_t n = code - 253;
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint8_t byte = m_Ring[(start + k) % kWindowSize];
            dest[m_OutCount++] = byte;
            m_Ring[r] = byte;
            r = (r + 1) % kWindowSize;
            ++count;
        }
    }
    return count;
}

} // namespace reference
