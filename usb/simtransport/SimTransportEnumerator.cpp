// Discovery and opening of the units on the simulator transport.
#include "ByteOrder.h"
#include "LinkErrors.h"
#include "SeqPacketSocket.h"
#include "SimFolder.h"
#include "SimProbe.h"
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

// Why a served unit took no connection: its simulator has as many as it keeps.
std::string TurnedAwayReason(const std::string& socketPath)
{
    return "the simulated unit at '" + socketPath +
           "' is busy: it takes no more connections now (too many programs are connected to "
           "it); try again";
}

// Granted also stands for a claim that could not be sent or whose answer could not be received.
// Gone means only that the connection closed, which happens both when a unit ends and when it
// drops a connection to make room; OpenPathBy tells the two apart.
enum class ClaimAnswer
{
    Granted,
    Busy,
    Gone,
};

// Asks for the unit alone (SimWire.h). A unit that says nothing by deadline counts as granted:
// like a real unit that does not answer, the first exchange finds that out.
ClaimAnswer Claim(int fd, seqpacket::Clock::time_point deadline)
{
    // The claim is a bare tag with no payload, hence the null pointer and zero size. Only a closed
    // connection ends the opening here; a send that times out or fails skips the loop below and
    // falls through to Granted.
    const auto sent =
        seqpacket::Send(fd, static_cast<uint8_t>(simwire::Tag::Claim), nullptr, 0, deadline);
    if (sent == seqpacket::Outcome::Closed)
    {
        return ClaimAnswer::Gone;
    }
    while (sent == seqpacket::Outcome::Done)
    {
        // The answers awaited, 'O' and 'B', carry no payload, so no buffer is needed. A message
        // with another tag is passed over and the loop waits again; because deadline is a fixed
        // point in time, such messages cannot lengthen the wait.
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

// Keeps nothing between calls but its options. List turns socket files into "sim:" paths, and
// OpenPathBy turns such a path back into a connected, claimed channel. The folder option steers
// List alone: opening takes the folder from the path itself and checks it again, so a path need
// not come from an earlier List.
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
        // lstat does not follow links, so a dangling link in the folder's place is not taken for a
        // missing folder but goes on to the check below, as does any error other than ENOENT.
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
        // The error_code forms do not throw. A failure also ends the iteration, so error has to be
        // looked at after the loop to tell a folder read to its end from one that broke off
        // midway.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
        {
            // Links, other users' sockets and names that cannot be shown as they are: never
            // asked (opening one says why).
            std::string refused;
            // The text in refused is dropped on purpose: one unsuitable entry must not fail the
            // listing or leave words in reason when List returns kLinkOk.
            if (CheckUnitSocket(it->path(), ::getuid(), refused))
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
        // Directory order is unspecified; sorting makes the result repeatable. The order is by
        // character, so "unit10" comes before "unit2".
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
            // Each pass keeps the name order within its group. If unit0 is silent while unit1 and
            // unit2 answer, the list is unit1, unit2, unit0. A probe with any other result matches
            // neither pass and is left out.
            for (const Probe& probe : probes)
            {
                if (probe.found == wanted)
                {
                    devices.push_back({kSimPathPrefix + probe.path, probe.description,
                                       wanted == Probe::Found::Unit, probe.serial});
                }
            }
        }
        return kLinkOk;
    }

    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override
    {
        // With until at its maximum, WaitEnd always yields now plus transferWait, so only that
        // wait bounds the opening.
        return OpenPathBy(path, seqpacket::Clock::time_point::max(), error, reason);
    }

    std::unique_ptr<IDeviceChannel> OpenPathBy(const std::string& path,
                                               seqpacket::Clock::time_point until, uint32_t& error,
                                               std::string& reason) override
    {
        reason.clear();
        const std::string prefix = kSimPathPrefix;
        // compare clamps to the length of path, so a path shorter than the prefix, such as "si",
        // is simply unequal and does not throw.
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
        // A failed check that gives no text does not stop the opening: the connect below then
        // fails or succeeds by itself, and its error number picks the more exact reason.
        if (std::string refused;
            !CheckUnitSocket(socketPath, ::getuid(), refused) && !refused.empty())
        {
            error = kLinkAccessDenied;
            reason = refused;
            return nullptr;
        }
        int connectError = 0;
        // The connect and the claim each get a fresh transferWait, both capped by until. With a
        // transferWait of 1000 ms and until 1500 ms away, a connect that takes 900 ms leaves the
        // claim 600 ms.
        CUniqueFd socket = ConnectBy(socketPath, WaitEnd(until), connectError);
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
                // Its queue of connections stayed full: the simulator takes none (it is
                // stopped or hung), or too many programs are connecting at once.
                error = kLinkNotAnswering;
                reason = "the simulated unit at '" + socketPath +
                         "' took no connection in time (its simulator does not answer, or too "
                         "many programs are connecting to it); try again";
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
        // Every return of nullptr from here on closes the connection through the destructor of
        // socket, which also gives up any claim on the unit.
        switch (Claim(socket.Get(), WaitEnd(until)))
        {
        case ClaimAnswer::Busy:
            error = kLinkBusy;
            reason = UnitBusyReason(path);
            return nullptr;
        case ClaimAnswer::Gone:
        {
            // A unit that goes removes its socket first; one still there turned us away.
            std::error_code ignored;
            // The error_code form does not throw; if the path cannot be examined, exists gives
            // false and the unit is reported as gone.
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
        // The channel owns the descriptor from here on, and socket is left empty.
        auto channel =
            std::make_unique<CSimSocketChannel>(std::move(socket), m_options.transferWait);
        // The limit outlives the opening: it goes on capping the channel's own waits until
        // EndWaitsBy sets another.
        channel->EndWaitsBy(until);
        return channel;
    }

private:
    // When a wait of the opening that begins now ends.
    seqpacket::Clock::time_point WaitEnd(seqpacket::Clock::time_point until) const
    {
        // Call this right before each wait, since a stored result would go on counting from the
        // earlier moment. An until already past is returned as it is, giving a deadline that has
        // expired.
        return std::min(seqpacket::Clock::now() + m_options.transferWait, until);
    }

    // Held by value, so the caller's options need not outlive the enumerator.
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
