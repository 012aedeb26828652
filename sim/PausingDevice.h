// A simulated unit that stops before a chosen memory write until it is told to go on, so that a
// test or a picture can catch an update in the middle. Packets come from one thread; Resume and
// the waits from another.
#pragma once

#include "SimDevice.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CPausingDevice final : public ISimDevice
{
public:
    // What pauseAt counts.
    enum class Counting
    {
        MemoryWrites, // the memory writes (the pre-write counts)
        Packets,      // every packet (1 is Identify)
    };

    // Stops before the memory write (or packet) numbered pauseAt, counted from 1.
    CPausingDevice(ISimDevice& unit, uint32_t pauseAt, Counting counting = Counting::MemoryWrites)
        : m_unit(unit), m_pauseAt(pauseAt), m_counting(counting)
    {
    }

    uint32_t TakePacket(const uint8_t* data, uint32_t size) override;
    uint32_t TakeReply(uint8_t* buffer, uint32_t capacity) override
    {
        return m_unit.TakeReply(buffer, capacity);
    }
    void Reset() override { m_unit.Reset(); }
    State CurrentState() const override { return m_unit.CurrentState(); }
    InterfaceGuid InterfaceClass() const override { return m_unit.InterfaceClass(); }
    std::string Description() const override { return m_unit.Description(); }
    std::string SerialNumber() const override { return m_unit.SerialNumber(); }

    // True while a write is held back.
    bool IsPaused() const;

    // Lets the held write, and every later one, through.
    void Resume();

private:
    ISimDevice& m_unit;
    const uint32_t m_pauseAt;
    const Counting m_counting;
    uint32_t m_writes = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_bPaused = false;
    bool m_bResumed = false;
};
