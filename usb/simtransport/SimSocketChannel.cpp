/*
 * Carries packets from a host to a simulated unit over one connected socket: Write sends a packet
 * and waits for the count the unit took, and Read then fetches the reply. Write and Read report
 * failure as 0, with the cause in m_lastError. m_gone, once set, makes every later call give up at
 * once, and m_mayHoldLate tells the next Write that an answer nobody waited for may still arrive.
 */
#include "SimSocketChannel.h"

#include "ByteOrder.h"
#include "SeqPacketSocket.h"
#include "SimWire.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr auto Tag(simwire::Tag tag)
{
    return static_cast<uint8_t>(tag);
}

} // namespace

CSimSocketChannel::CSimSocketChannel(CUniqueFd socket, std::chrono::milliseconds wait)
    : m_socket(std::move(socket)), m_wait(wait)
{
}

// The earlier of the two limits: with a wait of 500 ms and m_until 200 ms away, the call gets 200
// ms.
seqpacket::Clock::time_point CSimSocketChannel::WaitEnd() const
{
    return std::min(seqpacket::Clock::now() + m_wait, m_until);
}

bool CSimSocketChannel::OutOfTime()
{
    if (seqpacket::Clock::now() < m_until)
    {
        return false;
    }
    m_lastError = kLinkNotAnswering;
    return true;
}

// With no buffer, a message with a payload comes back as TooLong and an empty one as Done; both
// are thrown away. The empty deadline ends the loop as soon as nothing is waiting.
void CSimSocketChannel::DropLateMessages()
{
    m_mayHoldLate = false;
    for (;;)
    {
        const auto received = seqpacket::Receive(m_socket.Get(), nullptr, 0, {});
        if (received.outcome == seqpacket::Outcome::Closed)
        {
            m_gone = true;
        }
        if (received.outcome != seqpacket::Outcome::Done &&
            received.outcome != seqpacket::Outcome::TooLong)
        {
            return;
        }
    }
}

uint32_t CSimSocketChannel::Write(const uint8_t* data, uint32_t size)
{
    m_lastError = kLinkRefused;
    // OutOfTime comes last because it changes m_lastError: a bad argument must stay kLinkRefused.
    if (m_gone || (data == nullptr && size > 0) || size > simwire::kMaxPacketSize || OutOfTime())
    {
        return 0;
    }
    if (m_mayHoldLate)
    {
        DropLateMessages();
        if (m_gone)
        {
            return 0;
        }
    }
    // One deadline for the send and for all the receives below, so stray messages cannot stretch
    // the call.
    const auto deadline = WaitEnd();
    const auto sent =
        seqpacket::Send(m_socket.Get(), Tag(simwire::Tag::Packet), data, size, deadline);
    if (sent != seqpacket::Outcome::Done)
    {
        m_gone = sent == seqpacket::Outcome::Closed;
        if (sent == seqpacket::Outcome::TimedOut)
        {
            m_lastError = kLinkNotAnswering;
        }
        return 0;
    }
    for (bool first = true;; first = false)
    {
        uint8_t taken[4] = {};
        // The answer to the packet just sent cannot be there before a wait; after a stray
        // message it may be.
        const auto received =
            first ? seqpacket::Await(m_socket.Get(), taken, sizeof taken, deadline)
                  : seqpacket::Receive(m_socket.Get(), taken, sizeof taken, deadline);
        if (received.outcome == seqpacket::Outcome::Closed)
        {
            m_gone = true;
            return 0;
        }
        if (received.outcome == seqpacket::Outcome::TimedOut ||
            received.outcome == seqpacket::Outcome::Failed)
        {
            // The count may still come after this; the next Write must not take it for its own.
            m_mayHoldLate = true;
            if (received.outcome == seqpacket::Outcome::TimedOut)
            {
                m_lastError = kLinkNotAnswering;
            }
            return 0;
        }
        if (received.outcome == seqpacket::Outcome::Done && received.tag == Tag(simwire::Tag::Busy))
        {
            return 0; // this connection does not hold the unit
        }
        if (received.outcome == seqpacket::Outcome::Done &&
            received.tag == Tag(simwire::Tag::Taken) && received.size == sizeof taken)
        {
            const uint32_t count = LoadLe32(taken);
            // Never more than was offered: a count of 12 for 8 bytes becomes 8. A refused packet
            // gives 0, with m_lastError still kLinkRefused.
            return count < size ? count : size;
        }
        // Anything else is a stray message from an earlier exchange: skip it.
    }
}

uint32_t CSimSocketChannel::Read(uint8_t* buffer, uint32_t capacity)
{
    m_lastError = kLinkRefused;
    if (m_gone || buffer == nullptr || capacity == 0 || OutOfTime())
    {
        return 0;
    }
    // Late messages are not dropped here: the reply may already be waiting, as the unit sends it
    // together with the count.
    const auto deadline = WaitEnd();
    for (;;)
    {
        const auto received = seqpacket::Receive(m_socket.Get(), buffer, capacity, deadline);
        const bool isReply = received.tag == Tag(simwire::Tag::Reply);
        switch (received.outcome)
        {
        case seqpacket::Outcome::Done:
            if (isReply)
            {
                return received.size;
            }
            // Leaves the switch, not the loop. A skipped message has been written to buffer, so
            // its contents count only when the result is not 0.
            break;
        case seqpacket::Outcome::TooLong:
            if (isReply)
            {
                return 0;
            }
            break;
        case seqpacket::Outcome::Closed:
            m_gone = true;
            return 0;
        case seqpacket::Outcome::TimedOut:
            m_mayHoldLate = true;
            m_lastError = kLinkNotAnswering;
            return 0;
        case seqpacket::Outcome::Failed:
            m_mayHoldLate = true;
            return 0;
        }
    }
}

void CSimSocketChannel::Reset()
{
    if (m_gone || OutOfTime())
    {
        return;
    }
    // Done whatever m_mayHoldLate says, so that a reply from before the reset is not read as one
    // from after it.
    DropLateMessages();
    if (m_gone)
    {
        return;
    }
    // The unit does not answer a reset, so there is nothing to wait for.
    const auto sent =
        seqpacket::Send(m_socket.Get(), Tag(simwire::Tag::Reset), nullptr, 0, WaitEnd());
    m_gone = sent == seqpacket::Outcome::Closed;
}
