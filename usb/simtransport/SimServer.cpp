/*
 * Puts simulated devices on local packet sockets and answers the claims, probes, packets and
 * resets of hosts. AddUnit fills m_units first; Serve then shares those units out among its
 * workers without a lock, so no unit may be added while it runs. In each worker, ServeRound turns
 * an epoll key back into a unit and a socket and passes them to AcceptAll or HandleConnection,
 * whose answers leave through SendTo. A valid listener marks a unit as served: Unplug clears it,
 * and Listen sets it again when the power comes back.
 */
#include "SimServer.h"

#include "ByteOrder.h"
#include "SeqPacketSocket.h"
#include "SimWire.h"

#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace
{

// The connections one unit keeps; a new one beyond them closes the oldest that holds nothing.
constexpr size_t kMaxConnections = 16;

// The key of the stop descriptor in the epoll set; the others carry a unit's index and a socket.
constexpr uint64_t kStopKey = ~uint64_t{0};

constexpr auto Tag(simwire::Tag tag)
{
    return static_cast<uint8_t>(tag);
}

} // namespace

CSimServer::CSimServer(LogSink log, unsigned threads) : m_log(std::move(log)), m_threads(threads) {}

// Serve must have returned, as the units are touched here without a lock. Connections close with
// their CUniqueFd members; the socket files need this loop.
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
        // Held while the sink runs, so a slow sink holds up every worker that has a line to log.
        const std::lock_guard<std::mutex> lock(m_logLock);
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
    // lstat does not follow a symbolic link, so a link at this path counts as "not a socket" and
    // is refused, even when it points to one.
    if (::lstat(path.c_str(), &info) == 0)
    {
        if (!S_ISSOCK(info.st_mode))
        {
            reason = "'" + path + "' exists and is not a socket; leaving it alone";
            return false;
        }
        int error = 0;
        // Only ECONNREFUSED shows that nobody listens. Any other error, such as EAGAIN from a full
        // queue, is taken as a live server, so its file is not deleted.
        if (seqpacket::Connect(path, error).IsValid() || error != ECONNREFUSED)
        {
            reason = "'" + path + "' is already served by another simulator";
            return false;
        }
        // A stale socket left by a simulator that ended without cleaning up.
        ::unlink(path.c_str());
    }
    auto unit = std::make_unique<Unit>();
    unit->path = socketPath;
    unit->device = &device;
    int error = 0;
    if (!Listen(*unit, error))
    {
        reason = "cannot serve a unit at '" + path + "': " + std::strerror(error);
        return false;
    }
    // Must equal the unit's place in m_units: ServeRound finds the unit by this number. It is set
    // only after Listen succeeded, so a failed unit uses up no index.
    unit->index = static_cast<uint32_t>(m_units.size());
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
    unsigned threads = m_threads != 0 ? m_threads : std::thread::hardware_concurrency();
    // At least one worker even with no units or when the processor count is unknown (0), so that
    // the stop descriptor is still watched. With 8 processors and 3 units this gives 3.
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(m_units.size())));
    std::vector<Worker> workers(threads);
    for (Worker& worker : workers)
    {
        worker.epoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
        if (!worker.epoll.IsValid())
        {
            Log(std::string("simulator server: cannot watch the sockets: ") + std::strerror(errno));
            return;
        }
        // The size doubles as the receive limit: a packet longer than this comes back as TooLong
        // instead of being cut short unnoticed.
        worker.request.resize(simwire::kMaxPacketSize);
        worker.reply.resize(simwire::kMaxPacketSize);
        if (stopFd >= 0)
        {
            // The stop descriptor is in every worker's set and is never read, so it stays ready
            // and ends all the workers, not just the first to wake.
            Watch(worker, stopFd, kStopKey);
        }
    }
    for (size_t i = 0; i < m_units.size(); ++i)
    {
        Unit& unit = *m_units[i];
        // Round robin: with 5 units and 2 workers, units 0, 2 and 4 go to the first and 1 and 3 to
        // the second. The pointer stays good because workers is not resized after this.
        unit.worker = &workers[i % workers.size()];
        if (unit.powerBackAt)
        {
            // An earlier Serve may have stopped while the power was cut. Its worker's list is
            // gone, so the unit is noted again; this needs unit.worker to be set.
            NotePoweredOff(unit);
        }
        if (unit.listener.IsValid())
        {
            Watch(*unit.worker, unit.listener.Get(), Key(unit, unit.listener.Get()));
            // Connections outlive a Serve call, so those left from an earlier one join the new
            // epoll set.
            for (const CUniqueFd& connection : unit.connections)
            {
                Watch(*unit.worker, connection.Get(), Key(unit, connection.Get()));
            }
        }
    }
    const auto serve = [this](Worker& worker)
    {
        while (!ServeRound(worker))
        {
        }
    };
    std::vector<std::thread> others;
    for (size_t i = 1; i < workers.size(); ++i)
    {
        others.emplace_back(serve, std::ref(workers[i]));
    }
    // The calling thread is the first worker, so a single unit needs no extra thread.
    serve(workers[0]);
    for (std::thread& other : others)
    {
        other.join();
    }
    // The workers are local to this call; a pointer kept beyond it would dangle.
    for (auto& unit : m_units)
    {
        unit->worker = nullptr;
    }
}

uint64_t CSimServer::Key(const Unit& unit, int fd)
{
    // Index in the upper half, descriptor in the lower: unit 2 with descriptor 7 gives
    // 0x0000000200000007. ServeRound splits it the same way.
    return (static_cast<uint64_t>(unit.index) << 32) | static_cast<uint32_t>(fd);
}

void CSimServer::Watch(const Worker& worker, int fd, uint64_t key)
{
    // Level-triggered: a socket with more messages waiting is reported again next round, which is
    // why handling one message per event is enough. A hang-up is reported without being asked for.
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = key;
    if (::epoll_ctl(worker.epoll.Get(), EPOLL_CTL_ADD, fd, &event) != 0)
    {
        Log(std::string("simulator server: cannot watch a socket: ") + std::strerror(errno));
    }
}

bool CSimServer::ServeRound(Worker& worker)
{
    // A limit for one round, not for the sockets: with more than 64 ready, the rest stay ready for
    // the next wait.
    std::array<epoll_event, 64> events;
    const int ready = ::epoll_wait(worker.epoll.Get(), events.data(),
                                   static_cast<int>(events.size()), WaitBound(worker));
    auto& poweredOff = worker.poweredOff;
    // Runs after every wait, whether it ended by timeout or by a message, so steady traffic on
    // other units cannot put off a unit that is due.
    for (auto it = poweredOff.begin(); it != poweredOff.end();)
    {
        Unit& unit = **it;
        if (std::chrono::steady_clock::now() < *unit.powerBackAt)
        {
            ++it;
            continue;
        }
        it = poweredOff.erase(it);
        PowerBack(unit);
    }
    if (ready < 0)
    {
        if (errno == EINTR)
        {
            return false;
        }
        // Only a broken set fails here, and it stays broken: waiting again would spin.
        Log(std::string("simulator server: waiting on the sockets failed: ") +
            std::strerror(errno));
        return true;
    }
    const auto end = events.begin() + ready;
    // Looked for before any event is handled, so a stop wins over messages that came in the same
    // round; those stay unread.
    if (std::any_of(events.begin(), end,
                    [](const epoll_event& e) { return e.data.u64 == kStopKey; }))
    {
        return true;
    }
    for (auto event = events.begin(); event != end; ++event)
    {
        Unit& unit = *m_units[event->data.u64 >> 32];
        const int fd = static_cast<int>(event->data.u64 & 0xFFFFFFFFu);
        // An earlier event of this round may have unplugged the unit or closed this connection.
        if (!unit.listener.IsValid())
        {
            continue;
        }
        if (fd == unit.listener.Get())
        {
            AcceptAll(unit);
            continue;
        }
        // Searched by number, since an event holds no more than that. If a connection accepted
        // this round has reused the number, the worst case is a receive that finds nothing.
        const auto& connections = unit.connections;
        const bool open = std::any_of(connections.begin(), connections.end(),
                                      [&](const CUniqueFd& c) { return c.Get() == fd; });
        if (open && !HandleConnection(unit, fd))
        {
            CloseConnection(unit, fd);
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
            // New connections are added at the back, so the first match is the oldest. There is
            // always one: of 16 connections at most one is the holder.
            const auto idle =
                std::find_if(connections.begin(), connections.end(),
                             [&unit](const CUniqueFd& c) { return c.Get() != unit.holder; });
            Log(unit.path.string() + ": " + std::to_string(kMaxConnections) +
                " connections; closing the oldest that does not hold the unit");
            connections.erase(idle);
        }
        Watch(*unit.worker, connection.Get(), Key(unit, connection.Get()));
        unit.connections.push_back(std::move(connection));
    }
}

void CSimServer::CloseConnection(Unit& unit, int fd)
{
    // The holder is known only by its descriptor number, which the system hands out again. Left
    // set, it would give the unit to a later connection with the same number.
    if (unit.holder == fd)
    {
        unit.holder = -1;
    }
    auto& connections = unit.connections;
    // remove_if keeps the order of the rest, so the front stays the oldest for AcceptAll. Closing
    // the socket also takes it out of the epoll set.
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [fd](const CUniqueFd& c) { return c.Get() == fd; }),
                      connections.end());
}

bool CSimServer::SendTo(Unit& unit, int fd, uint8_t tag, const uint8_t* payload, uint32_t size)
{
    const seqpacket::Message message{tag, payload, size};
    return SendTo(unit, fd, &message, 1);
}

bool CSimServer::SendTo(Unit& unit, int fd, const seqpacket::Message* messages, uint32_t count)
{
    // from is the first message not yet dealt with, and sent counts those that left in one call.
    // If the first of two cannot go, from becomes 1 and the second is still tried; if only the
    // second cannot, from becomes 2 and the loop ends.
    uint32_t from = 0;
    while (from < count)
    {
        uint32_t sent = 0;
        const auto outcome = seqpacket::SendNow(fd, messages + from, count - from, sent);
        if (outcome == seqpacket::Outcome::Done)
        {
            return true;
        }
        if (outcome != seqpacket::Outcome::TimedOut)
        {
            return false;
        }
        Log(unit.path.string() + ": the host does not read its messages; one dropped");
        from += sent + 1;
    }
    // Dropped messages still count as success: a slow host keeps its connection, and only a broken
    // one is closed.
    return true;
}

bool CSimServer::HandleConnection(Unit& unit, int fd)
{
    std::vector<uint8_t>& request = unit.worker->request;
    // The empty deadline has already passed, so this never waits and cannot hold up the worker's
    // other units.
    const auto received =
        seqpacket::Receive(fd, request.data(), static_cast<uint32_t>(request.size()), {});
    if (received.outcome == seqpacket::Outcome::TimedOut)
    {
        return true; // nothing waiting after all
    }
    if (received.outcome != seqpacket::Outcome::Done &&
        received.outcome != seqpacket::Outcome::TooLong)
    {
        return false;
    }
    ISimDevice& device = *unit.device;
    // Taken before the message is handled. Packets, resets and probes are passed over unless the
    // device is answering; a claim is answered in any state.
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
            // Room for the worst case: class, full description, separating zero and full serial
            // number. Both texts are cut to their limits below, so the copies cannot run past the
            // end.
            uint8_t answer[simwire::kClassSize + simwire::kMaxDescription + 1 +
                           simwire::kMaxSerial] = {};
            const InterfaceGuid guid = device.InterfaceClass();
            // The first three fields go out little-endian whatever the machine's byte order; data4
            // is a plain run of bytes.
            StoreLe32(answer, guid.data1);
            StoreLe16(answer + 4, guid.data2);
            StoreLe16(answer + 6, guid.data3);
            std::memcpy(answer + 8, guid.data4, 8);
            const std::string text = device.Description();
            size_t length = std::min<size_t>(text.size(), simwire::kMaxDescription);
            std::memcpy(answer + simwire::kClassSize, text.data(), length);
            length += simwire::kClassSize;
            // Only a host whose probe carries this version byte gets the serial number; an empty
            // probe gets class and description alone. A description of 3 bytes and a serial of 4
            // add 3 + 1 + 4 = 8 bytes after the class.
            if (received.size >= 1 && request[0] >= simwire::kProbeWithSerial)
            {
                // The description holds no zero byte: the serial number follows the first.
                const std::string serial = device.SerialNumber();
                const size_t serialLength = std::min<size_t>(serial.size(), simwire::kMaxSerial);
                answer[length++] = 0;
                std::memcpy(answer + length, serial.data(), serialLength);
                length += serialLength;
            }
            if (!SendTo(unit, fd, Tag(simwire::Tag::Present), answer,
                        static_cast<uint32_t>(length)))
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
    // When the unit was unplugged, its connections are already closed.
    return true;
}

// The first claim takes a free unit, and a repeated claim by the holder is granted again. False
// only means that the answer met an ended connection; the caller then closes it, which frees the
// unit.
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
        taken = device.TakePacket(unit.worker->request.data(), size);
    }
    // Taking the packet may itself have changed the state. Gone and Off close the connection
    // without an answer; Hung keeps it open and silent, so the host runs into its own timeout.
    switch (device.CurrentState())
    {
    case ISimDevice::State::Gone:
        Unplug(unit);
        return true;
    case ISimDevice::State::Off:
        CutPower(unit);
        return true;
    case ISimDevice::State::Hung:
        return true;
    case ISimDevice::State::Answering:
        break;
    }
    uint8_t count[4];
    StoreLe32(count, taken);
    // The count and the reply leave together: one call, and the host finds the reply waiting
    // when it has read the count.
    seqpacket::Message answers[2] = {{Tag(simwire::Tag::Taken), count, sizeof count}, {}};
    // The count always goes out, even as 0 for a refused packet; the reply is added only when the
    // device took something and has bytes to give.
    uint32_t answerCount = 1;
    if (taken != 0)
    {
        std::vector<uint8_t>& reply = unit.worker->reply;
        const uint32_t replySize =
            device.TakeReply(reply.data(), static_cast<uint32_t>(reply.size()));
        if (replySize != 0)
        {
            answers[answerCount++] = {Tag(simwire::Tag::Reply), reply.data(), replySize};
        }
    }
    const bool sent = SendTo(unit, fd, answers, answerCount);
    // Asked again because making the reply may have switched the device off. True is returned
    // since Unplug has already closed the connection.
    if (device.CurrentState() == ISimDevice::State::Off)
    {
        CutPower(unit); // once its answer is out
        return true;
    }
    return sent;
}

void CSimServer::CutPower(Unit& unit)
{
    const uint32_t offMs = unit.device->PowerOffMs();
    Log(unit.path.string() + ": power cut for " + std::to_string(offMs) + " ms");
    // Before powerBackAt is set, so the off time counts from when the socket is gone.
    Unplug(unit);
    unit.powerBackAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(offMs);
    NotePoweredOff(unit);
}

void CSimServer::NotePoweredOff(Unit& unit)
{
    // Kept sorted by index and free of duplicates: with units 1 and 4 listed, 3 goes between them,
    // and a second 4 changes nothing.
    auto& poweredOff = unit.worker->poweredOff;
    const auto at =
        std::lower_bound(poweredOff.begin(), poweredOff.end(), unit.index,
                         [](const Unit* one, uint32_t index) { return one->index < index; });
    if (at == poweredOff.end() || *at != &unit)
    {
        poweredOff.insert(at, &unit);
    }
}

void CSimServer::Unplug(Unit& unit)
{
    Log(unit.path.string() + ": unit unplugged; socket removed");
    // The file goes first: a host that sees its connection end finds no socket to come back to.
    RemoveSocketFile(unit);
    unit.connections.clear();
    unit.holder = -1;
}

int CSimServer::WaitBound(const Worker& worker) const
{
    int bound = -1;
    const auto now = std::chrono::steady_clock::now();
    for (const Unit* unit : worker.poweredOff)
    {
        // Rounded up: 0.4 ms left must wait 1 ms, since 0 would make the worker spin until the
        // time is reached. Overdue units give 0.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*unit->powerBackAt - now).count();
        const int wait = static_cast<int>(std::max<long long>(0, left));
        // -1 means no bound yet and must not win the minimum. Units due in 120.3 and 40 ms give
        // 121, then 40.
        bound = bound < 0 ? wait : std::min(bound, wait);
    }
    return bound;
}

void CSimServer::PowerBack(Unit& unit)
{
    // ServeRound has already taken the unit off the poweredOff list, whose entries must all have a
    // time set for WaitBound.
    unit.powerBackAt.reset();
    unit.device->PowerBack();
    int error = 0;
    if (!Listen(unit, error))
    {
        Log("cannot serve the unit at '" + unit.path.string() + "' again: " + std::strerror(error));
        // Not tried again: without a listener and a time the unit stays out of service, and
        // SocketPaths leaves it out.
        return;
    }
    Watch(*unit.worker, unit.listener.Get(), Key(unit, unit.listener.Get()));
    Log(unit.path.string() + ": power back; socket made again");
}

bool CSimServer::Listen(Unit& unit, int& error)
{
    unit.listener = seqpacket::Listen(unit.path.string(), error);
    if (!unit.listener.IsValid())
    {
        return false;
    }
    struct stat info
    {
    };
    // Device and inode identify the file itself, not just its name. They are noted at every
    // Listen, because a returning unit gets a new file.
    if (::lstat(unit.path.c_str(), &info) == 0)
    {
        unit.fileDevice = info.st_dev;
        unit.fileInode = info.st_ino;
    }
    return true;
}

void CSimServer::RemoveSocketFile(Unit& unit)
{
    // An unplugged unit has already been through here, so the destructor does nothing more for it.
    if (!unit.listener.IsValid())
    {
        return;
    }
    struct stat info
    {
    };
    // If another program has since put its own file at this path, the numbers differ and that file
    // stays.
    if (::lstat(unit.path.c_str(), &info) == 0 && info.st_dev == unit.fileDevice &&
        info.st_ino == unit.fileInode)
    {
        ::unlink(unit.path.c_str());
    }
    unit.listener.Reset();
}
