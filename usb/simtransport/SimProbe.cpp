#include "SimProbe.h"

#include "ByteOrder.h"
#include "PrintableText.h"
#include "SeqPacketSocket.h"
#include "SimWire.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace
{

// Descriptions of sockets that are served but did not say what they are.
constexpr char kNoAnswerDescription[] = "simulated display unit (no answer to discovery)";
constexpr char kTurnedAwayDescription[] = "simulated display unit (takes no more connections now)";

// A socket that took no question or gave no answer: nobody serves it (its file has gone, or
// nobody listens there), or it is served and turned the connection away.
void Unasked(Probe& probe, bool served)
{
    probe.found = served ? Probe::Found::Silent : Probe::Found::Nobody;
    probe.description = served ? kTurnedAwayDescription : "";
}

bool SameClass(const uint8_t* bytes, const InterfaceGuid& guid)
{
    return LoadLe32(bytes) == guid.data1 && LoadLe16(bytes + 4) == guid.data2 &&
           LoadLe16(bytes + 6) == guid.data3 && std::memcmp(bytes + 8, guid.data4, 8) == 0;
}

// Takes the messages waiting on probe's socket until its answer is among them.
void TakeAnswer(Probe& probe, const InterfaceGuid& guid)
{
    uint8_t answer[simwire::kClassSize + simwire::kMaxDescription + 1 + simwire::kMaxSerial];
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
            // Ended without an answer: the unit went (its file goes first) or the server
            // turned the connection away.
            std::error_code ignored;
            Unasked(probe, std::filesystem::exists(probe.path, ignored));
            return;
        }
        if (received.outcome != seqpacket::Outcome::Done ||
            received.tag != static_cast<uint8_t>(simwire::Tag::Present) ||
            received.size < simwire::kClassSize)
        {
            continue; // not an answer to the probe
        }
        probe.found = SameClass(answer, guid) ? Probe::Found::Unit : Probe::Found::OtherClass;
        uint32_t i = simwire::kClassSize;
        while (i < received.size && answer[i] != 0)
        {
            ++i;
        }
        // What the unit says of itself is shown and logged: no byte of it may act on a
        // terminal.
        probe.description = PrintableText(std::string_view(
            reinterpret_cast<const char*>(answer) + simwire::kClassSize, i - simwire::kClassSize));
        if (i < received.size)
        {
            // Behind the zero byte: the serial number, passed on as the unit gives it.
            probe.serial.assign(reinterpret_cast<const char*>(answer) + i + 1,
                                received.size - i - 1);
        }
        if (probe.description.empty())
        {
            probe.description = "simulated display unit";
        }
        return;
    }
}

} // namespace

CUniqueFd ConnectBy(const std::string& path, seqpacket::Clock::time_point deadline, int& error)
{
    for (;;)
    {
        CUniqueFd socket = seqpacket::Connect(path, error);
        if (socket.IsValid() || error != EAGAIN || seqpacket::Clock::now() >= deadline)
        {
            return socket;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ProbeAll(std::vector<Probe>& probes, const InterfaceGuid& guid, std::chrono::milliseconds wait)
{
    const auto deadline = seqpacket::Clock::now() + wait;
    const auto tag = static_cast<uint8_t>(simwire::Tag::Probe);
    const uint8_t form = simwire::kProbeWithSerial;
    for (Probe& probe : probes)
    {
        int error = 0;
        probe.socket = ConnectBy(probe.path, deadline, error);
        probe.connectError = error;
        if (!probe.socket.IsValid())
        {
            Unasked(probe, error != ENOENT && error != ECONNREFUSED);
        }
        else if (seqpacket::Send(probe.socket.Get(), tag, &form, 1, {}) != seqpacket::Outcome::Done)
        {
            Unasked(probe, true);
        }
    }
    for (;;)
    {
        std::vector<pollfd> entries;
        std::vector<Probe*> waiting;
        for (Probe& probe : probes)
        {
            if (probe.found == Probe::Found::Waiting)
            {
                entries.push_back({probe.socket.Get(), POLLIN, 0});
                waiting.push_back(&probe);
            }
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - seqpacket::Clock::now());
        if (entries.empty())
        {
            return;
        }
        const int ready = left.count() <= 0 ? 0
                                            : ::poll(entries.data(), entries.size(),
                                                     static_cast<int>(left.count()));
        if (ready == 0 || (ready < 0 && errno != EINTR))
        {
            for (Probe* probe : waiting)
            {
                probe->found = Probe::Found::Silent;
                probe->description = kNoAnswerDescription;
            }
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
