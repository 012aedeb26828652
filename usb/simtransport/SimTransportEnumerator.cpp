// Discovery and opening of the units on the simulator transport.
#include "ByteOrder.h"
#include "LinkErrors.h"
#include "SeqPacketSocket.h"
#include "SimFolder.h"
#include "SimSocketChannel.h"
#include "SimTransport.h"
#include "SimWire.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace
{

bool SameClass(const uint8_t* bytes, const InterfaceGuid& guid)
{
    return LoadLe32(bytes) == guid.data1 && LoadLe16(bytes + 4) == guid.data2 &&
           LoadLe16(bytes + 6) == guid.data3 && std::memcmp(bytes + 8, guid.data4, 8) == 0;
}

// One socket of the folder while discovery asks it what it is.
struct Probe
{
    enum class Found
    {
        Waiting,    // asked, no answer yet
        Unit,       // a unit that publishes the asked class
        OtherClass, // a unit of another class
        Nobody,     // nobody serves the socket (a stale file, a unit that has gone)
        Silent,     // served, but it did not say what it is
    };

    std::string path;
    CUniqueFd socket;
    Found found = Found::Waiting;
    std::string description;
};

// Connects to a unit's socket. A full queue of connections not yet taken (EAGAIN) is tried
// again until deadline: the simulator takes them in a moment.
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

// Asks every socket at once whether it is a unit that publishes guid, and waits for the answers
// until wait has passed: a folder of silent sockets costs one wait, not one each. A socket still
// waiting then is silent.
void ProbeAll(std::vector<Probe>& probes, const InterfaceGuid& guid, std::chrono::milliseconds wait)
{
    const auto deadline = seqpacket::Clock::now() + wait;
    const auto tag = static_cast<uint8_t>(simwire::Tag::Probe);
    for (Probe& probe : probes)
    {
        int error = 0;
        probe.socket = ConnectBy(probe.path, deadline, error);
        if (!probe.socket.IsValid())
        {
            Unasked(probe, error != ENOENT && error != ECONNREFUSED);
        }
        else if (seqpacket::Send(probe.socket.Get(), tag, nullptr, 0, {}) !=
                 seqpacket::Outcome::Done)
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

// Why a served unit took no connection: its simulator has as many as it keeps.
std::string TurnedAwayReason(const std::string& socketPath)
{
    return "the simulated unit at '" + socketPath +
           "' is busy: it takes no more connections now (too many programs are connected to "
           "it); try again";
}

enum class ClaimAnswer
{
    Granted,
    Busy,
    Gone,
};

// Asks for the unit alone (SimWire.h). A unit that says nothing within wait counts as granted:
// like a real unit that does not answer, the first exchange finds that out.
ClaimAnswer Claim(int fd, std::chrono::milliseconds wait)
{
    const auto deadline = seqpacket::Clock::now() + wait;
    const auto sent =
        seqpacket::Send(fd, static_cast<uint8_t>(simwire::Tag::Claim), nullptr, 0, deadline);
    if (sent == seqpacket::Outcome::Closed)
    {
        return ClaimAnswer::Gone;
    }
    while (sent == seqpacket::Outcome::Done)
    {
        const auto received = seqpacket::Receive(fd, nullptr, 0, deadline);
        if (received.outcome == seqpacket::Outcome::Closed)
        {
            return ClaimAnswer::Gone;
        }
        if (received.outcome == seqpacket::Outcome::TimedOut ||
            received.outcome == seqpacket::Outcome::Failed)
        {
            break;
        }
        if (received.tag == static_cast<uint8_t>(simwire::Tag::Busy))
        {
            return ClaimAnswer::Busy;
        }
        if (received.tag == static_cast<uint8_t>(simwire::Tag::Granted))
        {
            break;
        }
    }
    return ClaimAnswer::Granted;
}

class CSimTransportEnumerator final : public IDeviceEnumerator
{
public:
    explicit CSimTransportEnumerator(const SimTransportOptions& options) : m_options(options) {}

    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override
    {
        devices.clear();
        reason.clear();
        const std::filesystem::path folder =
            m_options.folder.empty() ? DefaultSimFolder() : m_options.folder;
        struct stat info
        {
        };
        if (::lstat(folder.c_str(), &info) != 0 && errno == ENOENT)
        {
            return kLinkOk; // no folder: no simulated unit has ever been served here
        }
        if (!CheckPrivateFolder(folder, ::getuid(), reason))
        {
            return kLinkAccessDenied;
        }
        std::error_code error;
        std::vector<std::string> sockets;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
        {
            std::error_code typeError;
            if (it->is_socket(typeError))
            {
                sockets.push_back(it->path().string());
            }
        }
        if (error)
        {
            reason =
                "cannot list the simulator folder '" + folder.string() + "': " + error.message();
            return kLinkGeneralFailure;
        }
        std::sort(sockets.begin(), sockets.end());
        std::vector<Probe> probes(sockets.size());
        for (size_t i = 0; i < sockets.size(); ++i)
        {
            probes[i].path = sockets[i];
        }
        ProbeAll(probes, guid, m_options.probeWait);
        // Units that answered first; then those that did not, so that people see them.
        for (const Probe::Found wanted : {Probe::Found::Unit, Probe::Found::Silent})
        {
            for (const Probe& probe : probes)
            {
                if (probe.found == wanted)
                {
                    devices.push_back({kSimPathPrefix + probe.path, probe.description,
                                       wanted == Probe::Found::Unit});
                }
            }
        }
        return kLinkOk;
    }

    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override
    {
        reason.clear();
        const std::string prefix = kSimPathPrefix;
        if (path.compare(0, prefix.size(), prefix) != 0)
        {
            error = kLinkInvalidParameter;
            reason = "'" + path + "' is not a simulated unit's path (those start with 'sim:')";
            return nullptr;
        }
        const std::string socketPath = path.substr(prefix.size());
        if (!CheckPrivateFolder(std::filesystem::path(socketPath).parent_path(), ::getuid(),
                                reason))
        {
            error = kLinkAccessDenied;
            return nullptr;
        }
        int connectError = 0;
        CUniqueFd socket =
            ConnectBy(socketPath, seqpacket::Clock::now() + m_options.transferWait, connectError);
        if (!socket.IsValid())
        {
            switch (connectError)
            {
            case ENOENT:
                error = kLinkUnitGone;
                reason = "no simulated unit at '" + socketPath + "' (it has gone)";
                break;
            case ECONNREFUSED:
                error = kLinkUnitGone;
                reason = "nobody serves '" + socketPath +
                         "' (a stale socket left by a simulator that ended)";
                break;
            case EAGAIN:
                error = kLinkBusy;
                reason = TurnedAwayReason(socketPath);
                break;
            case EACCES:
                error = kLinkAccessDenied;
                reason = "no permission to use the simulated unit at '" + socketPath + "'";
                break;
            default:
                error = kLinkGeneralFailure;
                reason = "cannot connect to the simulated unit at '" + socketPath +
                         "': " + std::strerror(connectError);
                break;
            }
            return nullptr;
        }
        switch (Claim(socket.Get(), m_options.transferWait))
        {
        case ClaimAnswer::Busy:
            error = kLinkBusy;
            reason = UnitBusyReason(path);
            return nullptr;
        case ClaimAnswer::Gone:
        {
            // A unit that goes removes its socket first; one still there turned us away.
            std::error_code ignored;
            if (std::filesystem::exists(socketPath, ignored))
            {
                error = kLinkBusy;
                reason = TurnedAwayReason(socketPath);
                return nullptr;
            }
            error = kLinkUnitGone;
            reason = "the simulated unit at '" + socketPath + "' went away while it was opened";
            return nullptr;
        }
        case ClaimAnswer::Granted:
            break;
        }
        error = kLinkOk;
        return std::make_unique<CSimSocketChannel>(std::move(socket), m_options.transferWait);
    }

private:
    SimTransportOptions m_options;
};

} // namespace

std::unique_ptr<IDeviceEnumerator> CreateSimTransportEnumerator()
{
    return CreateSimTransportEnumerator(SimTransportOptions{});
}

std::unique_ptr<IDeviceEnumerator> CreateSimTransportEnumerator(const SimTransportOptions& options)
{
    return std::make_unique<CSimTransportEnumerator>(options);
}
