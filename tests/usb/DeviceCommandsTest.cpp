// The unit's commands: request layouts, reply handling, the state Identify keeps, and the
// bounded repeats of the paged commands.
#include "DeviceCommands.h"
#include "LinkFakes.h"
#include "USBInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace
{

using usbtest::ChannelScript;
using usbtest::Le16;
using usbtest::Le32;
using usbtest::Packet;
using usbtest::Unstamped;

// Each test drives a real CUSBInterface through one scripted unit: replies are queued in script
// before a command runs, and the bytes the command sent are read back from writes afterwards.
// enumerator is declared before link, so it is built before link's constructor takes it and is
// still alive while link is destroyed.
class DeviceCommands : public ::testing::Test
{
protected:
    DeviceCommands() : link(enumerator)
    {
        // The unit must be listed before Open, which gets its devices from the enumerator. The
        // opened channel records into this same script object, because OpenPath passes unit.script
        // on to it.
        enumerator.units.push_back({"fake:0", "first"});
        script = enumerator.units[0].script;
        EXPECT_EQ(link.Open(), 0u);
    }

    // Needs at least one write, since back() on an empty vector is undefined. The reference points
    // into writes, so fetch it again after each further command or clear.
    const std::vector<uint8_t>& LastRequest() const { return script->writes.back(); }

    usbtest::CFakeEnumerator enumerator;
    std::shared_ptr<ChannelScript> script;
    CUSBInterface link;
};

// Byte i is seed + 7 * i modulo 256: seed 3 gives 3, 10, 17 and goes from 255 at index 36 to 6 at
// index 37. Neighbouring bytes differ, so data shifted by one place does not compare equal.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// ---- Identify ----

TEST_F(DeviceCommands, IdentifyStoresWhatTheUnitSaysAndTheDataLimitOnlyForType2)
{
    struct Case
    {
        uint32_t type, version, boot;
        uint32_t limitAfter;
    };
    const Case cases[] = {
        {2, 0x07001100, 0, 992},
        {1, 0x06000500, 1, 500},
        {3, 0x01000000, 0, 500},
    };
    for (const Case& c : cases)
    {
        // Reset for each case, so that 992 can come only from the type 2 reply and 500 shows that
        // types 1 and 3 left the limit alone.
        link.m_MaxDataBytes = 500;
        script->replies.push_back(
            Packet(kCmdIdentify, {{12, c.type}, {16, c.version}, {20, c.boot}}));
        uint32_t type = 0xDEAD, version = 0xDEAD, boot = 0xDEAD;
        ASSERT_EQ(link.Identify(&type, &version, &boot), 0) << c.type;
        EXPECT_EQ(Unstamped(LastRequest()), Packet(kCmdIdentify))
            << "request: command 2, nothing else";
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(boot, c.boot);
        EXPECT_EQ(link.m_MachineType, c.type);
        EXPECT_EQ(link.m_SoftwareVersion, c.version);
        EXPECT_EQ(link.m_IsBootCode, c.boot);
        EXPECT_EQ(link.m_MaxDataBytes, c.limitAfter);
    }
}

TEST_F(DeviceCommands, IdentifyThatFailsChangesNothing)
{
    script->replies.push_back(Packet(kCmdIdentify, {{12, 2}, {16, 0x07001100}, {20, 0}}));
    ASSERT_EQ(link.Identify(), 0);
    // Moved away from 992 by hand, so a failed call that applied the type 2 limit again would be
    // noticed.
    link.m_MaxDataBytes = 100;

    // The first reply holds values that all differ from the stored ones (type 1 against 2, boot 1
    // against 0), so storing them before checking the command number would show. The empty reply
    // makes the channel's Read return 0.
    const std::vector<uint8_t> failures[] = {
        Packet(kCmdCommand3, {{12, 1}, {16, 0x01000000}, {20, 1}}), // another command's reply
        {},                                                         // no reply
    };
    for (const std::vector<uint8_t>& reply : failures)
    {
        script->replies.push_back(reply);
        uint32_t type = 0xDEAD, version = 0xDEAD, boot = 0xDEAD;
        EXPECT_EQ(link.Identify(&type, &version, &boot), -1);
        EXPECT_EQ(type, 0xDEADu);
        EXPECT_EQ(version, 0xDEADu);
        EXPECT_EQ(boot, 0xDEADu);
        EXPECT_EQ(link.m_MachineType, 2u);
        EXPECT_EQ(link.m_SoftwareVersion, 0x07001100u);
        EXPECT_EQ(link.m_IsBootCode, 0u);
        EXPECT_EQ(link.m_MaxDataBytes, 100u);
    }
}

// ---- commands 3 and 4 ----

TEST_F(DeviceCommands, Command4SendsTwoValuesAndReturnsTheAnswer)
{
    script->replies.push_back(Packet(kCmdCommand4, {{12, 0xCAFEF00D}}));
    uint32_t answer = 0;
    ASSERT_EQ(link.SendCommand4(&answer, 0x11223344, 0x55667788), 0);
    EXPECT_EQ(Unstamped(LastRequest()), Packet(kCmdCommand4, {{12, 0x11223344}, {16, 0x55667788}}));
    EXPECT_EQ(answer, 0xCAFEF00Du);

    script->replies.push_back(Packet(kCmdCommand4, {{12, 5}}));
    // The answer pointer is optional: with null the command still succeeds and the answer word is
    // dropped.
    EXPECT_EQ(link.SendCommand4(nullptr, 1, 2), 0);

    answer = 9;
    // The 5 at offset 12 sits where a genuine answer would be, so answer keeps its 9 only if the
    // reply's command number is checked first.
    script->replies.push_back(Packet(kCmdCommand3, {{12, 5}}));
    EXPECT_EQ(link.SendCommand4(&answer, 1, 2), -1);
    EXPECT_EQ(answer, 9u);
}

// ---- WriteMemory ----

TEST_F(DeviceCommands, WriteMemoryOfAFullChunkIsOne1024BytePacket)
{
    // 992 data bytes behind the 32-byte header fill the 1024-byte packet exactly.
    const std::vector<uint8_t> data = Pattern(992, 3);
    script->replies.push_back(Packet(kCmdMemory, {{16, 992}}));
    EXPECT_EQ(link.WriteMemory(0x00200000, 992, data.data(), 1, 8), 992u);

    const std::vector<uint8_t>& packet = LastRequest();
    ASSERT_EQ(packet.size(), 1024u);
    EXPECT_EQ(Le16(packet, 2), kCmdMemory);
    EXPECT_EQ(Le32(packet, 8), 992u);         // DataLength
    EXPECT_EQ(Le32(packet, 12), 0x00200000u); // Address
    EXPECT_EQ(Le32(packet, 16), 992u);        // Length
    EXPECT_EQ(Le16(packet, 20), 8u);          // Option1
    EXPECT_EQ(Le16(packet, 22), 1u);          // Option2
    EXPECT_EQ(Le16(packet, 24), 1u);          // Selector
    EXPECT_EQ(Le16(packet, 26), 0u);          // Mode
    EXPECT_EQ(Le32(packet, 28), 0u);
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 32, packet.end()), data);
}

TEST_F(DeviceCommands, WriteMemoryCases)
{
    // One byte more than the limit, so even the refused call has real data behind its pointer.
    const std::vector<uint8_t> data = Pattern(993, 1);
    struct Case
    {
        const char* why;
        uint32_t address, count;
        std::vector<uint8_t> reply;
        uint32_t result;
        // Tells a refusal from a failed exchange. Both return 0, but a count over the limit is
        // turned down before anything is written.
        bool sent;
        // The 16-bit word at offset 26: 2 for address 0xFFFFFFFF, 0 for the ordinary writes here.
        uint16_t mode;
    };
    const Case cases[] = {
        {"pre-write at the special address", 0xFFFFFFFF, 8, Packet(kCmdMemory, {{16, 8}}), 8, true,
         2},
        {"one byte over the limit", 0x1000, 993, {}, 0, false, 0},
        {"the unit's count is returned as it is", 0x1000, 100, Packet(kCmdMemory, {{16, 60}}), 60,
         true, 0},
        {"a reported 0 is failure", 0x1000, 100, Packet(kCmdMemory, {{16, 0}}), 0, true, 0},
        {"wrong reply", 0x1000, 100, Packet(kCmdIdentify, {{16, 100}}), 0, true, 0},
        {"no reply", 0x1000, 100, {}, 0, true, 0},
    };
    link.m_MaxDataBytes = 992;
    for (const Case& c : cases)
    {
        script->writes.clear();
        script->replies.push_back(c.reply);
        EXPECT_EQ(link.WriteMemory(c.address, c.count, data.data(), 2, 8), c.result) << c.why;
        // Has to be an ASSERT, because LastRequest below needs a recorded write.
        ASSERT_EQ(script->writes.size(), c.sent ? 1u : 0u) << c.why;
        if (c.sent)
        {
            EXPECT_EQ(LastRequest().size(), 32u + c.count) << c.why;
            EXPECT_EQ(Le16(LastRequest(), 26), c.mode) << c.why;
        }
        // The refused call reads nothing, so its queued empty reply is still waiting here. Left in
        // place, it would be taken as the answer to the next case.
        script->replies.clear();
    }
}

TEST_F(DeviceCommands, DataLimitNeverLetsAPacketOutgrowItsBuffer)
{
    const std::vector<uint8_t> data = Pattern(PACKET_DATA_CAPACITY + 1, 0);
    // With the adjustable limit out of the way, the packet's own data capacity is the bound that
    // remains: one byte above it returns 0 and sends nothing.
    link.m_MaxDataBytes = 0xFFFFFFFF;
    EXPECT_EQ(link.WriteMemory(0, PACKET_DATA_CAPACITY + 1, data.data(), 1, 8), 0u);
    EXPECT_TRUE(script->writes.empty());
}

// ---- ReadMemory ----

// A unit with readable memory: answers reads of address/length from a pattern.
std::vector<uint8_t> MemoryReply(const std::vector<uint8_t>& request)
{
    const uint32_t address = Le32(request, 12);
    const uint32_t length = Le32(request, 16);
    std::vector<uint8_t> data(length);
    for (uint32_t i = 0; i < length; ++i)
    {
        // The value depends on the absolute address, not on the position in the chunk, so a chunk
        // read from or copied to the wrong place shows. Address 0x4000 gives 0, 0x4001 gives 13,
        // and 0x43E0, where the second 992-byte chunk begins, gives 96.
        data[i] = static_cast<uint8_t>((address + i) * 13);
    }
    return Packet(kCmdMemory, {{12, address}}, data);
}

TEST_F(DeviceCommands, ReadMemoryAsksInChunksOfTheLimitAtConsecutiveAddresses)
{
    // The reply queue is empty, so each read is answered from the latest request, whatever address
    // and length it asks for.
    script->respond = MemoryReply;
    std::vector<uint8_t> dest(2500);
    EXPECT_EQ(link.ReadMemory(0x4000, 2500, dest.data(), 3), 2500u);

    // 2500 = 992 + 992 + 516, which puts the requests at 0x4000, 0x43E0 and 0x47C0.
    const uint32_t expectedLengths[] = {992, 992, 516};
    ASSERT_EQ(script->writes.size(), 3u);
    uint32_t address = 0x4000;
    for (size_t i = 0; i < 3; ++i)
    {
        const std::vector<uint8_t>& request = script->writes[i];
        ASSERT_EQ(request.size(), 32u);
        EXPECT_EQ(Le16(request, 2), kCmdMemory);
        // A read request carries no data of its own; the wanted byte count goes in the word at
        // offset 16.
        EXPECT_EQ(Le32(request, 8), 0u);
        EXPECT_EQ(Le32(request, 12), address);
        EXPECT_EQ(Le32(request, 16), expectedLengths[i]);
        EXPECT_EQ(Le16(request, 20), 8u);
        EXPECT_EQ(Le16(request, 22), 1u);
        // The selector is 3 while the words on either side are 1, so a swap of fields would show.
        EXPECT_EQ(Le16(request, 24), 3u);
        EXPECT_EQ(Le16(request, 26), 1u);
        address += expectedLengths[i];
    }
    for (uint32_t i = 0; i < 2500; ++i)
    {
        ASSERT_EQ(dest[i], static_cast<uint8_t>((0x4000 + i) * 13)) << i;
    }
}

TEST_F(DeviceCommands, ReadMemoryAndFileInfoGiveUpASilentUnitAfterOneExchange)
{
    // Repeating an exchange the unit did not answer only multiplies the wait: a unit that
    // stops answering part-way costs one exchange, whatever the command.
    script->respond = MemoryReply;
    script->nothingMoved = kLinkNotAnswering;
    script->writeResults = {32, 0, 0, 0};
    std::vector<uint8_t> dest(2000);
    EXPECT_EQ(link.ReadMemory(0, 2000, dest.data(), 1), 992u);
    EXPECT_EQ(script->calls, "WRWXWXW");
    EXPECT_EQ(link.LastError(), kLinkNotAnswering);

    script->calls.clear();
    script->respond = nullptr;
    EXPECT_FALSE(link.FindFileInfo(7));
    EXPECT_EQ(script->calls, "WR");
}

TEST_F(DeviceCommands, ReadMemoryRepeatsABadStepAFewTimesAndNeverCopiesTooMuch)
{
    const std::vector<uint8_t> good = MemoryReply(Packet(kCmdMemory, {{12, 0}, {16, 992}}));
    std::vector<uint8_t> overLong = Packet(kCmdMemory, {}, Pattern(993, 9)); // asked for 992
    // The header declares 992 bytes but 100 follow it.
    std::vector<uint8_t> shortData = Packet(kCmdMemory, {}, Pattern(100, 9), 992);
    struct Case
    {
        const char* why;
        std::deque<std::vector<uint8_t>> replies;
        uint32_t result;
        std::vector<uint32_t> addresses; // of the requests, in order
    };
    // A step gets four tries, one request and three repeats, before the read gives up. The first
    // good chunk leaves 1008 of the 2000 bytes, so the second step asks at address 992. A header
    // without data is a valid answer that ends the read at once, while no reply is a failure and
    // is asked again.
    const Case cases[] = {
        {"an empty reply ends it early", {good, Packet(kCmdMemory)}, 992, {0, 992}},
        {"a failed step is asked again with the same address",
         {{}, good, Packet(kCmdMemory)},
         992,
         {0, 0, 992}},
        {"more data than asked for, every time",
         {overLong, overLong, overLong, overLong},
         0,
         {0, 0, 0, 0}},
        {"less data than declared, every time",
         {shortData, shortData, shortData, shortData},
         0,
         {0, 0, 0, 0}},
        {"no answer at all", {}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        script->writes.clear();
        // respond is not set here, so once these replies are used up each further read returns 0
        // bytes.
        script->replies = c.replies;
        // The 16 bytes past the requested 2000 catch an overrun, and the 0xEE fill reveals a
        // rejected reply that was copied before it was checked.
        std::vector<uint8_t> dest(2000 + 16, 0xEE);
        EXPECT_EQ(link.ReadMemory(0, 2000, dest.data(), 1), c.result) << c.why;
        std::vector<uint32_t> addresses;
        for (const std::vector<uint8_t>& request : script->writes)
        {
            addresses.push_back(Le32(request, 12));
        }
        EXPECT_EQ(addresses, c.addresses) << c.why;
        // Nothing beyond what was counted is touched.
        for (size_t i = c.result; i < dest.size(); ++i)
        {
            ASSERT_EQ(dest[i], 0xEE) << c.why << " at " << i;
        }
    }
}

// ---- FindFileInfo ----

std::vector<uint8_t> Entries(std::initializer_list<uint32_t> ids)
{
    std::vector<uint8_t> bytes;
    for (const uint32_t id : ids)
    {
        // An entry is 16 bytes: the id in little-endian order at 0 to 3, its low byte again at 12,
        // and fixed filler elsewhere. Id 14 gives 0E 00 00 00, A0 to A7, 0E, A9 AA AB. The
        // repeated byte makes the tails of two entries differ as well.
        const std::vector<uint8_t> entry = {static_cast<uint8_t>(id),
                                            static_cast<uint8_t>(id >> 8),
                                            static_cast<uint8_t>(id >> 16),
                                            static_cast<uint8_t>(id >> 24),
                                            0xA0,
                                            0xA1,
                                            0xA2,
                                            0xA3,
                                            0xA4,
                                            0xA5,
                                            0xA6,
                                            0xA7,
                                            static_cast<uint8_t>(id),
                                            0xA9,
                                            0xAA,
                                            0xAB};
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    return bytes;
}

// Offset 16 holds the number of entries on this page and offset 20 the total over all pages.
// Page({12, 13}, 5) says 2 of 5 and carries 32 bytes of entries.
std::vector<uint8_t> Page(std::initializer_list<uint32_t> ids, uint32_t total)
{
    return Packet(kCmdFileInfo, {{16, static_cast<uint32_t>(ids.size())}, {20, total}},
                  Entries(ids));
}

TEST_F(DeviceCommands, FindFileInfoWalksThePagesUntilItFindsTheEntry)
{
    script->replies = {Page({10, 11}, 5), Page({12, 13}, 5), Page({14}, 5)};
    uint8_t entry[16] = {};
    EXPECT_TRUE(link.FindFileInfo(14, entry));
    ASSERT_EQ(script->writes.size(), 3u);
    // Each request starts after the entries already seen: 0, then 0 + 2 = 2, then 2 + 2 = 4.
    const uint32_t indices[] = {0, 2, 4};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Unstamped(script->writes[i]), Packet(kCmdFileInfo, {{12, indices[i]}}));
    }
    const std::vector<uint8_t> expected = Entries({14});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), entry));
}

TEST_F(DeviceCommands, FindFileInfoEndsWithoutTheEntry)
{
    struct Case
    {
        const char* why;
        std::deque<std::vector<uint8_t>> replies;
        size_t requests;
    };
    // The failing case counts one good page plus four tries for the next. In the last case, two
    // pages of 0x80000000 entries add up to 2^32, which is 0 in 32 bits; the search must stop
    // there instead of starting over at index 0.
    const Case cases[] = {
        {"the total is reached", {Page({1, 2}, 3), Page({3}, 3)}, 2},
        {"an empty page", {Page({1, 2}, 9), Page({}, 9)}, 2},
        {"a step fails again and again", {Page({1}, 3)}, 1 + 4},
        {"a page count that would wrap the index",
         {Packet(kCmdFileInfo, {{16, 0x80000000}, {20, 0xFFFFFFFF}}, Entries({1})),
          Packet(kCmdFileInfo, {{16, 0x80000000}, {20, 0xFFFFFFFF}}, Entries({2}))},
         2},
    };
    for (const Case& c : cases)
    {
        script->writes.clear();
        script->replies = c.replies;
        uint8_t entry[16] = {};
        EXPECT_FALSE(link.FindFileInfo(99, entry)) << c.why;
        EXPECT_EQ(script->writes.size(), c.requests) << c.why;
        // The caller's buffer stays as it was when the search finds nothing.
        EXPECT_EQ(entry[0], 0) << c.why;
    }
}

TEST_F(DeviceCommands, FindFileInfoLooksOnlyAtEntriesThatArrived)
{
    // The first search leaves entry 7 in the third slot of the reply buffer.
    script->replies = {Page({5, 6, 7}, 3)};
    ASSERT_TRUE(link.FindFileInfo(7));
    // The second page claims three entries but delivers two: the stale third must not count.
    script->replies = {Packet(kCmdFileInfo, {{16, 3}, {20, 3}}, Entries({5, 6}), 48)};
    // The header declares 48 bytes, three entries of 16, but 32 arrive, so the third slot can
    // still hold id 7 from the search before. The search has to go by the bytes received, not by
    // the declared count.
    EXPECT_FALSE(link.FindFileInfo(7));
}

} // namespace
