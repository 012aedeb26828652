// The host end of one simulated unit's socket: the three channel operations over the wire format
// of SimWire.h, each wait bounded.
#pragma once

#include "DeviceChannel.h"
#include "SeqPacketSocket.h"
#include "UniqueFd.h"

#include <chrono>
#include <cstdint>

class CSimSocketChannel final : public IDeviceChannel
{
public:
    // Takes over a connected socket. wait bounds every Write and Read.
    CSimSocketChannel(CUniqueFd socket, std::chrono::milliseconds wait);

    // Sends the packet and waits for the unit to say how much it took. 0 when the unit refused
    // it, did not say within the wait, has gone, is held by another connection, or size is
    // above simwire::kMaxPacketSize.
    uint32_t Write(const uint8_t* data, uint32_t size) override;

    // Waits for the reply. 0 when none came within the wait, the unit has gone, or the reply is
    // longer than capacity (it is then discarded, as an overflowing transfer would be).
    uint32_t Read(uint8_t* buffer, uint32_t capacity) override;

    // Drops any late message still queued and sends the reset request.
    void Reset() override;
    uint32_t LastError() const override { return m_gone ? kLinkUnitGone : m_lastError; }
    void EndWaitsBy(ChannelClock::time_point until) override { m_until = until; }

    // True once the unit has closed the connection; every operation then returns at once.
    bool HasGone() const { return m_gone; }

private:
    void DropLateMessages();
    // When a wait that begins now ends: after m_wait, or at m_until if that comes first.
    seqpacket::Clock::time_point WaitEnd() const;
    // m_until has passed: nothing more is sent or waited for.
    bool OutOfTime();

    CUniqueFd m_socket;
    std::chrono::milliseconds m_wait;
    seqpacket::Clock::time_point m_until = seqpacket::Clock::time_point::max();
    bool m_gone = false;
    uint32_t m_lastError = kLinkRefused;
    // A message of an earlier exchange may still come or wait unread: from the start (the claim
    // may have been answered after its wait) and after any wait that ended without what it
    // waited for. Only then is there anything to drop before the next request.
    bool m_mayHoldLate = true;
};
