#include "SimServer.h"

#include "ByteOrder.h"
#include "SeqPacketSocket.h"
#include "SimWire.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

// The connections one unit keeps; a new one beyond them closes the oldest that holds nothing.
constexpr size_t kMaxConnections = 16;

constexpr auto Tag(simwire::Tag tag)
{
    return static_cast<uint8_t>(tag);
}

} // namespace

CSimServer::CSimServer(LogSink log)
    : m_log(std::move(log)), m_request(simwire::kMaxPacketSize), m_reply(simwire::kMaxPacketSize)
{
}

CSimServer::~CSimServer()
{
    for (auto& unit : m_units)
    {
        RemoveSocketFile(*unit);
    }
}

void CSimServer::Log(const std::string& line) const
{
    if (m_log)
    {
        m_log(line);
    }
}

bool CSimServer::AddUnit(const std::filesystem::path& socketPath, ISimDevice& device,
                         std::string& reason)
{
    const std::string path = socketPath.string();
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) == 0)
    {
        if (!S_ISSOCK(info.st_mode))
        {
            reason = "'" + path + "' exists and is not a socket; leaving it alone";
            return false;
        }
        int error = 0;
        if (seqpacket::Connect(path, error).IsValid() || error != ECONNREFUSED)
        {
            reason = "'" + path + "' is already served by another simulator";
            return false;
        }
        // A stale socket left by a simulator that ended without cleaning up.
        ::unlink(path.c_str());
    }
    int error = 0;
    auto unit = std::make_unique<Unit>();
    unit->listener = seqpacket::Listen(path, error);
    if (!unit->listener.IsValid())
    {
        reason = "cannot serve a unit at '" + path + "': " + std::strerror(error);
        return false;
    }
    if (::lstat(path.c_str(), &info) == 0)
    {
        unit->fileDevice = info.st_dev;
        unit->fileInode = info.st_ino;
    }
    unit->path = socketPath;
    unit->device = &device;
    m_units.push_back(std::move(unit));
    return true;
}

std::vector<std::filesystem::path> CSimServer::SocketPaths() const
{
    std::vector<std::filesystem::path> paths;
    for (const auto& unit : m_units)
    {
        if (unit->listener.IsValid())
        {
            paths.push_back(unit->path);
        }
    }
    return paths;
}

void CSimServer::Serve(int stopFd)
{
    while (!ServeRound(stopFd, -1))
    {
    }
}

bool CSimServer::ServeRound(int stopFd, int timeoutMs)
{
    struct Watched
    {
        Unit* unit;
        int fd;
        bool isListener;
    };
    std::vector<pollfd> entries;
    std::vector<Watched> watched;
    if (stopFd >= 0)
    {
        entries.push_back({stopFd, POLLIN, 0});
        watched.push_back({nullptr, stopFd, false});
    }
    for (auto& unit : m_units)
    {
        if (!unit->listener.IsValid())
        {
            continue;
        }
        entries.push_back({unit->listener.Get(), POLLIN, 0});
        watched.push_back({unit.get(), unit->listener.Get(), true});
        for (const CUniqueFd& connection : unit->connections)
        {
            entries.push_back({connection.Get(), POLLIN, 0});
            watched.push_back({unit.get(), connection.Get(), false});
        }
    }
    const int ready = ::poll(entries.data(), entries.size(), timeoutMs);
    if (ready < 0)
    {
        if (errno != EINTR)
        {
            Log(std::string("simulator server: poll failed: ") + std::strerror(errno));
        }
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].revents == 0)
        {
            continue;
        }
        const Watched& w = watched[i];
        if (w.unit == nullptr)
        {
            return true;
        }
        // An earlier entry of this round may have unplugged the unit or closed this connection.
        if (!w.unit->listener.IsValid())
        {
            continue;
        }
        if (w.isListener)
        {
            AcceptAll(*w.unit);
            continue;
        }
        const auto& connections = w.unit->connections;
        const bool open = std::any_of(connections.begin(), connections.end(),
                                      [&](const CUniqueFd& c) { return c.Get() == w.fd; });
        if (open && !HandleConnection(*w.unit, w.fd))
        {
            CloseConnection(*w.unit, w.fd);
        }
    }
    return false;
}

void CSimServer::AcceptAll(Unit& unit)
{
    for (;;)
    {
        CUniqueFd connection = seqpacket::Accept(unit.listener.Get());
        if (!connection.IsValid())
        {
            return;
        }
        if (unit.connections.size() >= kMaxConnections)
        {
            // Connections that only probe, or were opened and left, never lock the next host
            // out: the oldest that does not hold the unit makes room (the holder is only one).
            auto& connections = unit.connections;
            const auto idle =
                std::find_if(connections.begin(), connections.end(),
                             [&unit](const CUniqueFd& c) { return c.Get() != unit.holder; });
            Log(unit.path.string() + ": " + std::to_string(kMaxConnections) +
                " connections; closing the oldest that does not hold the unit");
            connections.erase(idle);
        }
        unit.connections.push_back(std::move(connection));
    }
}

void CSimServer::CloseConnection(Unit& unit, int fd)
{
    if (unit.holder == fd)
    {
        unit.holder = -1;
    }
    auto& connections = unit.connections;
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [fd](const CUniqueFd& c) { return c.Get() == fd; }),
                      connections.end());
}

bool CSimServer::SendTo(Unit& unit, int fd, uint8_t tag, const uint8_t* payload, uint32_t size)
{
    const auto outcome = seqpacket::Send(fd, tag, payload, size, {});
    if (outcome == seqpacket::Outcome::Done)
    {
        return true;
    }
    if (outcome == seqpacket::Outcome::TimedOut)
    {
        Log(unit.path.string() + ": the host does not read its messages; one dropped");
        return true;
    }
    return false;
}

bool CSimServer::HandleConnection(Unit& unit, int fd)
{
    for (;;)
    {
        const auto received =
            seqpacket::Receive(fd, m_request.data(), static_cast<uint32_t>(m_request.size()), {});
        if (received.outcome == seqpacket::Outcome::TimedOut)
        {
            return true; // nothing more waiting
        }
        if (received.outcome != seqpacket::Outcome::Done &&
            received.outcome != seqpacket::Outcome::TooLong)
        {
            return false;
        }
        ISimDevice& device = *unit.device;
        const bool answering = device.CurrentState() == ISimDevice::State::Answering;
        const bool holds = unit.holder == fd;
        switch (static_cast<simwire::Tag>(received.tag))
        {
        case simwire::Tag::Claim:
            if (!HandleClaim(unit, fd))
            {
                return false;
            }
            break;
        case simwire::Tag::Packet:
            if (!holds)
            {
                Log(unit.path.string() + ": a packet from a connection that does not hold the " +
                    "unit; answered busy");
                if (!SendTo(unit, fd, Tag(simwire::Tag::Busy), nullptr, 0))
                {
                    return false;
                }
            }
            else if (answering && !HandlePacket(unit, fd, received.size,
                                                received.outcome == seqpacket::Outcome::TooLong))
            {
                return false;
            }
            break;
        case simwire::Tag::Reset:
            if (holds && answering)
            {
                device.Reset();
            }
            break;
        case simwire::Tag::Probe:
            if (answering)
            {
                uint8_t answer[simwire::kClassSize + simwire::kMaxDescription] = {};
                const InterfaceGuid guid = device.InterfaceClass();
                StoreLe32(answer, guid.data1);
                StoreLe16(answer + 4, guid.data2);
                StoreLe16(answer + 6, guid.data3);
                std::memcpy(answer + 8, guid.data4, 8);
                const std::string text = device.Description();
                const size_t length = std::min<size_t>(text.size(), simwire::kMaxDescription);
                std::memcpy(answer + simwire::kClassSize, text.data(), length);
                if (!SendTo(unit, fd, Tag(simwire::Tag::Present), answer,
                            static_cast<uint32_t>(simwire::kClassSize + length)))
                {
                    return false;
                }
            }
            break;
        default:
            Log(unit.path.string() + ": message with unknown tag " + std::to_string(received.tag) +
                " ignored");
            break;
        }
        if (!unit.listener.IsValid())
        {
            return true; // the unit was unplugged; its connections are already closed
        }
    }
}

bool CSimServer::HandleClaim(Unit& unit, int fd)
{
    if (unit.holder == -1)
    {
        unit.holder = fd;
    }
    if (unit.holder == fd)
    {
        return SendTo(unit, fd, Tag(simwire::Tag::Granted), nullptr, 0);
    }
    Log(unit.path.string() + ": a second host asked for the unit; told it is busy");
    return SendTo(unit, fd, Tag(simwire::Tag::Busy), nullptr, 0);
}

bool CSimServer::HandlePacket(Unit& unit, int fd, uint32_t size, bool tooLong)
{
    ISimDevice& device = *unit.device;
    uint32_t taken = 0;
    if (tooLong)
    {
        Log(unit.path.string() + ": a packet of " + std::to_string(size) +
            " bytes is larger than any transfer; refused");
    }
    else
    {
        taken = device.TakePacket(m_request.data(), size);
    }
    switch (device.CurrentState())
    {
    case ISimDevice::State::Gone:
        Unplug(unit);
        return true;
    case ISimDevice::State::Hung:
        return true;
    case ISimDevice::State::Answering:
        break;
    }
    uint8_t count[4];
    StoreLe32(count, taken);
    if (!SendTo(unit, fd, Tag(simwire::Tag::Taken), count, sizeof count))
    {
        return false;
    }
    if (taken == 0)
    {
        return true;
    }
    const uint32_t replySize =
        device.TakeReply(m_reply.data(), static_cast<uint32_t>(m_reply.size()));
    return replySize == 0 || SendTo(unit, fd, Tag(simwire::Tag::Reply), m_reply.data(), replySize);
}

void CSimServer::Unplug(Unit& unit)
{
    Log(unit.path.string() + ": unit unplugged; socket removed");
    // The file goes first: a host that sees its connection end finds no socket to come back to.
    RemoveSocketFile(unit);
    unit.connections.clear();
    unit.holder = -1;
}

void CSimServer::RemoveSocketFile(Unit& unit)
{
    if (!unit.listener.IsValid())
    {
        return;
    }
    struct stat info
    {
    };
    if (::lstat(unit.path.c_str(), &info) == 0 && info.st_dev == unit.fileDevice &&
        info.st_ino == unit.fileInode)
    {
        ::unlink(unit.path.c_str());
    }
    unit.listener.Reset();
}
