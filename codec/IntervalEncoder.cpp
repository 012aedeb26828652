#include "IntervalEncoder.h"

uint32_t CIntervalEncoder::Finish()
{
    // One more owed bit, then the bit that picks the quarter low lies in.
    ++m_Pending;
    const uint32_t bit = m_Low < (1U << (kBits - 2)) ? 0U : 1U;
    Put(bit, 1);
    PutRepeated(bit ^ 1, m_Pending);
    m_Pending = 0;
    for (; m_Count >= 8; m_Count -= 8)
    {
        StoreByte(static_cast<uint8_t>(m_Buffer >> (m_Count - 8)));
    }
    if (m_Count != 0) // a started byte is completed with zeros
    {
        StoreByte(static_cast<uint8_t>(m_Buffer << (8 - m_Count)));
        m_Count = 0;
    }
    return m_Overflow ? 0 : m_Stored;
}
