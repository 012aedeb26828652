#include "PausingDevice.h"

#include "ByteOrder.h"

namespace
{

constexpr uint32_t kHeaderSize = 32;
constexpr uint16_t kMemoryCommand = 5;
constexpr uint16_t kModeRead = 1;

bool IsMemoryWrite(const uint8_t* data, uint32_t size)
{
    return size >= kHeaderSize && LoadLe16(data + 2) == kMemoryCommand &&
           LoadLe16(data + 26) != kModeRead;
}

} // namespace

uint32_t CPausingDevice::TakePacket(const uint8_t* data, uint32_t size)
{
    const bool counted = m_counting == Counting::Packets || IsMemoryWrite(data, size);
    if (counted && ++m_writes == m_pauseAt)
    {
        std::unique_lock lock(m_mutex);
        m_bPaused = true;
        m_resumed.wait(lock, [this] { return m_bResumed; });
        m_bPaused = false;
    }
    return m_unit.TakePacket(data, size);
}

bool CPausingDevice::IsPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_bPaused;
}

void CPausingDevice::Resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_bResumed = true;
    }
    m_resumed.notify_all();
}
