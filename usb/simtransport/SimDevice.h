// The device side of one simulated display unit, as a server or an in-process channel drives it.
// Calls come from one thread at a time.
#pragma once

#include "DeviceEnumerator.h"

#include <cstdint>
#include <string>

class ISimDevice
{
public:
    enum class State
    {
        Answering, // takes packets and answers them (faults aside)
        Hung,      // takes nothing and answers nothing, for good
        Gone,      // unplugged: every connection to it ends
        Off,       // its power is cut: every connection ends, and PowerBack after PowerOffMs
    };

    virtual ~ISimDevice() = default;

    // A request packet arrives as one transfer. Returns the bytes the unit took; 0 means it took
    // nothing (refused, hung, gone), and the packet had no effect.
    virtual uint32_t TakePacket(const uint8_t* data, uint32_t size) = 0;

    // Hands out the reply to the packet taken last: copies it into buffer and returns its size.
    // 0 when there is none or it does not fit capacity. Either way the reply is then used up.
    virtual uint32_t TakeReply(uint8_t* buffer, uint32_t capacity) = 0;

    // The reset control request: drops any partial state (a reply nobody has read).
    virtual void Reset() = 0;

    virtual State CurrentState() const = 0;

    // How long the power stays off once the state is Off; then the server calls PowerBack,
    // after which the unit answers again.
    virtual uint32_t PowerOffMs() const { return 0; }
    virtual void PowerBack() {}

    // The device-interface class the unit publishes.
    virtual InterfaceGuid InterfaceClass() const = 0;

    // One line for people, e.g. "simulated display unit unit0 (type 2, version 7.11)".
    virtual std::string Description() const = 0;

    // The unit's serial number; empty when it has none.
    virtual std::string SerialNumber() const { return {}; }
};
