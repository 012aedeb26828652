// One open display unit, as the packet layer sees it: exactly three blocking operations.
// Backends (libusb, the simulator transport, the in-process simulated unit) implement this; the
// object owns whatever it holds (USB handle, socket) and releases it in its destructor.
#pragma once

#include "LinkErrors.h"

#include <chrono>
#include <cstdint>

// The longest one write or one read waits for the unit, on every backend.
inline constexpr std::chrono::milliseconds kChannelTransferWait{3000};

using ChannelClock = std::chrono::steady_clock;

class IDeviceChannel
{
public:
    virtual ~IDeviceChannel() = default;

    // Writes one request packet in one transfer. Returns the number of bytes the unit took;
    // 0 means nothing was sent (error, time-out, unit gone).
    virtual uint32_t Write(const uint8_t* data, uint32_t size) = 0;

    // Reads one whole reply packet into buffer (capacity bytes). Returns the number of bytes
    // delivered; 0 means none arrived (error, time-out, unit gone).
    virtual uint32_t Read(uint8_t* buffer, uint32_t capacity) = 0;

    // The reset control request (code 1): the unit drops any partial packet. Nothing is
    // reported back.
    virtual void Reset() = 0;

    // Why the last Write or Read moved nothing: kLinkNotAnswering (its wait ended), kLinkUnitGone
    // (the unit has gone) or kLinkRefused (anything else). A channel that cannot tell says
    // kLinkRefused.
    virtual uint32_t LastError() const { return kLinkRefused; }

    // From now on no wait of this channel goes past until: a wait that would is cut short
    // there, and one that would begin later moves nothing, both as a time-out does
    // (kLinkNotAnswering). A channel that never waits ignores it.
    virtual void EndWaitsBy(ChannelClock::time_point until) { static_cast<void>(until); }
};
