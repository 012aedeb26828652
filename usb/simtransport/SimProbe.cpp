#include "SimProbe.h"

#include "ByteOrder.h"
#include "SeqPacketSocket.h"
#include "SimWire.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace
{

bool SameClass(const uint8_t* bytes, const InterfaceGuid& guid)
{
    return LoadLe32(bytes) == guid.data1 && LoadLe16(bytes + 4) == guid.data2 &&
           LoadLe16(bytes + 6) == guid.data3 && std::memcmp(bytes + 8, guid.data4, 8) == 0;
}

// Takes the messages waiting on probe's socket until its answer is among them.
void TakeAnswer(Probe& probe, const InterfaceGuid& guid)
{
    uint8_t answer[simwire::kClassSize + simwire::kMaxDescription];
    for (;;)
    {
        const auto received = seqpacket::Receive(probe.socket.Get(), answer, sizeof answer, {});
        if (received.outcome == seqpacket::Outcome::TimedOut)
        {
            return; // nothing more yet
        }
        if (received.outcome == seqpacket::Outcome::Closed ||
            received.outcome == seqpacket::Outcome::Failed)
        {
            probe.answered = true;
            return;
        }
        if (received.outcome != seqpacket::Outcome::Done ||
            received.tag != static_cast<uint8_t>(simwire::Tag::Present) ||
            received.size < simwire::kClassSize)
        {
            continue; // not an answer to the probe
        }
        probe.answered = true;
        probe.present = SameClass(answer, guid);
        for (uint32_t i = simwire::kClassSize; i < received.size; ++i)
        {
            const char c = static_cast<char>(answer[i]);
            probe.description += (c >= ' ' && c != '\x7f') ? c : '?';
        }
        if (probe.description.empty())
        {
            probe.description = "simulated display unit";
        }
        return;
    }
}

} // namespace

void ProbeAll(std::vector<Probe>& probes, const InterfaceGuid& guid, std::chrono::milliseconds wait)
{
    const auto deadline = seqpacket::Clock::now() + wait;
    const auto tag = static_cast<uint8_t>(simwire::Tag::Probe);
    for (Probe& probe : probes)
    {
        int error = 0;
        probe.socket = seqpacket::Connect(probe.path, error);
        probe.connectError = error;
        probe.answered =
            !probe.socket.IsValid() ||
            seqpacket::Send(probe.socket.Get(), tag, nullptr, 0, {}) != seqpacket::Outcome::Done;
    }
    for (;;)
    {
        std::vector<pollfd> entries;
        std::vector<Probe*> waiting;
        for (Probe& probe : probes)
        {
            if (!probe.answered)
            {
                entries.push_back({probe.socket.Get(), POLLIN, 0});
                waiting.push_back(&probe);
            }
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - seqpacket::Clock::now());
        if (entries.empty() || left.count() <= 0)
        {
            return;
        }
        const int ready = ::poll(entries.data(), entries.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
        {
            return;
        }
        for (size_t i = 0; ready > 0 && i < entries.size(); ++i)
        {
            if (entries[i].revents != 0)
            {
                TakeAnswer(*waiting[i], guid);
            }
        }
    }
}
