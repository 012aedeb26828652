// The simulated unit's answers to the packet protocol, request bytes against reply bytes, over
// the in-process channel.
#include "SimulatedUnit.h"
#include "ByteOrder.h"
#include "InProcessUnits.h"
#include "LinkErrors.h"
#include "SimPackets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using simtest::CBytes;
using simtest::Head;

namespace
{

using Bytes = std::vector<uint8_t>;

// Both halves of one round trip: what Write returned, and what Read then gave. An empty reply
// means the unit did not answer, or that the answer did not fit.
struct Exchange
{
    uint32_t taken = 0;
    Bytes reply;
};

// Reads even when the unit took nothing, so that an unexpected answer to a refused packet shows up
// as well. A small capacity lets a test provoke a lost reply.
Exchange Send(IDeviceChannel& channel, const Bytes& request, uint32_t capacity = 15360)
{
    Exchange result;
    result.taken = channel.Write(request.data(), static_cast<uint32_t>(request.size()));
    Bytes buffer(capacity);
    buffer.resize(channel.Read(buffer.data(), capacity));
    result.reply = buffer;
    return result;
}

// Small enough to write the replies out by hand: five files at two per page give pages of 2, 2 and
// 1, and a capture is 6 bytes.
SimUnitConfig SmallUnit()
{
    SimUnitConfig config;
    config.files = MakeFileEntries(5);
    config.filesPerPage = 2;
    config.sampleBytes = 6;
    return config;
}

// One 16-byte entry of the file list, which must agree with what MakeFileEntries produces. For id
// 2 it holds 2, 8192, 0x80200000 and 0.
Bytes FileEntry(uint32_t id)
{
    return CBytes().U32(id).U32(id * 4096).U32(0x80000000 + id * 0x100000).U32(0);
}

TEST(SimulatedUnit, AnswersEachCommandAsTheProtocolLaysItOut)
{
    struct Case
    {
        const char* what;
        std::vector<Bytes> before; // exchanges that set the unit up
        Bytes request;
        Bytes reply;
    };
    const Bytes twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Some replies follow from arithmetic. 5 + 0xFFFFFFFF wraps to 4 in 32 bits. Twelve bytes
    // stored at 0x1000 and read from 0x1002 start at the third one, and a read of 100 bytes from
    // 0x1008 finds only the last 4. The file list takes a zero-based start, so 4 gives entry 5
    // alone and 5 gives none, while the total stays 5. A second capture starts at 14 instead of 0
    // again.
    const Case cases[] = {
        {"identify",
         {},
         simtest::Simple(2, 7),
         Head(2, 7, 0).U32(2).U32(0x07001100).U32(0).Zeros(8)},
        {"command 3 is echoed", {}, simtest::Simple(3, 8), Head(3, 8, 0).Zeros(20)},
        {"command 4 answers the sum of its two values",
         {},
         simtest::Simple(4, 9, {5, 0xFFFFFFFF}),
         Head(4, 9, 0).U32(4).Zeros(16)},
        {"memory write reports the bytes written",
         {},
         simtest::Write(10, 0x80000000, twelve),
         Head(5, 10, 0).U32(0x80000000).U32(12).Zeros(12)},
        {"memory read returns what was written",
         {simtest::Write(1, 0x1000, twelve)},
         simtest::Read(11, 0x1002, 4),
         Head(5, 11, 4).U32(0x1002).Zeros(16).Raw({3, 4, 5, 6})},
        {"memory read stops at the end of what was written",
         {simtest::Write(1, 0x1000, twelve)},
         simtest::Read(12, 0x1008, 100),
         Head(5, 12, 4).U32(0x1008).Zeros(16).Raw({9, 10, 11, 12})},
        {"memory read of unwritten memory returns nothing",
         {simtest::Write(1, 0x1000, twelve)},
         simtest::Read(13, 0x2000, 16),
         Head(5, 13, 0).U32(0x2000).Zeros(16)},
        {"first page of the file list",
         {},
         simtest::Simple(6, 14, {0}),
         Head(6, 14, 32).U32(0).U32(2).U32(5).Zeros(8).Raw(FileEntry(1)).Raw(FileEntry(2))},
        {"last page holds what is left",
         {},
         simtest::Simple(6, 15, {4}),
         Head(6, 15, 16).U32(0).U32(1).U32(5).Zeros(8).Raw(FileEntry(5))},
        {"past the end the page is empty",
         {},
         simtest::Simple(6, 16, {5}),
         Head(6, 16, 0).U32(0).U32(0).U32(5).Zeros(8)},
        {"samples of channel 1",
         {},
         simtest::Simple(7, 17, {1}),
         Head(7, 17, 6).Zeros(20).Raw({0, 2, 4, 6, 8, 10})},
        {"a second capture of channel 1 moves on",
         {simtest::Simple(7, 1, {1})},
         simtest::Simple(7, 18, {1}),
         Head(7, 18, 6).Zeros(20).Raw({14, 16, 18, 20, 22, 24})},
        {"samples of a channel that does not exist",
         {},
         simtest::Simple(7, 19, {3}),
         Head(7, 19, 0).Zeros(20)},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new unit, as memory and the position of a channel's samples carry over
        // from one request to the next.
        CSimulatedUnit unit(SmallUnit());
        CInProcessChannel channel(unit);
        for (const Bytes& setup : c.before)
        {
            // A setup step that got no answer ends the test here, where the cause is plain, and
            // not as a puzzling mismatch below.
            ASSERT_FALSE(Send(channel, setup).reply.empty()) << c.what;
        }
        const Exchange exchange = Send(channel, c.request);
        EXPECT_EQ(exchange.taken, c.request.size()) << c.what;
        EXPECT_EQ(exchange.reply, c.reply) << c.what;
    }
}

// Uses values other than those in the identify case above, so that a fixed answer would fail. The
// reply carries the whole version word, whereas the description shows it as 0.03 and spells out
// the boot code flag.
TEST(SimulatedUnit, IdentifiesWithItsConfiguredIdentity)
{
    SimUnitConfig config;
    config.machineType = 1;
    config.softwareVersion = 0x0000033B;
    config.bootCode = true;
    CSimulatedUnit unit(config);
    CInProcessChannel channel(unit);
    EXPECT_EQ(Send(channel, simtest::Simple(2, 1)).reply,
              Bytes(Head(2, 1, 0).U32(1).U32(0x0000033B).U32(1).Zeros(8)));
    EXPECT_EQ(unit.Description(), "simulated display unit unit0 (type 1, version 0.03, boot code)");
}

// simtest::Write picks mode 2 for address 0xFFFFFFFF. As an ordinary write, these eight bytes
// would run past the end of the address space; in this mode they are accepted, kept in
// LastPreWrite and never reach memory.
TEST(SimulatedUnit, KeepsThePreWriteApartFromMemory)
{
    CSimulatedUnit unit(SimUnitConfig{});
    CInProcessChannel channel(unit);
    const Bytes eight = {'B', 'M', 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Send(channel, simtest::Write(1, 0xFFFFFFFF, eight)).reply,
              Bytes(Head(5, 1, 0).U32(0xFFFFFFFF).U32(8).Zeros(12)));
    ASSERT_TRUE(unit.LastPreWrite().has_value());
    EXPECT_EQ(unit.LastPreWrite()->address, 0xFFFFFFFFu);
    EXPECT_EQ(unit.LastPreWrite()->bytes, eight);
    EXPECT_TRUE(unit.Memory().Regions().empty());
}

// What the unit does with packets it cannot carry out: how much it takes, whether it answers,
// what it reports, and that it says why.
TEST(SimulatedUnit, RefusesOrIgnoresBadPacketsAndSaysWhy)
{
    struct Case
    {
        const char* what;
        Bytes request;
        uint32_t taken;
        Bytes reply;
        const char* notice;
    };
    const Bytes header = simtest::Simple(2, 1);
    Bytes wrongSignature = header;
    wrongSignature[0] = 'X';
    // There are three outcomes. Malformed or unknown packets are taken whole but get no reply. A
    // packet of 32 + 15329 = 15361 bytes is one over the buffer, and nothing of it is taken. A
    // memory write that is well formed but impossible is answered with 0 bytes written: 17 bytes
    // from 0xFFFFFFF0 end one past the 32-bit range, where 16 would just reach its end.
    const Case cases[] = {
        {"shorter than a header", Bytes(header.begin(), header.end() - 1), 31, {}, "shorter than"},
        {"wrong signature", wrongSignature, 32, {}, "is not \"QM\""},
        {"size disagrees with DataLength",
         Head(5, 1, 10).Zeros(20).Raw({1, 2, 3, 4}),
         36,
         {},
         "declares 32 + 10"},
        {"unknown command", simtest::Simple(9, 1), 32, {}, "unknown command 9"},
        {"unknown memory mode", simtest::Memory(1, 0, 0x1000, 4, 3), 32, {}, "unknown mode 3"},
        {"larger than the unit's buffer",
         Head(5, 1, 15329).Zeros(20 + 15329),
         0,
         {},
         "does not fit the 15360-byte buffer"},
        {"Length differs from DataLength", simtest::Memory(1, 4, 0x1000, 8, 0).Raw({1, 2, 3, 4}),
         36, Head(5, 1, 0).U32(0x1000).U32(0).Zeros(12), "nothing written"},
        {"write past the end of the address space", simtest::Write(1, 0xFFFFFFF0, Bytes(17, 1)), 49,
         Head(5, 1, 0).U32(0xFFFFFFF0).U32(0).Zeros(12), "passes the end"},
    };
    for (const Case& c : cases)
    {
        CSimulatedUnit unit(SimUnitConfig{});
        std::vector<std::string> notices;
        // Lines are collected, not just searched, so that the test can demand exactly one notice
        // per bad packet.
        unit.SetLog([&](const std::string& line) { notices.push_back(line); });
        CInProcessChannel channel(unit);
        const Exchange exchange = Send(channel, c.request);
        EXPECT_EQ(exchange.taken, c.taken) << c.what;
        EXPECT_EQ(exchange.reply, c.reply) << c.what;
        EXPECT_TRUE(unit.Memory().Regions().empty()) << c.what;
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_NE(notices[0].find(c.notice), std::string::npos) << c.what << ": " << notices[0];
        // rfind from position 0 matches only at the very start. The notice must open with the
        // unit's name and the packet's number, and even a packet that was not taken counts as #1.
        EXPECT_EQ(notices[0].rfind("unit0 #1: ", 0), 0u) << notices[0];

        // The unit is still in step: the next packet is answered normally.
        EXPECT_EQ(Send(channel, simtest::Simple(3, 2)).reply, Bytes(Head(3, 2, 0).Zeros(20)))
            << c.what;
    }
}

// Each separate region costs the unit an entry of its own, so scattered small writes could make it
// grow without end. The test fills the unit to its limit and then shows which writes are still
// accepted.
TEST(SimulatedUnit, KeepsABoundedNumberOfRegionsHoweverTheWritesAreScattered)
{
    CSimulatedUnit unit(SimUnitConfig{});
    std::vector<std::string> notices;
    unit.SetLog([&](const std::string& line) { notices.push_back(line); });
    CInProcessChannel channel(unit);
    uint32_t sequence = 0;
    // The bytes written, as the reply of a one-byte write at address reports them.
    const auto writeOne = [&](uint32_t address)
    {
        const Exchange exchange = Send(channel, simtest::Write(++sequence, address, {0x5A}));
        EXPECT_EQ(exchange.reply.size(), 32u) << address;
        // The count written is the second word after the 12-byte head, at bytes 16 to 19. A reply
        // too short to hold it gives 99, which no one-byte write can report, so the caller's check
        // fails without reading past the end.
        return exchange.reply.size() < 20 ? 99u : LoadLe32(exchange.reply.data() + 16);
    };

    // One-byte writes with a gap after each: every one starts a region of its own, up to the
    // limit; the next one apart is refused and stores nothing.
    constexpr uint32_t kBase = 0x10000000;
    const auto limit = static_cast<uint32_t>(CSimulatedUnit::kMaxRegions);
    for (uint32_t i = 0; i < limit; ++i)
    {
        // Only even offsets are written, so the odd byte between two regions stays empty and keeps
        // them from merging. ASSERT stops at the first failure instead of repeating it thousands
        // of times.
        ASSERT_EQ(writeOne(kBase + 2 * i), 1u) << i;
    }
    EXPECT_TRUE(notices.empty());
    // With a limit of 4096 the last region is at offset 8190 and this write at 8193, so it touches
    // nothing and would need a region of its own.
    EXPECT_EQ(writeOne(kBase + 2 * limit + 1), 0u);
    EXPECT_EQ(unit.Memory().Regions().size(), limit);
    EXPECT_EQ(unit.Memory().StoredBytes(), limit);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("4096 separate regions"), std::string::npos) << notices[0];

    // Writes that join a region still go in: one right behind the last region, one that fills
    // a gap and joins two regions; then a region of its own fits again.
    EXPECT_EQ(writeOne(kBase + 2 * (limit - 1) + 1), 1u);
    // Offset 1 lies between the regions at 0 and 2 and turns the three bytes into one region: 4096
    // become 4095, which leaves room for the next separate write.
    EXPECT_EQ(writeOne(kBase + 1), 1u);
    EXPECT_EQ(unit.Memory().Regions().size(), limit - 1);
    EXPECT_EQ(writeOne(0x20000000), 1u);
    EXPECT_EQ(unit.Memory().Regions().size(), limit);
}

TEST(SimulatedUnit, ResetDropsTheUnreadReplyAndNothingElse)
{
    CSimulatedUnit unit(SimUnitConfig{});
    CInProcessChannel channel(unit);
    const Bytes write = simtest::Write(1, 0x100, {7, 7});
    // Calls Write directly because Send would read the reply, and the reset is meant to find it
    // still waiting.
    ASSERT_EQ(channel.Write(write.data(), static_cast<uint32_t>(write.size())), write.size());
    channel.Reset();
    uint8_t buffer[64];
    EXPECT_EQ(channel.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(unit.Resets(), 1u);
    // The write was carried out before the reset, and its bytes must stay: only the answer is
    // dropped.
    EXPECT_EQ(unit.Memory().Regions().at(0x100), Bytes({7, 7}));
    // The sequence number 2 in the answer proves that the dropped reply does not turn up late.
    EXPECT_EQ(Send(channel, simtest::Simple(3, 2)).reply, Bytes(Head(3, 2, 0).Zeros(20)));
}

// Tests both sides of the boundary: the reply has 32 bytes, so 31 is too little and gives nothing,
// while exactly 32 is enough.
TEST(SimulatedUnit, AReplyLargerThanTheReadIsLostNotCut)
{
    CSimulatedUnit unit(SimUnitConfig{});
    CInProcessChannel channel(unit);
    EXPECT_TRUE(Send(channel, simtest::Simple(2, 1), 31).reply.empty());
    EXPECT_EQ(Send(channel, simtest::Simple(2, 2), 32).reply.size(), 32u);
}

TEST(SimulatedUnit, InProcessEnumeratorOffersUnitsOfTheAskedClass)
{
    CSimulatedUnit first(SimUnitConfig{});
    SimUnitConfig otherConfig;
    otherConfig.name = "other";
    // Changing a single bit of the class is enough to keep this unit out of the list.
    otherConfig.interfaceClass.data1 ^= 1;
    CSimulatedUnit other(otherConfig);
    CInProcessEnumerator enumerator;
    enumerator.Add("a", first);
    enumerator.Add("b", other);

    std::vector<PresentDevice> devices;
    std::string reason;
    ASSERT_EQ(enumerator.List(kDisplayUnitInterfaceGuid, devices, reason), 0u);
    ASSERT_EQ(devices.size(), 1u);
    // The path is "inproc:" followed by the name given to Add, and OpenPath takes it back in the
    // same form.
    EXPECT_EQ(devices[0].path, "inproc:a");

    uint32_t error = 0;
    auto channel = enumerator.OpenPath("inproc:a", error, reason);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Send(*channel, simtest::Simple(3, 1)).reply, Bytes(Head(3, 1, 0).Zeros(20)));
    // A name that was never added is reported as an invalid parameter, with a reason, and yields
    // no channel.
    EXPECT_EQ(enumerator.OpenPath("inproc:zz", error, reason), nullptr);
    EXPECT_EQ(error, kLinkInvalidParameter);
    EXPECT_FALSE(reason.empty());
}

} // namespace
