// One payload from its container to the unit: chunking, the pre-write, and the failures.
#include "PayloadTransfer.h"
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

Transfer Send(const std::vector<uint8_t>& payload, bool preWrite, CFaultPlan faults = {},
              std::optional<uint32_t> maxDataBytes = std::nullopt)
{
    CTestPayloads payloads;
    payloads.Add(7, payload);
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

} // namespace
