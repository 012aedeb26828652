// What the update sequence tells the history: a row before anything reaches the unit, the
// unit once it has said what it is, and the outcome, for every way an attempt ends.
#include "UpdateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace
{

using namespace updatetest;

// Runs whole update attempts against a simulated unit and checks the history rows they leave, and
// where those rows fall among the log lines and boxes. RunAttempt drives the attempt and returns
// the rows in records, the ordered happenings in events and the bytes sent in writes. The rows of
// one attempt are successive states under one id, so the last one carries the outcome. A success
// is checked row by row, the failures through a table.
SimUnitConfig Unit(uint32_t version)
{
    SimUnitConfig config;
    config.machineType = 2;
    config.softwareVersion = version;
    return config;
}

// Bytes of the payload chunks the unit took (the 8-byte pre-write is no payload byte).
uint64_t ChunkBytes(const Attempt& a)
{
    uint64_t bytes = 0;
    for (const TakenWrite& write : a.writes)
    {
        // The length is what was sent, not what was confirmed, so the sum equals bytesWritten only
        // when the unit takes every chunk whole, as in the success test.
        bytes += write.address == 0xFFFFFFFF ? 0 : write.length;
    }
    return bytes;
}

std::size_t Position(const Attempt& a, const std::string& prefix)
{
    // Searching from position 0 backwards can match only at the start, which makes this a prefix
    // test. With no match the result is events.size(), which compares as later than every event.
    const auto it = std::find_if(a.events.begin(), a.events.end(),
                                 [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return static_cast<std::size_t>(it - a.events.begin());
}

TEST(AttemptRecord, SuccessIsRecordedAsItStartsWhenIdentifiedAndBeforeTheSuccessBox)
{
    // The unit already has the catalogue's version, 0x07001100, which the gate lets through, so no
    // downgrade question comes before the success box.
    const Attempt a =
        RunAttempt(Unit(0x07001100), {}, StandIns(), BoxResult::No, std::nullopt, true, true);
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(a.records.size(), 3U);
    // The start row comes before the log opens and anything is sent; the identity right after
    // Identify; the outcome before the box, which a person may leave up for a long time.
    EXPECT_EQ(a.events.front(), "history 1");
    EXPECT_EQ(Position(a, "history 2"), Position(a, "log: USB found") + 1);
    EXPECT_LT(Position(a, "history 3"), Position(a, "box "));
    EXPECT_GT(Position(a, "history 3"), Position(a, "log: Successfully updated"));

    const AttemptRecord& start = a.records[0];
    EXPECT_TRUE(std::regex_match(
        start.attemptId,
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // Fixed width and UTC, so comparing two of these as strings compares the times; the endedAt
    // check below relies on it.
    EXPECT_TRUE(
        std::regex_match(start.startedAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    EXPECT_EQ(start.frontEnd, "test");
    EXPECT_FALSE(start.host.empty());
    EXPECT_FALSE(start.programVersion.empty());
    EXPECT_TRUE(start.endedAt.empty());
    EXPECT_FALSE(start.Finished());
    EXPECT_FALSE(start.machineType);

    const AttemptRecord& identified = a.records[1];
    EXPECT_EQ(identified.unitPath, "inproc:unit0");
    EXPECT_FALSE(identified.usbBus) << "a simulated unit has no USB place";
    EXPECT_EQ(identified.machineType, 2U);
    EXPECT_EQ(identified.versionBefore, 0x07001100U);
    EXPECT_EQ(identified.bootCode, false);
    EXPECT_FALSE(identified.Finished());

    const AttemptRecord& end = a.records[2];
    EXPECT_EQ(end.attemptId, start.attemptId);
    EXPECT_EQ(end.startedAt, start.startedAt);
    EXPECT_EQ(end.resultCode, 0);
    EXPECT_EQ(end.resultText, "Successfully updated the Vantor Plus Display.");
    EXPECT_EQ(end.versionWritten, g_MachineTypes[2].uiVersion);
    EXPECT_EQ(end.bytesWritten, ChunkBytes(a));
    EXPECT_GT(end.bytesWritten, 0U);
    EXPECT_TRUE(end.verified);
    EXPECT_GE(end.endedAt, end.startedAt);
    EXPECT_TRUE(end.durationMs.has_value());
}

TEST(AttemptRecord, EveryFailureEndsItsRowWithItsCodeTextAndBytes)
{
    const std::string interrupted =
        "The update was interrupted before it was complete.\nThe display unit must be updated "
        "again.";
    struct Case
    {
        const char* name;
        std::optional<SimUnitConfig> unit;
        CFaultPlan faults;
        std::optional<int> cancelAfter;
        int32_t result;
        std::string text; // the start of it
        bool identified;
        uint64_t bytes; // what the unit confirmed
    };
    CFaultPlan chunkFails;
    // Identify is packet 1 and the pre-write packet 2, so packet 5 is the third chunk: 2 × 992 =
    // 1984 bytes are confirmed before it.
    chunkFails.Add({FaultKind::WriteZero, false, 5});
    CFaultPlan noAnswer;
    // With true the number is no packet position: this rule silences Identify, although that is
    // packet 1.
    noAnswer.Add({FaultKind::NoReply, true, 2});
    // Version 0x08000000 is above the catalogue's, so the gate asks and BoxResult::No declines.
    // The interrupted case stops after two chunks, hence 1984 bytes again.
    const Case cases[] = {
        {"no unit",
         std::nullopt,
         {},
         std::nullopt,
         1,
         "Unable to open a connection with your machine.\nPlease make sure",
         false,
         0},
        {"no answer to Identify", Unit(0x07001100), noAnswer, std::nullopt, 2,
         "Unable to communicate with your machine.  Error Code -1", false, 0},
        {"downgrade declined",
         Unit(0x08000000),
         {},
         std::nullopt,
         5,
         "Downgrade declined",
         true,
         0},
        {"chunk failed", Unit(0x07001100), chunkFails, std::nullopt, 3,
         "Written 1984 bytes so far, but failed trying to write the next 992 chunk", true, 1984},
        {"interrupted", Unit(0x07001100), {}, 3, 6, interrupted, true, 1984},
    };
    for (const Case& c : cases)
    {
        const Attempt a =
            RunAttempt(c.unit, c.faults, StandIns(), BoxResult::No, c.cancelAfter, true);
        EXPECT_EQ(a.result, c.result) << c.name;
        // An attempt that never identified its unit has no identity row, only start and end. A
        // declined downgrade has all three, because the version must be known before the question.
        ASSERT_EQ(a.records.size(), c.identified ? 3U : 2U) << c.name;
        const AttemptRecord& end = a.records.back();
        EXPECT_EQ(end.revision, a.records.size()) << c.name;
        EXPECT_EQ(end.resultCode, c.result) << c.name;
        EXPECT_EQ(end.resultText.rfind(c.text, 0), 0U) << c.name << ": " << end.resultText;
        EXPECT_EQ(end.bytesWritten, c.bytes) << c.name;
        EXPECT_FALSE(end.versionWritten) << c.name;
        EXPECT_FALSE(end.verified) << c.name;
        EXPECT_FALSE(end.endedAt.empty()) << c.name;
        // The path is known once a unit is there, the machine type only once Identify is answered;
        // the no-answer case has the first without the second.
        EXPECT_EQ(end.unitPath, c.unit ? "inproc:unit0" : "") << c.name;
        EXPECT_EQ(end.machineType.has_value(), c.identified) << c.name;
    }
}

TEST(AttemptRecord, NoConnectionRecordsWhyBesideTheFixedText)
{
    const Attempt a = RunAttempt(std::nullopt, {}, StandIns(), BoxResult::No, std::nullopt, true);
    ASSERT_FALSE(a.records.empty());
    const std::string& text = a.records.back().resultText;
    // The log's line after the fixed text.
    const std::string reason = a.events[Position(a, "log: Unable to open") + 1].substr(5);
    // The fixed text has a line break of its own, so the search for the newline that ends it
    // starts at a word in its last line.
    EXPECT_EQ(text.substr(text.find('\n', text.find("firmly")) + 1), reason);
}

TEST(AttemptRecord, IdsAreRandomAndDistinct)
{
    std::set<std::string> ids;
    for (int i = 0; i < 2000; ++i)
    {
        ids.insert(NewAttemptId());
    }
    // The set drops duplicates, so one repeated id would bring the size below 2000.
    EXPECT_EQ(ids.size(), 2000U);
}

} // namespace
