// The simulator transport end to end inside one process: a server thread serving simulated
// units on sockets in a test folder, and the host side discovering and opening them.
#include "SimTransport.h"
#include "ByteOrder.h"
#include "DisplayUnitIds.h"
#include "LinkErrors.h"
#include "SeqPacketSocket.h"
#include "SimPackets.h"
#include "SimServer.h"
#include "SimSocketChannel.h"
#include "SimWire.h"
#include "SimulatedUnit.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using simtest::Head;

namespace
{

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A server on its own thread, serving the units added before Start.
class CServedUnits
{
public:
    // The pipe is how Stop reaches the server thread: Serve gets the read end, and Stop writes to
    // the other one.
    CServedUnits()
    {
        int ends[2];
        if (::pipe(ends) != 0)
        {
            throw std::runtime_error("pipe");
        }
        m_stopRead.Reset(ends[0]);
        m_stopWrite.Reset(ends[1]);
    }
    // A std::thread that is still joinable when destroyed ends the process, so the destructor has
    // to stop it even when a test returned early from a failed ASSERT.
    ~CServedUnits() { Stop(); }

    // Throws instead of returning an error, so that a unit that could not be added ends the test
    // at once. Not to be called after Stop(true), when there is no server any more.
    void Add(const std::filesystem::path& socket, CSimulatedUnit& unit)
    {
        std::string reason;
        if (!m_server->AddUnit(socket, unit, reason))
        {
            throw std::runtime_error(reason);
        }
    }
    void Start()
    {
        // The thread keeps this object's address. That holds because the class can be neither
        // copied nor moved.
        m_thread = std::thread([this] { m_server->Serve(m_stopRead.Get()); });
    }
    // Stops serving; the units may be examined afterwards. With close, the server goes too.
    void Stop(bool close = false)
    {
        // After the first Stop the thread is no longer joinable, so a second call, such as the
        // destructor's, writes nothing and does not wait.
        if (m_thread.joinable())
        {
            const char byte = 0;
            (void)::write(m_stopWrite.Get(), &byte, 1);
            // Once join returns, the server thread has finished, and the test thread may read the
            // unit's counters and memory without a lock.
            m_thread.join();
        }
        if (close)
        {
            // The server goes only after the join, since the thread is using it until then.
            m_server.reset();
        }
    }

private:
    std::unique_ptr<CSimServer> m_server = std::make_unique<CSimServer>();
    CUniqueFd m_stopRead;
    CUniqueFd m_stopWrite;
    std::thread m_thread;
};

// Tests choose the wait to suit the failure: 50ms keeps a hung unit cheap, while 60s makes it
// obvious when a channel waits although the unit has gone.
SimTransportOptions Options(const std::filesystem::path& folder,
                            std::chrono::milliseconds wait = 2s)
{
    SimTransportOptions options;
    options.folder = folder;
    options.transferWait = wait;
    options.probeWait = 500ms; // spent only when some socket stays silent
    return options;
}

SimUnitConfig Named(const char* name)
{
    SimUnitConfig config;
    config.name = name;
    return config;
}

// Packets are numbered from 1. Plan(FaultKind::Vanish, 2) lets the first exchange through and
// strikes at the second packet.
CFaultPlan Plan(FaultKind kind, uint32_t packet)
{
    FaultRule rule;
    rule.kind = kind;
    rule.value = packet;
    return CFaultPlan({rule});
}

// One simulated unit, unit0, served in a folder of its own for the length of a test.
struct ServedUnit
{
    // The folder and the unit are ready before the body runs, as members are built in the order
    // they are declared.
    explicit ServedUnit(CFaultPlan plan = {}) : unit(Named("unit0"), std::move(plan))
    {
        served.Add(folder / "unit0", unit);
        served.Start();
    }
    std::string Path() const { return "sim:" + (folder / "unit0").string(); }

    // The order of these three members matters. They are destroyed in reverse, so the server
    // thread stops first, then the unit goes, and the folder last.
    CTestFolder folder;
    CSimulatedUnit unit;
    CServedUnits served;
};

// A failure here prints the reason but does not end the test, so callers must assert that the
// channel is not null before using it.
std::unique_ptr<IDeviceChannel> Open(IDeviceEnumerator& enumerator, const std::string& path)
{
    uint32_t error = 0;
    std::string reason;
    auto channel = enumerator.OpenPath(path, error, reason);
    EXPECT_NE(channel, nullptr) << reason;
    return channel;
}

// Gives the number of bytes the channel took; 0 means the packet was not taken.
uint32_t Write(IDeviceChannel& channel, const Bytes& packet)
{
    return channel.Write(packet.data(), static_cast<uint32_t>(packet.size()));
}

// The buffer is cut to the count that Read returns, so an empty result stands for zero bytes.
Bytes Read(IDeviceChannel& channel, uint32_t capacity = 15360)
{
    Bytes reply(capacity);
    reply.resize(channel.Read(reply.data(), capacity));
    return reply;
}

// The cast is to a reference, so a channel of another type throws and fails the test instead of
// giving a false answer.
bool IsGone(IDeviceChannel& channel)
{
    return dynamic_cast<CSimSocketChannel&>(channel).HasGone();
}

// A socket file that nobody serves: what a simulator that was killed leaves behind.
void MakeStaleSocket(const std::filesystem::path& path)
{
    // Closing a bound socket does not remove its file. When fd goes out of scope the file stays
    // behind with nobody listening on it.
    CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

// A socket that takes connections into its queue and never answers: a hung server.
CUniqueFd MakeMuteSocket(const std::filesystem::path& path)
{
    // Errors are thrown here because ASSERT macros work only in functions that return void.
    CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 4) != 0)
    {
        throw std::runtime_error("mute socket");
    }
    // The caller must keep the descriptor for as long as the socket should seem alive; once
    // closed, it is just another stale socket.
    return fd;
}

// Three exchanges on one channel: a plain one, one whose reply is lost, and one after a reset.
// Each reply must belong to the request before it.
TEST(SimTransport, CarriesPacketsRepliesAndResetsAsMessagesOfTheirOwn)
{
    ServedUnit one;
    auto enumerator = CreateSimTransportEnumerator(Options(one.folder.Path()));

    std::vector<PresentDevice> devices;
    std::string reason;
    ASSERT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk) << reason;
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, one.Path());
    EXPECT_EQ(devices[0].description, one.unit.Description());

    auto channel = Open(*enumerator, devices[0].path);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 1)), 32u);
    // The reply is 32 bytes: 12 of head, three words of 4 and 8 zeros.
    EXPECT_EQ(Read(*channel), Bytes(Head(2, 1, 0).U32(2).U32(0x07001100).U32(0).Zeros(8)));

    // 992 bytes of data and the 32 in front of them make the 1024 expected from Write.
    const Bytes data(992, 0x5A);
    EXPECT_EQ(Write(*channel, simtest::Write(2, 0x80000000, data)), 1024u);
    // The reply has 32 bytes, so room for 31 is one too few. The write itself still counts: its
    // data is looked up in the unit's memory at the end.
    EXPECT_TRUE(Read(*channel, 31).empty()); // a reply longer than the read is lost, not cut

    channel->Reset();
    EXPECT_EQ(Write(*channel, simtest::Simple(3, 3)), 32u);
    EXPECT_EQ(Read(*channel), Bytes(Head(3, 3, 0).Zeros(20)));

    // Stop comes before the unit is examined, because until then the server thread may be changing
    // it.
    one.served.Stop();
    EXPECT_EQ(one.unit.PacketsTaken(), 3u); // the reset was not taken for a packet
    EXPECT_EQ(one.unit.Resets(), 1u);
    EXPECT_EQ(one.unit.Memory().Regions().at(0x80000000), data);
}

// List has to contact a unit to learn about it. This test runs it both before and during a claim,
// to show that probing neither takes the unit nor disturbs its holder.
TEST(SimTransport, OneHostAtATimeUsesAUnitAndProbesNeverHoldIt)
{
    ServedUnit one;
    auto enumerator = CreateSimTransportEnumerator(Options(one.folder.Path()));
    const std::string path = one.Path();
    std::vector<PresentDevice> devices;
    std::string reason;

    // Discovery before anyone holds the unit leaves it free.
    ASSERT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk) << reason;
    auto first = Open(*enumerator, path);
    ASSERT_NE(first, nullptr);

    // A second host is told the unit is busy, and why; discovery still lists the unit.
    uint32_t error = 0;
    // The refusal must carry its own error code and name the path, so that a caller can tell a
    // busy unit from one that has gone.
    EXPECT_EQ(enumerator->OpenPath(path, error, reason), nullptr);
    EXPECT_EQ(error, kLinkBusy);
    EXPECT_NE(reason.find("in use by another program"), std::string::npos) << reason;
    EXPECT_NE(reason.find(path), std::string::npos) << reason;
    ASSERT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk) << reason;
    EXPECT_EQ(devices.size(), 1u);

    // The holder goes on undisturbed, and once it lets go the next host gets the unit.
    EXPECT_EQ(Write(*first, simtest::Simple(2, 1)), 32u);
    EXPECT_EQ(Read(*first).size(), 32u);
    // Destroying the channel is what gives up the claim; there is no separate call for it.
    first.reset();
    auto second = Open(*enumerator, path);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Write(*second, simtest::Simple(2, 2)), 32u);
    EXPECT_EQ(Read(*second).size(), 32u);
    one.served.Stop();
    // Just the two identify requests count. Neither the two listings nor the refused open was
    // taken for a packet.
    EXPECT_EQ(one.unit.PacketsTaken(), 2u);
}

// Connecting directly skips OpenPath, and with it the claim. The server must then ignore both
// packets and resets from this connection, and the host sees 0 bytes taken.
TEST(SimTransport, AConnectionThatHoldsNoClaimHasNoPacketTaken)
{
    ServedUnit one;
    int error = 0;
    CUniqueFd raw = seqpacket::Connect((one.folder / "unit0").string(), error);
    ASSERT_TRUE(raw.IsValid()) << error;
    CSimSocketChannel channel(std::move(raw), 2s);
    EXPECT_EQ(Write(channel, simtest::Simple(2, 1)), 0u);
    channel.Reset();
    one.served.Stop();
    EXPECT_EQ(one.unit.PacketsTaken(), 0u);
    EXPECT_EQ(one.unit.Resets(), 0u);
}

// The refusal is tied to packet 1 alone. After a reset the same channel goes on, and the second
// write is taken and answered as usual.
TEST(SimTransport, AWriteTheUnitRefusesTakesNothing)
{
    ServedUnit one(Plan(FaultKind::RefuseWrite, 1));
    auto enumerator = CreateSimTransportEnumerator(Options(one.folder.Path()));
    auto channel = Open(*enumerator, one.Path());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 1)), 0u);
    channel->Reset();
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 2)), 32u);
    EXPECT_EQ(Read(*channel).size(), 32u);
}

TEST(SimTransport, DiscoveryListsAnsweringUnitsThenSilentOnesAndSkipsTheRest)
{
    CTestFolder folder;
    CSimulatedUnit b(Named("b")), e(Named("e"));
    SimUnitConfig otherClass = Named("f");
    otherClass.interfaceClass.data4[7] ^= 0xFF;
    CSimulatedUnit f(otherClass);
    CServedUnits served;
    served.Add(folder / "e-unit", e); // added first, listed second
    served.Add(folder / "b-unit", b);
    served.Add(folder / "f-other-class", f);
    MakeStaleSocket(folder / "a-stale");
    CUniqueFd mute = MakeMuteSocket(folder / "c-mute");
    std::ofstream(folder / "d-file") << "not a socket";
    served.Start();

    std::vector<PresentDevice> devices;
    std::string reason;
    auto enumerator = CreateSimTransportEnumerator(Options(folder.Path()));
    ASSERT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk) << reason;
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].path, "sim:" + (folder / "b-unit").string());
    EXPECT_EQ(devices[1].path, "sim:" + (folder / "e-unit").string());
    EXPECT_TRUE(devices[0].answered && devices[1].answered);
    // Served but silent (a hung simulator): seen, after the units that answered.
    EXPECT_EQ(devices[2].path, "sim:" + (folder / "c-mute").string());
    EXPECT_FALSE(devices[2].answered);
    EXPECT_NE(devices[2].description.find("no answer"), std::string::npos)
        << devices[2].description;

    // No folder at all: no units, and no error.
    auto elsewhere = CreateSimTransportEnumerator(Options(folder / "none"));
    EXPECT_EQ(elsewhere->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk);
    EXPECT_TRUE(devices.empty());
}

TEST(SimTransport, OpenPathSaysWhyItCannotOpen)
{
    CTestFolder folder;
    MakeStaleSocket(folder / "stale");
    const auto open = folder / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    // Without the chmod, a umask of 077 would make this folder private, and the last case would no
    // longer meet the refusal it expects.
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    struct Case
    {
        std::string path;
        uint32_t error;
        const char* because;
    };
    // The last path has no socket behind it either, yet access denied is expected: the folder is
    // judged before anything inside it is looked for.
    const Case cases[] = {
        {"usb:1-4:1.0", kLinkInvalidParameter, "start with 'sim:'"},
        {"sim:" + (folder / "nothing").string(), kLinkUnitGone, "has gone"},
        {"sim:" + (folder / "stale").string(), kLinkUnitGone, "stale socket"},
        {"sim:" + (open / "unit0").string(), kLinkAccessDenied, "open to other users"},
    };
    auto enumerator = CreateSimTransportEnumerator(Options(folder.Path()));
    for (const Case& c : cases)
    {
        // Both are fresh for each case, so an error or text left from the case before cannot
        // satisfy the checks.
        uint32_t error = 0;
        std::string reason;
        EXPECT_EQ(enumerator->OpenPath(c.path, error, reason), nullptr) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_NE(reason.find(c.because), std::string::npos) << reason;
    }
}

TEST(SimTransport, AUnitThatTurnsConnectionsAwayIsListedAndBusyNotGone)
{
    CTestFolder folder;
    const CUniqueFd listener = MakeMuteSocket(folder / "full");
    std::atomic<bool> stop{false};
    std::thread turner(
        [&]
        {
            while (!stop)
            {
                CUniqueFd closedAtOnce(::accept(listener.Get(), nullptr, nullptr));
            }
        });
    auto enumerator = CreateSimTransportEnumerator(Options(folder.Path()));
    std::vector<PresentDevice> devices;
    std::string reason;
    EXPECT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_FALSE(devices[0].answered);
    EXPECT_NE(devices[0].description.find("takes no more connections"), std::string::npos);
    uint32_t error = 0;
    EXPECT_EQ(enumerator->OpenPath("sim:" + (folder / "full").string(), error, reason), nullptr);
    EXPECT_EQ(error, kLinkBusy);
    EXPECT_NE(reason.find("is busy: it takes no more connections"), std::string::npos) << reason;

    stop = true;
    int ignored = 0;
    seqpacket::Connect((folder / "full").string(), ignored); // wakes the last accept
    turner.join();
}

// The unit vanishes on its second packet. The write, the read and the reset after that must all
// return without using up the 60s wait, and the socket file must be gone, so that discovery finds
// nothing.
TEST(SimTransport, AVanishedUnitGivesZeroBytesAtOnceNotAfterTheWait)
{
    ServedUnit one(Plan(FaultKind::Vanish, 2));
    // A wait long enough that a channel waiting it out would stand out; the channel must know
    // the unit has gone instead.
    auto enumerator = CreateSimTransportEnumerator(Options(one.folder.Path(), 60s));
    auto channel = Open(*enumerator, one.Path());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 1)), 32u);
    EXPECT_EQ(Read(*channel).size(), 32u);

    EXPECT_EQ(Write(*channel, simtest::Simple(2, 2)), 0u);
    EXPECT_TRUE(IsGone(*channel));
    EXPECT_TRUE(Read(*channel).empty());
    channel->Reset();
    EXPECT_FALSE(std::filesystem::exists(one.folder / "unit0"));

    std::vector<PresentDevice> devices;
    std::string reason;
    EXPECT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk);
    EXPECT_TRUE(devices.empty());
}

TEST(SimTransport, AStoppedServerGivesZeroBytesAndRemovesItsSocket)
{
    ServedUnit one;
    auto enumerator = CreateSimTransportEnumerator(Options(one.folder.Path(), 60s));
    auto channel = Open(*enumerator, one.Path());
    ASSERT_NE(channel, nullptr);
    // The reply is deliberately left unread, so that it is still in the socket when the server
    // goes away.
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 1)), 32u);

    one.served.Stop(true);
    EXPECT_FALSE(std::filesystem::exists(one.folder / "unit0"));
    EXPECT_EQ(Read(*channel).size(), 32u); // sent before the server stopped: still delivered
    // The order counts: the waiting reply had to be read first, and only now does the channel meet
    // the closed connection and report the unit as gone.
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 2)), 0u);
    EXPECT_TRUE(Read(*channel).empty());
    EXPECT_TRUE(IsGone(*channel));
}

TEST(SimTransport, AHungUnitCountsAsZeroBytesAfterTheBoundedWait)
{
    ServedUnit one(Plan(FaultKind::Hang, 2));
    auto enumerator = CreateSimTransportEnumerator(Options(one.folder.Path(), 50ms));
    auto channel = Open(*enumerator, one.Path());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 1)), 32u);
    EXPECT_EQ(Read(*channel).size(), 32u);
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 2)), 0u);
    EXPECT_TRUE(Read(*channel).empty());
    EXPECT_FALSE(IsGone(*channel));

    // Discovery still lists it, as a unit that did not answer; once let go it can be opened
    // again (the claim is the transport's), and it still does not answer.
    std::vector<PresentDevice> devices;
    std::string reason;
    EXPECT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, one.Path());
    EXPECT_FALSE(devices[0].answered);
    channel.reset();
    channel = Open(*enumerator, one.Path());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 3)), 0u);
}

// Connections opened to a unit and left without a word, many more than a unit keeps.
std::vector<CUniqueFd> IdleConnections(const std::filesystem::path& socket, int count)
{
    std::vector<CUniqueFd> idle;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (static_cast<int>(idle.size()) < count && std::chrono::steady_clock::now() < deadline)
    {
        int error = 0;
        CUniqueFd connection = seqpacket::Connect(socket.string(), error);
        if (connection.IsValid())
        {
            idle.push_back(std::move(connection));
        }
        else if (error == EAGAIN)
        {
            std::this_thread::sleep_for(1ms); // the server has not taken the queued ones yet
        }
        else
        {
            ADD_FAILURE() << "connect: " << std::strerror(error);
            break;
        }
    }
    EXPECT_EQ(static_cast<int>(idle.size()), count);
    return idle;
}

TEST(SimTransport, IdleConnectionsNeverLockAHostOutNorTakeTheUnitFromItsHolder)
{
    ServedUnit one;
    auto enumerator = CreateSimTransportEnumerator(Options(one.folder.Path()));
    auto holder = Open(*enumerator, one.Path());
    ASSERT_NE(holder, nullptr);
    const auto idle = IdleConnections(one.folder / "unit0", 300);

    // The holder goes on; discovery still gets its answer; a second host hears busy, and why.
    EXPECT_EQ(Write(*holder, simtest::Simple(2, 1)), 32u);
    EXPECT_EQ(Read(*holder).size(), 32u);
    std::vector<PresentDevice> devices;
    std::string reason;
    ASSERT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk) << reason;
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].answered);
    uint32_t error = 0;
    EXPECT_EQ(enumerator->OpenPath(one.Path(), error, reason), nullptr);
    EXPECT_EQ(error, kLinkBusy);
    EXPECT_NE(reason.find("in use by another program"), std::string::npos) << reason;

    // Once the holder lets go, the next host gets the unit despite the idle crowd.
    holder.reset();
    const auto more = IdleConnections(one.folder / "unit0", 300);
    auto next = Open(*enumerator, one.Path());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Write(*next, simtest::Simple(2, 2)), 32u);
    EXPECT_EQ(Read(*next).size(), 32u);
}

TEST(SimTransport, AUnitKeepsSixteenConnectionsAndTheSeventeenthClosesTheOldest)
{
    ServedUnit one;
    // Whether the unit answers a probe on fd: the connection is taken and served.
    const auto answers = [](int fd)
    {
        if (seqpacket::Send(fd, static_cast<uint8_t>(simwire::Tag::Probe), nullptr, 0, {}) !=
            seqpacket::Outcome::Done)
        {
            return false;
        }
        uint8_t answer[simwire::kClassSize + simwire::kMaxDescription];
        const auto received =
            seqpacket::Receive(fd, answer, sizeof answer, seqpacket::Clock::now() + 2s);
        return received.outcome == seqpacket::Outcome::Done &&
               received.tag == static_cast<uint8_t>(simwire::Tag::Present);
    };
    std::vector<CUniqueFd> connections;
    for (int i = 0; i < 17; ++i)
    {
        int error = 0;
        connections.push_back(seqpacket::Connect((one.folder / "unit0").string(), error));
        ASSERT_TRUE(connections.back().IsValid()) << std::strerror(error);
        ASSERT_TRUE(answers(connections.back().Get())) << "connection " << i;
    }
    uint8_t byte = 0;
    EXPECT_EQ(
        seqpacket::Receive(connections[0].Get(), &byte, 1, seqpacket::Clock::now() + 2s).outcome,
        seqpacket::Outcome::Closed);
    for (size_t i = 1; i < connections.size(); ++i)
    {
        EXPECT_TRUE(answers(connections[i].Get())) << "connection " << i;
    }
}

// The unit's end of one connection, played by the test: it takes what the host sends and
// answers what and when the test says.
class CScriptedUnit
{
public:
    explicit CScriptedUnit(const std::filesystem::path& socket) : m_listener(MakeMuteSocket(socket))
    {
    }
    void Accept() { m_connection.Reset(::accept(m_listener.Get(), nullptr, nullptr)); }
    int Fd() const { return m_connection.Get(); }
    // The next message from the host, waited for.
    Bytes Next()
    {
        Bytes message(simwire::kMaxPacketSize + 1);
        const ssize_t length = ::recv(m_connection.Get(), message.data(), message.size(), 0);
        message.resize(length > 0 ? static_cast<size_t>(length) : 0);
        return message;
    }
    void Send(simwire::Tag tag, const Bytes& payload = {})
    {
        Bytes message{static_cast<uint8_t>(tag)};
        message.insert(message.end(), payload.begin(), payload.end());
        ASSERT_EQ(::send(m_connection.Get(), message.data(), message.size(), 0),
                  static_cast<ssize_t>(message.size()));
    }
    void SendTaken(uint32_t count) { Send(simwire::Tag::Taken, simtest::CBytes().U32(count)); }
    // Answers the next packet at once: count taken, then reply when not empty.
    std::thread AnswerNext(uint32_t count, Bytes reply)
    {
        return std::thread(
            [this, count, reply]
            {
                Next();
                SendTaken(count);
                if (!reply.empty())
                {
                    Send(simwire::Tag::Reply, reply);
                }
            });
    }

private:
    CUniqueFd m_listener;
    CUniqueFd m_connection;
};

TEST(SimTransport, WhatAUnitSaysOfItselfIsListedWithNothingThatActsOnATerminal)
{
    CTestFolder folder;
    CScriptedUnit unit(folder / "odd");
    std::thread answer(
        [&]
        {
            unit.Accept();
            unit.Next();
            const InterfaceGuid& guid = kDisplayUnitInterfaceGuid;
            simtest::CBytes present;
            present.U32(guid.data1).U16(guid.data2).U16(guid.data3);
            for (const uint8_t byte : guid.data4)
            {
                present.U8(byte);
            }
            unit.Send(simwire::Tag::Present, present.Text("unit\x1b]0;retitled\x07\n\xff"));
        });
    auto enumerator = CreateSimTransportEnumerator(Options(folder.Path()));
    std::vector<PresentDevice> devices;
    std::string reason;
    EXPECT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk) << reason;
    answer.join();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].answered);
    EXPECT_EQ(devices[0].description, "unit\\x1B]0;retitled\\x07\\x0A\\xFF");
}

TEST(SimTransport, AnOpeningGivenAnEndWaitsNoLongerAndItsChannelThenMovesNothing)
{
    // Waits of a minute each: only the end given to the openings lets this test finish.
    CTestFolder folder;
    CScriptedUnit unit(folder / "unit0");
    const CUniqueFd full = MakeMuteSocket(folder / "full");
    std::vector<CUniqueFd> queued;
    for (int error = 0; error != EAGAIN;)
    {
        queued.push_back(seqpacket::Connect((folder / "full").string(), error));
    }
    auto enumerator = CreateSimTransportEnumerator(Options(folder.Path(), 60s));

    // Its queue of connections stays full: it took none in time, which is no answer.
    uint32_t error = 0;
    std::string reason;
    EXPECT_EQ(enumerator->OpenPathBy("sim:" + (folder / "full").string(),
                                     seqpacket::Clock::now() + 200ms, error, reason),
              nullptr);
    EXPECT_EQ(error, kLinkNotAnswering);
    EXPECT_NE(reason.find("took no connection in time"), std::string::npos) << reason;

    // The claim goes unanswered until the end: granted then, and nothing more is sent.
    auto channel = enumerator->OpenPathBy("sim:" + (folder / "unit0").string(),
                                          seqpacket::Clock::now() + 200ms, error, reason);
    ASSERT_NE(channel, nullptr) << reason;
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 1)), 0u);
    EXPECT_EQ(channel->LastError(), kLinkNotAnswering);
    EXPECT_TRUE(Read(*channel).empty());
    EXPECT_EQ(channel->LastError(), kLinkNotAnswering);
    channel->Reset();
    unit.Accept();
    EXPECT_EQ(unit.Next(), Bytes{'C'});
    uint8_t more = 0;
    EXPECT_EQ(::recv(unit.Fd(), &more, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(SimTransport, AnswersThatComeAfterTheirWaitAreNeverTakenForTheNextOnes)
{
    CTestFolder folder;
    CScriptedUnit unit(folder / "unit0");
    auto enumerator = CreateSimTransportEnumerator(Options(folder.Path(), 100ms));
    // The claim goes unanswered: granted when its wait is over.
    auto channel = Open(*enumerator, "sim:" + (folder / "unit0").string());
    ASSERT_NE(channel, nullptr);
    unit.Accept();
    EXPECT_EQ(unit.Next(), Bytes{'C'});

    // The claim's answer, the count and the reply of a packet all come after the Write gave up.
    const Bytes late = simtest::Head(2, 1, 0).Zeros(20);
    EXPECT_EQ(Write(*channel, simtest::Simple(2, 1)), 0u);
    EXPECT_EQ(unit.Next().at(0), 'P');
    unit.Send(simwire::Tag::Granted);
    unit.SendTaken(32);
    unit.Send(simwire::Tag::Reply, late);
    const Bytes second = simtest::Head(3, 2, 0).Zeros(20);
    std::thread answer = unit.AnswerNext(7, second);
    EXPECT_EQ(Write(*channel, simtest::Simple(3, 2)), 7u);
    EXPECT_EQ(Read(*channel), second);
    answer.join();

    // A reply that comes after the Read gave up.
    answer = unit.AnswerNext(32, {});
    EXPECT_EQ(Write(*channel, simtest::Simple(3, 3)), 32u);
    answer.join();
    EXPECT_TRUE(Read(*channel).empty());
    unit.Send(simwire::Tag::Reply, late);
    const Bytes fourth = simtest::Head(3, 4, 0).Zeros(20);
    answer = unit.AnswerNext(5, fourth);
    EXPECT_EQ(Write(*channel, simtest::Simple(3, 4)), 5u);
    EXPECT_EQ(Read(*channel), fourth);
    answer.join();
    EXPECT_FALSE(IsGone(*channel));
}

// AddUnit may clear away a socket only when nobody listens on it. A regular file and a socket with
// a live listener are refused, each with its own reason, and must survive both the attempt and the
// end of the server.
TEST(SimTransport, AServerReplacesOnlyStaleSocketsAndLeavesOtherFilesAlone)
{
    CTestFolder folder;
    MakeStaleSocket(folder / "stale");
    std::ofstream(folder / "file") << "keep me";
    CUniqueFd live = MakeMuteSocket(folder / "live");
    CSimulatedUnit unit(Named("unit0"));
    {
        // The inner scope destroys the server before the last checks, which then show that it
        // removed the one socket it had made and nothing more.
        CSimServer server;
        std::string reason;
        EXPECT_TRUE(server.AddUnit(folder / "stale", unit, reason)) << reason;
        EXPECT_FALSE(server.AddUnit(folder / "file", unit, reason));
        EXPECT_NE(reason.find("not a socket"), std::string::npos) << reason;
        EXPECT_FALSE(server.AddUnit(folder / "live", unit, reason));
        EXPECT_NE(reason.find("already served"), std::string::npos) << reason;
        // Refused paths must not be listed, or the server could take them for its own when it
        // cleans up.
        EXPECT_EQ(server.SocketPaths(), std::vector<std::filesystem::path>{folder / "stale"});
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "stale"));
    EXPECT_EQ(ReadFileText(folder / "file"), "keep me");
    EXPECT_TRUE(std::filesystem::is_socket(folder / "live"));
}

// The probe's answer: class, description, and (asked with the serial form) a zero byte and the
// serial number.
Bytes Probe(const std::filesystem::path& socket, const Bytes& form)
{
    int error = 0;
    CUniqueFd fd = seqpacket::Connect(socket.string(), error);
    EXPECT_TRUE(fd.IsValid()) << error;
    EXPECT_EQ(seqpacket::Send(fd.Get(), static_cast<uint8_t>(simwire::Tag::Probe), form.data(),
                              static_cast<uint32_t>(form.size()), {}),
              seqpacket::Outcome::Done);
    Bytes answer(1024);
    const auto received =
        seqpacket::Receive(fd.Get(), answer.data(), static_cast<uint32_t>(answer.size()),
                           seqpacket::Clock::now() + 2s);
    EXPECT_EQ(received.outcome, seqpacket::Outcome::Done);
    EXPECT_EQ(received.tag, static_cast<uint8_t>(simwire::Tag::Present));
    answer.resize(received.size);
    return answer;
}

TEST(SimTransport, SerialNumbersTravelWithTheProbeAndOlderPeersStillUnderstandEachOther)
{
    CTestFolder folder;
    SimUnitConfig withSerial = Named("a");
    withSerial.serial = "LU-0042";
    CSimulatedUnit a(withSerial), b(Named("b"));
    CServedUnits served;
    served.Add(folder / "a", a);
    served.Add(folder / "b", b);
    served.Start();

    std::vector<PresentDevice> devices;
    std::string reason;
    auto enumerator = CreateSimTransportEnumerator(Options(folder.Path()));
    ASSERT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk) << reason;
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serial, "LU-0042");
    EXPECT_EQ(devices[0].description, a.Description()); // the serial number stays out of it
    EXPECT_EQ(devices[1].serial, "") << "a unit without one has none";

    // An older host asks without the form: the plain answer, no zero byte, no serial number.
    const Bytes plain = Probe(folder / "a", {});
    EXPECT_EQ(plain.size(), simwire::kClassSize + a.Description().size());
    EXPECT_EQ(std::find(plain.begin() + simwire::kClassSize, plain.end(), 0), plain.end());
    const Bytes asked = Probe(folder / "a", {simwire::kProbeWithSerial});
    const std::string tail(asked.end() - 8, asked.end());
    EXPECT_EQ(tail, std::string("\0LU-0042", 8));

    // An older unit ignores the form and answers without the zero byte: no serial number, and
    // its whole text is its description.
    CScriptedUnit old(folder / "c-old");
    std::thread answer(
        [&old]
        {
            old.Accept();
            old.Next();
            Bytes present(simwire::kClassSize, 0);
            StoreLe32(present.data(), kDisplayUnitInterfaceGuid.data1);
            StoreLe16(present.data() + 4, kDisplayUnitInterfaceGuid.data2);
            StoreLe16(present.data() + 6, kDisplayUnitInterfaceGuid.data3);
            std::memcpy(present.data() + 8, kDisplayUnitInterfaceGuid.data4, 8);
            const std::string text = "an older unit";
            present.insert(present.end(), text.begin(), text.end());
            old.Send(simwire::Tag::Present, present);
        });
    ASSERT_EQ(enumerator->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk) << reason;
    answer.join();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[2].path, "sim:" + (folder / "c-old").string());
    EXPECT_EQ(devices[2].description, "an older unit");
    EXPECT_EQ(devices[2].serial, "");
}

} // namespace
