// One payload from its container to the unit: chunking, the pre-write, the proof of its bytes,
// and the failures.
#include "PayloadTransfer.h"
#include "ExpandedPayloads.h"
#include "FormatText.h"
#include "PayloadContainer.h"
#include "SampleData.h"
#include "Trace.h"
#include "UpdateFixture.h"

#include <gtest/gtest.h>

namespace
{

using namespace updatetest;

// Sends single payloads through the transfer code and looks at what reaches the unit and the
// person. Send builds a chain for each call: a payload source, CPayloadTransfer, CUSBInterface, a
// recording device and a simulated unit, with one recorder beside it. Options says what to
// disturb, and small helpers each fill in one of its fields. What happened is copied into a
// Transfer, since the chain is gone when Send returns. Fault rules that name a packet count from
// the Identify that Send makes first, so the first packet of the payload is number 2.
struct Transfer
{
    TransferOutcome outcome;
    std::vector<TakenWrite> writes;
    std::vector<std::string> events;
    std::map<uint32_t, std::vector<uint8_t>> memory;
    std::optional<std::vector<uint8_t>> preWrite;
    std::vector<std::string> traces;
};

struct Options
{
    CFaultPlan faults;
    std::optional<uint32_t> maxDataBytes;
    // Added to the byte count the device confirms, to imitate a unit that claims more than it was
    // sent.
    uint32_t overReport = 0;
    // How many cancel checks pass before one answers yes; with 2, two chunks go out.
    std::optional<int> cancelAfter;
    bool shared = false; // expanded once beforehand, as a run over several units does
    bool verify = false; // read back and compared
};

Transfer Send(const CTestPayloads& containers, bool preWrite, Options options = {})
{
    const CExpandedPayloads expanded(containers, {7});
    // Both arms must have one type, so the cast names the common base; the choice binds a
    // reference and copies nothing.
    const IPayloadSource& payloads =
        options.shared ? static_cast<const IPayloadSource&>(expanded) : containers;
    CSimulatedUnit unit(SimUnitConfig{}, std::move(options.faults));
    CRecordingDevice device(unit);
    device.overReport = options.overReport;
    CInProcessEnumerator units;
    units.Add("unit0", device);
    CUSBInterface link(units);
    EXPECT_EQ(link.Open(), 0U);
    EXPECT_EQ(link.Identify(), 0);
    if (options.maxDataBytes)
    {
        // Set after Identify, so that the test's limit is the one in force when the chunks are
        // cut.
        link.m_MaxDataBytes = *options.maxDataBytes;
    }
    // Leaves only the payload's own writes to count. The unit's packet count is not reset, so
    // fault rules still see Identify as packet 1.
    device.writes.clear();

    CRecorder recorder;
    recorder.cancelAfter = options.cancelAfter;
    recorder.OpenLog();
    CArithmeticCompression codec;
    // One recorder fills three roles, so log lines, boxes and pre-write reports end up in one list
    // in the order they happened.
    CPayloadTransfer transfer(codec, link, payloads, recorder, recorder, recorder, kTitle);
    transfer.SetVerify(options.verify);
    Transfer t;
    // The sink writes into t, so t is declared before the scope and outlives it.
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

// Packs the payload as resource 7; Add records its digest too, without which the transfer refuses
// to send.
Transfer Send(const std::vector<uint8_t>& payload, bool preWrite, Options options = {})
{
    CTestPayloads payloads;
    payloads.Add(7, payload);
    return Send(payloads, preWrite, std::move(options));
}

Options Faults(std::initializer_list<FaultRule> rules)
{
    Options options;
    for (const FaultRule& rule : rules)
    {
        options.faults.Add(rule);
    }
    return options;
}

Options MaxDataBytes(uint32_t bytes)
{
    Options options;
    options.maxDataBytes = bytes;
    return options;
}

Options OverReport(uint32_t extra)
{
    Options options;
    options.overReport = extra;
    return options;
}

Options CancelAfter(int checks)
{
    Options options;
    options.cancelAfter = checks;
    return options;
}

TEST(PayloadTransfer, CutsChunksAtTheLinkLimit)
{
    struct Case
    {
        uint32_t length;
        std::vector<uint32_t> chunks;
    };
    // A length that is an exact multiple of 992 must not end in an empty chunk; 2500 leaves 2500 -
    // 2 × 992 = 516 for the last one.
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
    // The trace depends on the running total after a chunk. 992 is 224 past a multiple of 256, so
    // the first total to land on one is the eighth, 7936 = 0x1f00; the last 256 bytes then reach
    // 8192 = 0x2000.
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
    EXPECT_EQ(t.events, (std::vector<std::string>{"log open"})) << "taken: nothing to say";

    // Identify was packet 1; the pre-write (packet 2) gets no answer, or only half of it is
    // taken: the chunks go out anyway, and the view hears what the unit confirmed.
    const std::pair<FaultKind, const char*> refusals[] = {
        {FaultKind::NoReply, "pre-write not taken: 0"},
        {FaultKind::WriteShort, "pre-write not taken: 4"},
    };
    for (const auto& [kind, heard] : refusals)
    {
        t = Send(payload, true, Faults({{kind, false, 2}}));
        EXPECT_EQ(t.outcome, TransferOutcome::Completed) << heard;
        EXPECT_EQ(t.memory.at(0x80300000), payload) << heard;
        EXPECT_EQ(t.events, (std::vector<std::string>{"log open", heard}));
    }

    // A splash shorter than 8 bytes pre-writes its bytes followed by zeros.
    t = Send({1, 2, 3}, true);
    ASSERT_TRUE(t.preWrite.has_value());
    EXPECT_EQ(*t.preWrite, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST(PayloadTransfer, NextChunkStartsRightAfterTheBytesTheUnitConfirmed)
{
    const auto payload = sampledata::RandomBytes(2000, 4);
    struct Case
    {
        const char* why;
        Options options;
        std::vector<std::pair<uint32_t, uint32_t>> writes; // offset, length
    };
    // In the first case 496 bytes are confirmed, so the next chunk starts at 496 and ends at 1488,
    // leaving 512. In the second the confirmed count is cut back to the length sent; taken as it
    // stands, 992 + 5000 would run past the 2000 bytes and the rest would never be sent.
    const Case cases[] = {
        {"the first chunk half taken: the rest of it goes again",
         Faults({{FaultKind::WriteShort, false, 2}}),
         {{0, 992}, {496, 992}, {1488, 512}}},
        {"more confirmed than sent counts as the chunk",
         OverReport(5000),
         {{0, 992}, {992, 992}, {1984, 16}}},
    };
    for (const Case& c : cases)
    {
        const Transfer t = Send(payload, false, c.options);
        EXPECT_EQ(t.outcome, TransferOutcome::Completed) << c.why;
        ASSERT_EQ(t.writes.size(), c.writes.size()) << c.why;
        for (std::size_t i = 0; i < c.writes.size(); ++i)
        {
            EXPECT_EQ(t.writes[i].address, 0x80300000 + c.writes[i].first) << c.why << i;
            EXPECT_EQ(t.writes[i].length, c.writes[i].second) << c.why << i;
        }
        EXPECT_EQ(t.memory.at(0x80300000), payload) << c.why;
    }
}

TEST(PayloadTransfer, UnitThatNeverStoresAllFailsAfterTheBytesItConfirmed)
{
    // Every write stores half: 496 bytes a chunk, then the last 512 bytes by halves down to a
    // single byte, of which it stores nothing.
    const auto payload = sampledata::RandomBytes(2000, 8);
    // Three chunks of 992 store 3 × 496 = 1488, leaving 512; halves from 256 down to 1 add 511,
    // which makes 1999. Half of the last byte is zero bytes, and a confirmed count of zero ends
    // the transfer.
    Transfer t = Send(payload, false, Faults({{FaultKind::WriteShort, true, 5}}));
    EXPECT_EQ(t.outcome, TransferOutcome::FailedChunk);
    std::string text = "Written 1999 bytes so far, but failed trying to write the next 1 chunk";
    EXPECT_EQ(t.events,
              (std::vector<std::string>{"log open", "log: " + text,
                                        "box Vantor Plus Display Update|warning|ok: " + text}));
    EXPECT_EQ(t.memory.at(0x80300000),
              std::vector<uint8_t>(payload.begin(), payload.begin() + 1999));

    // Half of the first chunk, then nothing: the count says what the unit holds.
    t = Send(payload, false,
             Faults({{FaultKind::WriteShort, false, 2}, {FaultKind::WriteZero, false, 3}}));
    EXPECT_EQ(t.outcome, TransferOutcome::FailedChunk);
    // 1504 bytes are left after the first 496, so the failed chunk is still a full 992.
    text = "Written 496 bytes so far, but failed trying to write the next 992 chunk";
    EXPECT_EQ(t.events.at(1), "log: " + text);
}

TEST(PayloadTransfer, FailedOrImpossibleChunksAreFailuresNeverCompletions)
{
    // The third chunk.
    Transfer t =
        Send(sampledata::RandomBytes(5000, 5), false, Faults({{FaultKind::WriteZero, false, 4}}));
    EXPECT_EQ(t.outcome, TransferOutcome::FailedChunk);
    // The refused write is recorded as well, and nothing follows it: a chunk confirmed with zero
    // bytes is not tried again.
    EXPECT_EQ(t.writes.size(), 3U);
    const std::string text =
        "Written 1984 bytes so far, but failed trying to write the next 992 chunk";
    EXPECT_EQ(t.events,
              (std::vector<std::string>{"log open", "log: " + text,
                                        "box Vantor Plus Display Update|warning|ok: " + text}));

    // With a limit of 0 a chunk could never move the position forward, so this must end as a
    // failure before anything is written.
    t = Send(sampledata::RandomBytes(100, 6), false, MaxDataBytes(0));
    EXPECT_EQ(t.outcome, TransferOutcome::FailedChunk);
    EXPECT_TRUE(t.writes.empty());
}

TEST(PayloadTransfer, BytesThatDifferFromTheirDigestAreNeverSent)
{
    const auto payload = sampledata::RandomBytes(3000, 9);
    CArithmeticCompression codec;
    const std::vector<uint8_t> good = payload::Pack(codec, payload);
    auto flipped = payload;
    // Packed below, this gives a well-formed container that holds different bytes, so it takes the
    // digest to tell.
    flipped[1234] ^= 0x01;
    struct Case
    {
        const char* why;
        std::optional<std::vector<uint8_t>> container; // replaces the good one; none: no digest
    };
    const Case cases[] = {
        {"one byte of the payload changed", payload::Pack(codec, flipped)},
        {"the container cut by three bytes", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"no digest recorded", std::nullopt},
    };
    for (const Case& c : cases)
    {
        CTestPayloads payloads;
        if (c.container)
        {
            // Order matters: Add records the digest of the good payload, then AddRaw swaps in the
            // other container and leaves that digest in place. AddRaw alone, as below, records
            // none.
            payloads.Add(7, payload);
            payloads.AddRaw(7, *c.container);
        }
        else
        {
            payloads.AddRaw(7, good);
        }
        // Asks for the pre-write, so that an empty list of writes shows the bytes are checked
        // before the first packet goes out.
        const Transfer t = Send(payloads, true);
        EXPECT_EQ(t.outcome, TransferOutcome::MissingPayload) << c.why;
        EXPECT_TRUE(t.writes.empty()) << c.why << ": not even the pre-write";
        const std::string text = "The update data 7 is missing or damaged in this "
                                 "program.\nPlease get a new copy of the update.";
        EXPECT_EQ(t.events, (std::vector<std::string>{"log open", "log: " + text,
                                                      "box Error|error|ok: " + text}))
            << c.why;
    }
}

TEST(PayloadTransfer, StopsBetweenChunksWhenThePersonAsksTo)
{
    // 5000 bytes would take six chunks; the third check answers yes and stops the transfer before
    // the third chunk.
    const Transfer t = Send(sampledata::RandomBytes(5000, 10), false, CancelAfter(2));
    EXPECT_EQ(t.outcome, TransferOutcome::Interrupted);
    ASSERT_EQ(t.writes.size(), 2U) << "the chunks before the request, nothing after";
    EXPECT_EQ(t.events, (std::vector<std::string>{"log open"})) << "the sequence reports it";
}

TEST(PayloadTransfer, EmptyPayloadCompletesWithoutWrites)
{
    // Having no bytes left is completion, unlike the limit of 0 above, where bytes remain that
    // cannot be sent.
    const Transfer t = Send(std::vector<uint8_t>{}, false);
    EXPECT_EQ(t.outcome, TransferOutcome::Completed);
    EXPECT_TRUE(t.writes.empty());
    EXPECT_EQ(t.events, (std::vector<std::string>{"log open"}));
}

TEST(PayloadTransfer, SharedExpandedPayloadIsWrittenAsTheContainerIs)
{
    const auto payload = sampledata::RandomBytes(2500, 8);
    const Transfer fromContainer = Send(payload, true);
    Options shared;
    shared.shared = true;
    const Transfer fromShared = Send(payload, true, shared);
    EXPECT_EQ(fromShared.outcome, TransferOutcome::Completed);
    ASSERT_EQ(fromShared.writes.size(), fromContainer.writes.size());
    for (std::size_t i = 0; i < fromShared.writes.size(); ++i)
    {
        EXPECT_EQ(fromShared.writes[i].address, fromContainer.writes[i].address) << i;
        EXPECT_EQ(fromShared.writes[i].length, fromContainer.writes[i].length) << i;
    }
    // The comparisons above cover only addresses and lengths; this one covers the bytes the unit
    // stored.
    EXPECT_EQ(fromShared.memory, fromContainer.memory);
    EXPECT_EQ(fromShared.preWrite, fromContainer.preWrite);

    // Short shared payloads pre-write zeros after their bytes, like expanded ones.
    const Transfer tiny = Send({1, 2, 3}, true, shared);
    EXPECT_EQ(*tiny.preWrite, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST(PayloadTransfer, VerifyReadsBackAndNamesTheFirstDifference)
{
    const auto payload = sampledata::RandomBytes(2500, 9);
    // The bytes to compare against come from the shared copy or from the container, and both ways
    // must find the same difference.
    for (const bool shared : {false, true})
    {
        Options options;
        options.shared = shared;
        options.verify = true;
        // Send takes options by value and moves the faults out of its own copy, so the same
        // options can be given a further fault and used again.
        Transfer t = Send(payload, false, options);
        EXPECT_EQ(t.outcome, TransferOutcome::Completed) << shared;
        EXPECT_EQ(t.events, (std::vector<std::string>{"log open"})) << shared;

        // Packet 3 is the second chunk: its middle byte is stored inverted.
        options.faults.Add({FaultKind::Corrupt, false, 3});
        t = Send(payload, false, options);
        EXPECT_EQ(t.outcome, TransferOutcome::VerifyFailed) << shared;
        // Offset 992 begins the second chunk and 496 is the middle of it, so the report must name
        // 0x803005D0.
        const uint32_t at = 992 + 496;
        // The ~ operator widens the byte to int; without the cast, the inverse of 0x12 would print
        // as 0xFFFFFFED instead of 0xED.
        const std::string text = FormatText(
            "Read back, the splash screen differs at 0x%08X: written 0x%02X, read 0x%02X",
            0x80300000 + at, payload[at], static_cast<uint8_t>(~payload[at]));
        EXPECT_EQ(t.events,
                  (std::vector<std::string>{"log open", "log: " + text,
                                            "box Vantor Plus Display Update|warning|ok: " + text}))
            << shared;
    }

    // A unit that stops answering the reads has not shown a difference: the payload is not
    // confirmed, and the text says where the unit stopped and why.
    Options options = Faults({{FaultKind::Hang, false, 3}}); // Identify, the chunk, the first read
    options.verify = true;
    // 100 bytes make one chunk, so packet 3 is the first read and the stop is at the payload's own
    // start address.
    const Transfer t = Send(std::vector<uint8_t>(100, 1), false, options);
    EXPECT_EQ(t.outcome, TransferOutcome::Unconfirmed);
    ASSERT_EQ(t.events.size(), 3u);
    EXPECT_EQ(t.events[1],
              "log: Read back, the splash screen stops at 0x80300000: the unit stopped answering, "
              "so the update is not confirmed");
}

} // namespace
