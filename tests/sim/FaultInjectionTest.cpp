// Each injected fault shows at the packet it was set for, and nowhere else, as the host sees it
// over the in-process channel.
#include "FaultPlan.h"
#include "InProcessUnits.h"
#include "LinkErrors.h"
#include "SimPackets.h"
#include "SimulatedUnit.h"
#include "SoftwareImage.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace
{

// What the host saw of one packet.
struct Seen
{
    uint32_t attempts = 0;     // writes sent; the packet was taken by the last one unless it is 3
    uint32_t replySize = 0;    // 0: no reply
    uint16_t replyCommand = 0; // when the reply has one
    uint32_t written = 0;      // offset 16 of the reply, when it has one

    // Compares every field, so one check covers the whole exchange of a packet.
    bool operator==(const Seen&) const = default;
};

// Lets a failed comparison print the fields by name; without it the test library would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{attempts " << seen.attempts << ", reply " << seen.replySize << " bytes, cmd "
               << seen.replyCommand << ", written " << seen.written << "}";
}

constexpr uint32_t kPackets = 5;
// A packet without a fault: taken at the first write, answered with 32 bytes for command 5, all 8
// bytes reported written.
const Seen kNormal{1, 32, 5, 8};

// Five memory writes of 8 bytes at 0x1000, 0x1008, ..., each sent as the link sends a packet:
// up to three writes with a reset between them, then one read.
std::vector<Seen> WriteFive(IDeviceChannel& channel)
{
    std::vector<Seen> seen;
    // Numbering starts at 1 to match the packet numbers in the rules. Packet 3 therefore carries
    // eight bytes of value 3 for address 0x1010.
    for (uint32_t n = 1; n <= kPackets; ++n)
    {
        const std::vector<uint8_t> data(8, static_cast<uint8_t>(n));
        const auto packet = simtest::Write(n, 0x1000 + 8 * (n - 1), data);
        Seen s;
        // The loop leaves before the increment, so attempts holds the number of writes sent. There
        // is no reset after the third write, accepted or not.
        for (s.attempts = 1;; ++s.attempts)
        {
            if (channel.Write(packet.data(), static_cast<uint32_t>(packet.size())) != 0 ||
                s.attempts == 3)
            {
                break;
            }
            channel.Reset();
        }
        // The read is made even when all three writes were refused; a hung or vanished unit then
        // shows as a reply of size 0.
        uint8_t reply[64] = {};
        s.replySize = channel.Read(reply, sizeof reply);
        // A field is decoded only if the reply is long enough to hold it. The 16-byte short reply
        // thus has a command, but its written count stays 0.
        if (s.replySize >= 4)
        {
            s.replyCommand = static_cast<uint16_t>(reply[2] | reply[3] << 8);
        }
        if (s.replySize >= 20)
        {
            // The low two bytes are enough here, as a packet writes no more than 8 bytes.
            s.written = static_cast<uint32_t>(reply[16] | reply[17] << 8);
        }
        seen.push_back(s);
    }
    return seen;
}

// Goes through the same parser as the option text. A rule that does not parse is recorded as a
// failure, but the test goes on with what the parser left in the rule.
FaultRule Rule(FaultKind kind, const char* text)
{
    FaultRule rule;
    std::string error;
    EXPECT_TRUE(ParseFaultRule(kind, text, rule, error)) << error;
    return rule;
}

TEST(FaultInjection, EachFaultHitsItsPacketAndNoOther)
{
    // All three writes refused and nothing to read.
    const Seen dead{3, 0, 0, 0};
    struct Case
    {
        const char* what;
        FaultRule rule;
        std::map<uint32_t, Seen> differences; // by packet number; the others are normal
        std::map<uint32_t, size_t> memory;    // region start -> size afterwards
        ISimDevice::State state = ISimDevice::State::Answering;
    };
    // The five writes adjoin, so they end up as one region of 5 * 8 = 40 bytes.
    const std::map<uint32_t, size_t> all = {{0x1000, 40}};
    // "3:2" refuses packet 3 twice, so its third write is taken. With "cmd:5" the single refusal
    // applies to each packet anew. A write reported as 0 stores nothing: 16 bytes stay below the
    // gap at 0x1010 and 16 follow from 0x1018. The short one stores 4 of 8, which makes the first
    // region 20 bytes. Faults in the reply alone leave the memory complete, while hang and vanish
    // keep just the two packets before them.
    const Case cases[] = {
        {"refused twice", Rule(FaultKind::RefuseWrite, "3:2"), {{3, {3, 32, 5, 8}}}, all},
        {"refused once", Rule(FaultKind::RefuseWrite, "3"), {{3, {2, 32, 5, 8}}}, all},
        {"every write refused once",
         Rule(FaultKind::RefuseWrite, "cmd:5"),
         {{1, {2, 32, 5, 8}},
          {2, {2, 32, 5, 8}},
          {3, {2, 32, 5, 8}},
          {4, {2, 32, 5, 8}},
          {5, {2, 32, 5, 8}}},
         all},
        {"no reply", Rule(FaultKind::NoReply, "3"), {{3, {1, 0, 0, 0}}}, all},
        {"wrong command", Rule(FaultKind::WrongCommand, "3"), {{3, {1, 32, 6, 8}}}, all},
        {"short reply", Rule(FaultKind::ShortReply, "3"), {{3, {1, 16, 5, 0}}}, all},
        {"long reply", Rule(FaultKind::LongReply, "3"), {{3, {1, 33, 5, 8}}}, all},
        {"write reported as 0",
         Rule(FaultKind::WriteZero, "3"),
         {{3, {1, 32, 5, 0}}},
         {{0x1000, 16}, {0x1018, 16}}},
        {"write reported short",
         Rule(FaultKind::WriteShort, "3"),
         {{3, {1, 32, 5, 4}}},
         {{0x1000, 20}, {0x1018, 16}}},
        {"hang",
         Rule(FaultKind::Hang, "3"),
         {{3, dead}, {4, dead}, {5, dead}},
         {{0x1000, 16}},
         ISimDevice::State::Hung},
        {"vanish",
         Rule(FaultKind::Vanish, "3"),
         {{3, dead}, {4, dead}, {5, dead}},
         {{0x1000, 16}},
         ISimDevice::State::Gone},
        {"hang at the first memory transfer",
         Rule(FaultKind::Hang, "cmd:5"),
         {{1, dead}, {2, dead}, {3, dead}, {4, dead}, {5, dead}},
         {},
         ISimDevice::State::Hung},
        {"a fault for another command", Rule(FaultKind::NoReply, "cmd:2"), {}, all},
    };
    for (const Case& c : cases)
    {
        // A new unit and plan for every case, since stored memory, the state and the use of a
        // fault would otherwise carry over.
        CSimulatedUnit unit(SimUnitConfig{}, CFaultPlan({c.rule}));
        std::vector<std::string> notices;
        unit.SetLog([&](const std::string& line) { notices.push_back(line); });
        CInProcessChannel channel(unit);
        const std::vector<Seen> seen = WriteFive(channel);
        for (uint32_t n = 1; n <= kPackets; ++n)
        {
            const auto different = c.differences.find(n);
            // A packet not named in the case must look normal, which is how the test shows that a
            // fault does not spread to its neighbours.
            const Seen expected = different == c.differences.end() ? kNormal : different->second;
            EXPECT_EQ(seen[n - 1], expected) << c.what << ", packet " << n;
        }
        std::map<uint32_t, size_t> memory;
        for (const auto& [start, bytes] : unit.Memory().Regions())
        {
            memory[start] = bytes.size();
        }
        EXPECT_EQ(memory, c.memory) << c.what;
        EXPECT_EQ(unit.CurrentState(), c.state) << c.what;
        // The unit logs something exactly when a fault took effect; the rule for a command that is
        // never sent must leave the log empty.
        EXPECT_EQ(notices.empty(), c.differences.empty()) << c.what;
    }
}

TEST(FaultInjection, ACorruptedWriteStoresOneByteChangedAndReportsSuccess)
{
    CSimulatedUnit unit(SimUnitConfig{}, CFaultPlan({Rule(FaultKind::Corrupt, "3")}));
    CInProcessChannel channel(unit);
    const std::vector<Seen> seen = WriteFive(channel);
    for (const Seen& s : seen)
    {
        EXPECT_EQ(s, kNormal) << "the host sees nothing wrong";
    }
    const auto& regions = unit.Memory().Regions();
    ASSERT_EQ(regions.size(), 1u);
    const std::vector<uint8_t>& stored = regions.begin()->second;
    ASSERT_EQ(stored.size(), 40u);
    for (size_t i = 0; i < stored.size(); ++i)
    {
        // Bytes 0 to 7 hold 1, bytes 8 to 15 hold 2, and so on. Packet 3 starts at 16 and its byte
        // at offset 4 is inverted, so index 20 holds 0xFC in place of 3.
        const auto written = static_cast<uint8_t>(i / 8 + 1);
        EXPECT_EQ(stored[i], i == 16 + 4 ? static_cast<uint8_t>(~written) : written) << i;
    }
}

TEST(FaultInjection, AGoneUnitIsNoLongerOffered)
{
    CSimulatedUnit unit(SimUnitConfig{}, CFaultPlan({Rule(FaultKind::Vanish, "1")}));
    CInProcessEnumerator enumerator;
    enumerator.Add("u", unit);
    std::string reason;
    uint32_t error = 0;
    // Opened while the unit is still there, because the fault takes effect at the first packet
    // sent.
    auto channel = enumerator.OpenPath("inproc:u", error, reason);
    ASSERT_NE(channel, nullptr);
    const auto packet = simtest::Simple(2, 1);
    EXPECT_EQ(channel->Write(packet.data(), 32), 0u);

    std::vector<PresentDevice> devices;
    // The listing itself succeeds with 0; the unit is simply not in it. Opening it by path fails,
    // with an error that says it is gone.
    EXPECT_EQ(enumerator.List(kDisplayUnitInterfaceGuid, devices, reason), 0u);
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(enumerator.OpenPath("inproc:u", error, reason), nullptr);
    EXPECT_EQ(error, kLinkUnitGone);
}

// What Identify says: version word and boot flag.
std::pair<uint32_t, uint32_t> Identify(CSimulatedUnit& unit, uint32_t sequence)
{
    const auto packet = simtest::Simple(2, sequence);
    // Sends command 2 straight to the unit, without a channel, and expects the full 32 bytes both
    // ways. The unit must be answering.
    EXPECT_EQ(unit.TakePacket(packet.data(), 32), 32u);
    uint8_t reply[64] = {};
    EXPECT_EQ(unit.TakeReply(reply, sizeof reply), 32u);
    const auto word = [&reply](int at)
    {
        // Little-endian. The top byte is made unsigned before the shift, since a value of 0x80 or
        // more would reach the sign bit of an int.
        return static_cast<uint32_t>(reply[at] | reply[at + 1] << 8 | reply[at + 2] << 16 |
                                     static_cast<uint32_t>(reply[at + 3]) << 24);
    };
    return {word(16), word(20)};
}

TEST(FaultInjection, APowerCutUnitComesBackInTheCodeItsSoftwareImageAllows)
{
    std::vector<uint8_t> image;
    std::string problem;
    const std::vector<uint8_t> body(3000, 0x5A);
    // The 3000-byte body goes into an image of 4096 bytes, which the test sends as two packets of
    // 2048.
    ASSERT_TRUE(payloadformat::MakeSoftwareImage(0x07001200, body, 4096, image, problem))
        << problem;
    const auto half = std::vector<uint8_t>(image.begin(), image.begin() + 2048);
    const auto rest = std::vector<uint8_t>(image.begin() + 2048, image.end());
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> writes; // at 0x00008000 on, one packet each
        const char* cut;                          // --power-cut-at's WHEN:MS
        uint32_t version;                         // reported once back
        uint32_t bootFlag;
        uint64_t stored; // bytes kept through the cut
    };
    // The version tells which code runs: 0x07001100 is the software the unit came with, 0x07001200
    // the new image and 0x05000100 the boot code. Only the boot code sets the flag.
    const Case cases[] = {
        // The software region untouched: the software the unit came with still runs.
        {"before the software", {}, "1:250", 0x07001100, 0, 0},
        // The cut comes as the second half arrives: the image is cut short.
        {"in the software", {half, rest}, "2:250", 0x05000100, 1, 2048},
        // The last packet stored and answered: the new image checks and runs.
        {"after the last write", {half, rest}, "after:2:250", 0x07001200, 0, 4096},
    };
    for (const Case& c : cases)
    {
        SimUnitConfig config;
        // Differs from both software versions, so the reply cannot be mistaken for one of them.
        config.bootVersion = 0x05000100;
        CSimulatedUnit unit(config, CFaultPlan({Rule(FaultKind::PowerCut, c.cut)}));
        uint32_t address = CSimulatedUnit::kSoftwareAddress;
        std::vector<std::vector<uint8_t>> writes = c.writes;
        if (writes.empty())
        {
            writes.push_back(std::vector<uint8_t>(8, 1)); // at 0x8000 only if taken: it is not
        }
        for (uint32_t n = 0; n < writes.size(); ++n)
        {
            // Packet numbers run from 1, so a cut at "2" meets the second half of the image, at
            // 0x8000 + 2048 = 0x8800.
            const auto packet = simtest::Write(n + 1, address, writes[n]);
            const uint32_t taken =
                unit.TakePacket(packet.data(), static_cast<uint32_t>(packet.size()));
            uint8_t reply[64] = {};
            const uint32_t replied = unit.TakeReply(reply, sizeof reply);
            const bool last = unit.CurrentState() == ISimDevice::State::Off;
            // The cut ends the transfer; packets after it are not sent.
            if (last)
            {
                // A cut at a packet takes nothing; a cut after it answers it first.
                const bool after = std::string(c.cut).starts_with("after:");
                EXPECT_EQ(taken != 0, after) << c.name;
                EXPECT_EQ(replied != 0, after) << c.name;
                break;
            }
            address += static_cast<uint32_t>(writes[n].size());
        }
        // Also catches a cut that never came, in which case the loop would simply have run out of
        // packets.
        ASSERT_EQ(unit.CurrentState(), ISimDevice::State::Off) << c.name;
        EXPECT_EQ(unit.PowerOffMs(), 250u) << c.name;
        // Nothing is taken while the power is off.
        const auto probe = simtest::Simple(2, 9);
        EXPECT_EQ(unit.TakePacket(probe.data(), 32), 0u) << c.name;

        unit.PowerBack();
        ASSERT_EQ(unit.CurrentState(), ISimDevice::State::Answering) << c.name;
        // What was stored before the cut survives it: 2048 bytes when the second half was refused,
        // 4096 when it was taken first.
        EXPECT_EQ(unit.Memory().StoredBytes(), c.stored) << c.name;
        const auto [version, boot] = Identify(unit, 10);
        EXPECT_EQ(version, c.version) << c.name;
        EXPECT_EQ(boot, c.bootFlag) << c.name;
        // The power goes once: the same packet number again goes through.
        const auto again = simtest::Write(11, 0x100, std::vector<uint8_t>(8, 2));
        EXPECT_NE(unit.TakePacket(again.data(), static_cast<uint32_t>(again.size())), 0u) << c.name;
    }
}

TEST(FaultInjection, ParsesPacketNumbersAndCommands)
{
    struct Good
    {
        FaultKind kind;
        const char* text;
        bool byCommand;
        uint32_t value;
        uint32_t times;
    };
    // Without a count a rule applies once. 4294967295 is the largest packet number that 32 bits
    // hold, and "cmd:5:2" joins a command with a count.
    const Good good[] = {
        {FaultKind::NoReply, "1", false, 1, 1},
        {FaultKind::Hang, "4294967295", false, 0xFFFFFFFF, 1},
        {FaultKind::WrongCommand, "cmd:2", true, 2, 1},
        {FaultKind::RefuseWrite, "7:3", false, 7, 3},
        {FaultKind::RefuseWrite, "cmd:5:2", true, 5, 2},
        {FaultKind::RefuseWrite, "cmd:5", true, 5, 1},
        {FaultKind::PowerCut, "12", false, 12, 1},
    };
    for (const Good& g : good)
    {
        FaultRule rule;
        std::string error;
        ASSERT_TRUE(ParseFaultRule(g.kind, g.text, rule, error)) << g.text << ": " << error;
        EXPECT_EQ(rule.kind, g.kind) << g.text;
        EXPECT_EQ(rule.byCommand, g.byCommand) << g.text;
        EXPECT_EQ(rule.value, g.value) << g.text;
        EXPECT_EQ(rule.times, g.times) << g.text;
    }
    struct Cut
    {
        const char* text;
        uint32_t value;
        uint32_t offMs;
        bool after;
    };
    // For a power cut the number after the colon is the time off in milliseconds, not a count. It
    // is 1000 when left out, and an explicit 0 is kept as 0.
    for (const Cut& cut : {Cut{"12", 12, 1000, false}, Cut{"12:0", 12, 0, false},
                           Cut{"after:40:2500", 40, 2500, true}, Cut{"after:7", 7, 1000, true}})
    {
        FaultRule rule;
        std::string error;
        ASSERT_TRUE(ParseFaultRule(FaultKind::PowerCut, cut.text, rule, error)) << error;
        EXPECT_EQ(rule.value, cut.value) << cut.text;
        EXPECT_EQ(rule.offMs, cut.offMs) << cut.text;
        EXPECT_EQ(rule.afterReply, cut.after) << cut.text;
    }

    // Packet 0, values past 32 bits for a packet or 16 bits for a command, and stray characters, a
    // leading space included, are refused. A suffix also has to suit its fault: "3:2" is good for
    // a refused write but not for a missing reply, and "after:" belongs to the power cut.
    const std::pair<FaultKind, const char*> bad[] = {
        {FaultKind::NoReply, ""},          {FaultKind::NoReply, "0"},
        {FaultKind::NoReply, "-1"},        {FaultKind::NoReply, "4294967296"},
        {FaultKind::NoReply, "3:2"},       {FaultKind::NoReply, "cmd:"},
        {FaultKind::NoReply, "cmd:65536"}, {FaultKind::NoReply, "cmd:5x"},
        {FaultKind::NoReply, " 3"},        {FaultKind::RefuseWrite, "3:0"},
        {FaultKind::RefuseWrite, "3:"},    {FaultKind::RefuseWrite, "cmd:5:x"},
        {FaultKind::PowerCut, "3:600001"}, {FaultKind::PowerCut, "after:"},
        {FaultKind::NoReply, "after:3"},   {FaultKind::PowerCut, "3:x"},
    };
    for (const auto& [kind, text] : bad)
    {
        FaultRule rule;
        std::string error;
        EXPECT_FALSE(ParseFaultRule(kind, text, rule, error)) << "'" << text << "'";
        // The message has to name the option, so that a user who gave several can tell which one
        // was wrong.
        EXPECT_NE(error.find(FaultOptionName(kind)), std::string::npos) << error;
    }
}

} // namespace
