// One payload from its container to the unit: chunking, the pre-write, and the failures.
#include "PayloadTransfer.h"
#include "ExpandedPayloads.h"
#include "FormatText.h"
#include "SampleData.h"
#include "Trace.h"
#include "UpdateFixture.h"

#include <gtest/gtest.h>

namespace
{

using namespace updatetest;

struct Transfer
{
    TransferOutcome outcome;
    std::vector<TakenWrite> writes;
    std::vector<std::string> events;
    std::map<uint32_t, std::vector<uint8_t>> memory;
    std::optional<std::vector<uint8_t>> preWrite;
    std::vector<std::string> traces;
};

// How the transfer gets its payload and what it does after the last chunk.
struct Way
{
    bool shared = false; // expanded once beforehand, as a run over several units does
    bool verify = false; // read back and compared
};

Transfer Send(const std::vector<uint8_t>& payload, bool preWrite, CFaultPlan faults = {},
              std::optional<uint32_t> maxDataBytes = std::nullopt, Way way = {})
{
    CTestPayloads containers;
    containers.Add(7, payload);
    const CExpandedPayloads expanded(containers, {7});
    const IPayloadSource& payloads =
        way.shared ? static_cast<const IPayloadSource&>(expanded) : containers;
    CSimulatedUnit unit(SimUnitConfig{}, std::move(faults));
    CRecordingDevice device(unit);
    CInProcessEnumerator units;
    units.Add("unit0", device);
    CUSBInterface link(units);
    EXPECT_EQ(link.Open(), 0U);
    EXPECT_EQ(link.Identify(), 0);
    if (maxDataBytes)
    {
        link.m_MaxDataBytes = *maxDataBytes;
    }
    device.writes.clear();

    CRecorder recorder;
    recorder.OpenLog();
    CArithmeticCompression codec;
    CPayloadTransfer transfer(codec, link, payloads, recorder, recorder, recorder, kTitle);
    transfer.SetVerify(way.verify);
    Transfer t;
    CTraceSinkScope traces([&t](std::string_view text) { t.traces.emplace_back(text); });
    t.outcome = transfer.SendPayload(7, 0x80300000, preWrite, 0);
    t.writes = device.writes;
    t.events = recorder.events;
    t.memory = unit.Memory().Regions();
    if (unit.LastPreWrite())
    {
        t.preWrite = unit.LastPreWrite()->bytes;
    }
    return t;
}

TEST(PayloadTransfer, CutsChunksAtTheLinkLimit)
{
    struct Case
    {
        uint32_t length;
        std::vector<uint32_t> chunks;
    };
    const Case cases[] = {
        {992 * 3, {992, 992, 992}},
        {1, {1}},
        {993, {992, 1}},
        {2500, {992, 992, 516}},
    };
    for (const Case& c : cases)
    {
        const auto payload = sampledata::RandomBytes(c.length, c.length);
        const Transfer t = Send(payload, false);
        EXPECT_EQ(t.outcome, TransferOutcome::Completed) << c.length;
        ASSERT_EQ(t.writes.size(), c.chunks.size()) << c.length;
        uint32_t pos = 0;
        for (std::size_t i = 0; i < c.chunks.size(); ++i)
        {
            EXPECT_EQ(t.writes[i].address, 0x80300000 + pos) << c.length;
            EXPECT_EQ(t.writes[i].length, c.chunks[i]) << c.length;
            EXPECT_EQ(t.writes[i].selector, 1) << c.length;
            pos += c.chunks[i];
        }
        EXPECT_EQ(t.memory.at(0x80300000), payload);
        EXPECT_EQ(t.events, (std::vector<std::string>{"log open"})) << "no box, no log line";
    }
}

TEST(PayloadTransfer, TracesEveryMultipleOf256)
{
    const Transfer t = Send(std::vector<uint8_t>(992 * 8 + 256, 1), false);
    EXPECT_EQ(t.traces, (std::vector<std::string>{"\n1f00", "\n2000"}));
}

TEST(PayloadTransfer, PreWriteCarriesTheFirstEightBytesAndItsFailureIsIgnored)
{
    const auto payload = sampledata::RandomBytes(1500, 3);
    Transfer t = Send(payload, true);
    ASSERT_TRUE(t.preWrite.has_value());
    EXPECT_EQ(*t.preWrite, std::vector<uint8_t>(payload.begin(), payload.begin() + 8));
    ASSERT_EQ(t.writes.size(), 3U);
    EXPECT_EQ(t.writes[0].address, 0xFFFFFFFFU);
    EXPECT_EQ(t.writes[0].selector, 2);
    EXPECT_EQ(t.writes[0].mode, 2);

    // Identify was packet 1; the pre-write (packet 2) gets no answer, the chunks go out anyway.
    CFaultPlan faults;
    faults.Add({FaultKind::NoReply, false, 2});
    t = Send(payload, true, faults);
    EXPECT_EQ(t.outcome, TransferOutcome::Completed);
    EXPECT_EQ(t.memory.at(0x80300000), payload);

    // A splash shorter than 8 bytes pre-writes its bytes followed by zeros.
    t = Send({1, 2, 3}, true);
    ASSERT_TRUE(t.preWrite.has_value());
    EXPECT_EQ(*t.preWrite, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST(PayloadTransfer, ShortReportCountsAsSuccessAndTheNextChunkFollowsTheFullOne)
{
    CFaultPlan faults;
    faults.Add({FaultKind::WriteShort, false, 2});
    const Transfer t = Send(sampledata::RandomBytes(2000, 4), false, faults);
    EXPECT_EQ(t.outcome, TransferOutcome::Completed);
    ASSERT_EQ(t.writes.size(), 3U);
    EXPECT_EQ(t.writes[1].address, 0x80300000U + 992);
}

TEST(PayloadTransfer, FailedOrImpossibleChunksAreFailuresNeverCompletions)
{
    CFaultPlan faults;
    faults.Add({FaultKind::WriteZero, false, 4}); // the third chunk
    Transfer t = Send(sampledata::RandomBytes(5000, 5), false, faults);
    EXPECT_EQ(t.outcome, TransferOutcome::FailedChunk);
    EXPECT_EQ(t.writes.size(), 3U);
    const std::string text =
        "Written 1984 bytes so far, but failed trying to write the next 992 chunk";
    EXPECT_EQ(t.events,
              (std::vector<std::string>{"log open", "log: " + text,
                                        "box Vantor Plus Display Update|warning|ok: " + text}));

    t = Send(sampledata::RandomBytes(100, 6), false, {}, 0U);
    EXPECT_EQ(t.outcome, TransferOutcome::FailedChunk);
    EXPECT_TRUE(t.writes.empty());
}

TEST(PayloadTransfer, EmptyPayloadCompletesWithoutWrites)
{
    const Transfer t = Send({}, false);
    EXPECT_EQ(t.outcome, TransferOutcome::Completed);
    EXPECT_TRUE(t.writes.empty());
    EXPECT_EQ(t.events, (std::vector<std::string>{"log open"}));
}

TEST(PayloadTransfer, SharedExpandedPayloadIsWrittenAsTheContainerIs)
{
    const auto payload = sampledata::RandomBytes(2500, 8);
    const Transfer fromContainer = Send(payload, true);
    const Transfer fromShared = Send(payload, true, {}, std::nullopt, {true, false});
    EXPECT_EQ(fromShared.outcome, TransferOutcome::Completed);
    ASSERT_EQ(fromShared.writes.size(), fromContainer.writes.size());
    for (std::size_t i = 0; i < fromShared.writes.size(); ++i)
    {
        EXPECT_EQ(fromShared.writes[i].address, fromContainer.writes[i].address) << i;
        EXPECT_EQ(fromShared.writes[i].length, fromContainer.writes[i].length) << i;
    }
    EXPECT_EQ(fromShared.memory, fromContainer.memory);
    EXPECT_EQ(fromShared.preWrite, fromContainer.preWrite);

    // Short shared payloads pre-write zeros after their bytes, like expanded ones.
    const Transfer tiny = Send({1, 2, 3}, true, {}, std::nullopt, {true, false});
    EXPECT_EQ(*tiny.preWrite, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST(PayloadTransfer, VerifyReadsBackAndNamesTheFirstDifference)
{
    const auto payload = sampledata::RandomBytes(2500, 9);
    for (const bool shared : {false, true})
    {
        Transfer t = Send(payload, false, {}, std::nullopt, {shared, true});
        EXPECT_EQ(t.outcome, TransferOutcome::Completed) << shared;
        EXPECT_EQ(t.events, (std::vector<std::string>{"log open"})) << shared;

        // Packet 3 is the second chunk: its middle byte is stored inverted.
        CFaultPlan faults;
        faults.Add({FaultKind::Corrupt, false, 3});
        t = Send(payload, false, faults, std::nullopt, {shared, true});
        EXPECT_EQ(t.outcome, TransferOutcome::VerifyFailed) << shared;
        const uint32_t at = 992 + 496;
        const std::string text = FormatText(
            "Read back, the splash screen differs at 0x%08X: written 0x%02X, read 0x%02X",
            0x80300000 + at, payload[at], static_cast<uint8_t>(~payload[at]));
        EXPECT_EQ(t.events,
                  (std::vector<std::string>{"log open", "log: " + text,
                                            "box Vantor Plus Display Update|warning|ok: " + text}))
            << shared;
    }

    // A unit that stops answering the reads fails the payload too, naming where.
    CFaultPlan faults;
    faults.Add({FaultKind::Hang, false, 3}); // Identify, the one chunk, then the first read
    const Transfer t =
        Send(std::vector<uint8_t>(100, 1), false, faults, std::nullopt, {false, true});
    EXPECT_EQ(t.outcome, TransferOutcome::VerifyFailed);
    ASSERT_EQ(t.events.size(), 3u);
    EXPECT_EQ(t.events[1],
              "log: Read back, the splash screen stops at 0x80300000: the unit returned 0 of 100 "
              "bytes");
}

} // namespace
