// Every way an update attempt can end, against an in-process simulated unit: the texts, the
// boxes (caption, icon, buttons), the log lines, the result code, what reached the unit, and
// that the unit was released (the two pauses around closing it).
#include "LinkErrors.h"
#include "PayloadVerify.h"
#include "FormatText.h"
#include "UpdateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace updatetest;
using Events = std::vector<std::string>;

// The log line and the box both carry this text unchanged, so the test builds both expectations
// from it.
const char kNoConnection[] = "Unable to open a connection with your machine.\nPlease make sure "
                             "the machine is turned On and the USB cable is firmly connected";

// The top byte of the version is the number before the point: 0x07001100 is logged as 7.11 and
// 0x08000000 as 8.00. Not all bits are printed: 0x00FF0000 shows as 0.00.
SimUnitConfig Unit(uint32_t type, uint32_t version, bool boot = false)
{
    SimUnitConfig config;
    config.machineType = type;
    config.softwareVersion = version;
    config.bootCode = boot;
    return config;
}

// The end of every failed attempt with an open link: release, resting text, end line.
Events Failed(Events head)
{
    // These five events follow whatever the attempt did before. Tests that look only at the end
    // therefore take the last seven: the log line and the box of the error, then these.
    for (const char* e :
         {"releasing", "sleep 1000", "sleep 1000", "status: resting text", "log close"})
    {
        head.push_back(e);
    }
    return head;
}

// Fits errors found after the link opened and before a payload was announced: the unit is
// identified in the log, then the same text goes to the log and to an error box.
Events ErrorEnd(const std::string& identified, const std::string& text)
{
    return Failed(
        {"log open", "log: " + identified, "log: " + text, "box Error|error|ok: " + text});
}

// One unit that must be turned away, with the two texts that depend on it.
struct Refusal
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores only.
    const char* name;
    SimUnitConfig unit;
    // The log line without its "log: " prefix; the space at its end is part of the text.
    std::string identified;
    std::string text;
};

// A unit of a type that has no catalogue row (logged as the type's number, printed as int).
Refusal OfNoRow(const char* name, uint32_t type, const std::string& logged)
{
    // The type's number appears only in the identification line; the refusal itself says just
    // "Unknown Machine". The caller passes the number as text because 0xFFFFFFFF is logged as -1.
    return {name, Unit(type, 0x07001100),
            "USB found Unknown Machine(" + logged + "), App. Ver. 7.11 ",
            "Improper Machine Type.  This update is not for Unknown Machine!"};
}

// Holds no state of its own; it only lets each Refusal run as a separate test.
class RefusedAttempt : public ::testing::TestWithParam<Refusal>
{
};

// The payloads are complete and no fault is planned, so the unit's type or version is the only
// ground for the refusal. A declined downgrade gives the same result, 5.
TEST_P(RefusedAttempt, EndsWithItsErrorAndLeavesTheUnitUntouched)
{
    const Refusal& r = GetParam();
    const Attempt a = RunAttempt(r.unit, {}, StandIns());
    EXPECT_EQ(a.result, 5);
    EXPECT_EQ(a.events, ErrorEnd(r.identified, r.text));
    // The first check covers requests the unit took, the second what it stored; together they rule
    // out even the pre-write.
    EXPECT_TRUE(a.writes.empty());
    EXPECT_TRUE(a.memory.empty());
}

// Types 0, 1 and 3 have names but are not accepted. 34 is 32 + 2 and 66 is 64 + 2, so a bit test
// that uses only the low five bits of the type would take both for type 2. The last row is refused
// although its version prints as 1.00, the very version the message asks for: 0x01000001 differs
// from 0x01000000 only in a part that isn't printed, so the limit can't be judged from the logged
// figures.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RefusedAttempt,
    ::testing::Values(
        Refusal{"type_0", Unit(0, 0x07001100), "USB found Not Real(0), App. Ver. 7.11 ",
                "Improper Machine Type.  This update is not for Not Real!"},
        Refusal{"type_1", Unit(1, 0x07001100), "USB found Vantor Plus(1), App. Ver. 7.11 ",
                "Improper Machine Type.  This update is not for Vantor Plus!"},
        Refusal{"type_3", Unit(3, 0x07001100), "USB found Meridel 10(3), App. Ver. 7.11 ",
                "Improper Machine Type.  This update is not for Meridel 10!"},
        OfNoRow("type_16_has_no_row", 16, "16"),
        // Types whose bit is type 2's: refused before the catalogue is read.
        OfNoRow("type_34_tests_type_2s_bit", 34, "34"),
        OfNoRow("type_66_tests_type_2s_bit", 66, "66"), OfNoRow("type_FFFFFFFF", 0xFFFFFFFF, "-1"),
        Refusal{"far_too_old", Unit(2, 0x00FF0000),
                "USB found Vantor Plus Display(2), App. Ver. 0.00 ",
                "  Your Vantor Plus Display must be running at least\nversion 1.00 software to "
                "be updated!"},
        Refusal{"one_below_the_minimum", Unit(2, 0x01000001),
                "USB found Vantor Plus Display(2), App. Ver. 1.00 ",
                "  Your Vantor Plus Display must be running at least\nversion 1.00 software to "
                "be updated!"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no link opened there is nothing to release, so the list lacks the releasing notice and both
// pauses that Failed would add.
TEST(UpdateAttempt, NoUnitReportsTheConnectionTextAndWhy)
{
    const Attempt a = RunAttempt(std::nullopt, {}, StandIns());
    EXPECT_EQ(a.result, 1);
    // The checks below index up to entry 6, so a wrong count has to stop the test here; the events
    // are printed to show what came instead.
    ASSERT_EQ(a.events.size(), 7U) << ::testing::PrintToString(a.events);
    EXPECT_EQ(a.events[0], "log open");
    EXPECT_EQ(a.events[1], std::string("log: ") + kNoConnection);
    // The fixed text cannot say why; the link's reason follows it in the log, and goes to the
    // front end after the box.
    const std::string reason = a.events[2].substr(5);
    // Proves that the five characters cut off above were the log prefix. The reason's wording is
    // left open; it need only be longer than ten characters.
    EXPECT_EQ(a.events[2].rfind("log: ", 0), 0U);
    EXPECT_GT(reason.size(), 10U);
    EXPECT_EQ(a.events[3], std::string("box Error|error|ok: ") + kNoConnection);
    EXPECT_EQ(a.events[4], "cause: " + reason);
    EXPECT_EQ(a.events[5], "status: resting text");
    EXPECT_EQ(a.events[6], "log close");
}

// The unit is of type 2 with version 7.11, yet the log shows type 0 and version 0.00, because no
// identity arrived. The identification line is still written, ahead of the error, and the result
// is 2.
TEST(UpdateAttempt, FailedIdentifyPrintsWhatTheLinkHolds)
{
    CFaultPlan faults;
    faults.Add({FaultKind::NoReply, true, 2});
    const Attempt a = RunAttempt(Unit(2, 0x07001100), faults, StandIns());
    EXPECT_EQ(a.result, 2);
    EXPECT_EQ(a.events, ErrorEnd("USB found Not Real(0), App. Ver. 0.00 ",
                                 "Unable to communicate with your machine.  Error Code -1"));
}

// The unit runs 8.00 and the update brings 7.11, so the question is asked; No ends the attempt
// with 5. The question is logged before its box appears, and the declined event gives the running
// version as a plain decimal, 134217728 for 0x08000000, ahead of the release.
TEST(UpdateAttempt, DeclinedDowngradeSendsNothing)
{
    const std::string question =
        "You are about to install 7.11 version on a Machine that is running 8.00 version.\n"
        "              Are you sure you want to do this?";
    const Attempt a = RunAttempt(Unit(2, 0x08000000), {}, StandIns(), BoxResult::No);
    EXPECT_EQ(a.result, 5);
    EXPECT_EQ(a.events,
              Failed({"log open", "log: USB found Vantor Plus Display(2), App. Ver. 8.00 ",
                      "log: " + question, "box Warning|question|yesno: " + question,
                      "declined, keeps " + std::to_string(0x08000000)}));
    EXPECT_TRUE(a.writes.empty());
}

// The texts of the seven steps and the success ending.
Events SuccessTail()
{
    // Each step is logged before it is shown as status, and the software itself goes last. Unlike
    // Failed, the success ending has no releasing notice, resting text or log close: after the two
    // pauses the dialog is ended.
    Events e;
    for (const char* step : {"Sending Splash Screen Bitmap to Vantor Plus Display...",
                             "Sending System Font to Vantor Plus Display...",
                             "Sending Classic Orvo Font to Vantor Plus Display...",
                             "Sending Orvo 200 Screen to Vantor Plus Display...",
                             "Sending Orvo 400 Screen to Vantor Plus Display...",
                             "Sending Orvo 600 Screen to Vantor Plus Display...",
                             "Sending software version 7.11 to Vantor Plus Display..."})
    {
        e.push_back(std::string("log: ") + step);
        e.push_back(std::string("status: \n\n") + step);
    }
    for (const char* end :
         {"status: \n\n\n\n\n\nVantor Plus Display Updated.",
          "log: Successfully updated the Vantor Plus Display.",
          "box Vantor Plus Display Update|information|ok: Successfully updated the Vantor Plus "
          "Display.\n           Click OK to Exit.",
          "sleep 1000", "sleep 1000", "end dialog"})
    {
        e.push_back(end);
    }
    return e;
}

// Takes the head by value, so the caller's list is left alone and a temporary can be passed.
Events Concat(Events head, const Events& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Checks that the unit received exactly the stand-in payloads, in plan order, in chunks of at
// most 992 bytes at consecutive addresses, after the splash's pre-write.
void ExpectAllPayloadsLanded(const Attempt& a)
{
    const struct
    {
        uint16_t id;
        uint32_t address;
    } plan[] = {{146, 0x80000000}, {195, 0x80100000}, {196, 0x80200000}, {197, 0x80300000},
                {198, 0x80400000}, {199, 0x80500000}, {144, 0x00008000}};

    std::vector<TakenWrite> expected;
    // The pre-write comes before the first chunk: 8 bytes, with an address and options that differ
    // from those of the chunks that follow.
    expected.push_back({0xFFFFFFFF, 8, 2, 2});
    for (const auto& step : plan)
    {
        const auto& bytes = StandInPayloads().at(step.id);
        const auto size = static_cast<uint32_t>(bytes.size());
        // Payload 146 has 3424 bytes, which gives chunks of 992, 992, 992 and 448, the last at
        // 0x80000BA0. As pos stays below size, the subtraction can't wrap.
        for (uint32_t pos = 0; pos < size; pos += 992)
        {
            expected.push_back({step.address + pos, std::min(992U, size - pos), 1, 0});
        }
        // Guards the at() below, which would throw for a missing address. A failed ASSERT leaves
        // only this helper, not the test that called it, and works only in a function returning
        // void.
        ASSERT_TRUE(a.memory.count(step.address)) << std::hex << step.address;
        EXPECT_EQ(a.memory.at(step.address), bytes) << "payload " << step.id;
    }
    ASSERT_EQ(a.writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(a.writes[i].address, expected[i].address) << "write " << i;
        EXPECT_EQ(a.writes[i].length, expected[i].length) << "write " << i;
        EXPECT_EQ(a.writes[i].selector, expected[i].selector) << "write " << i;
        EXPECT_EQ(a.writes[i].mode, expected[i].mode) << "write " << i;
    }
    ASSERT_TRUE(a.preWrite.has_value());
    const auto& splash = StandInPayloads().at(146);
    // The pre-write carries the first eight bytes of the expanded splash, which the first chunk
    // then sends again at the splash's own address.
    EXPECT_EQ(*a.preWrite, std::vector<uint8_t>(splash.begin(), splash.begin() + 8));
    // The chunks of a payload join into one region under its start address, and the pre-write adds
    // none, so seven payloads leave seven entries.
    EXPECT_EQ(a.memory.size(), 7U) << "nothing but the seven payloads";
}

// The boundary of the downgrade question: a unit already at 7.11 is updated without being asked
// about. The default answer is No, so an unexpected question would also change the result.
TEST(UpdateAttempt, SameVersionUpdatesWithoutAQuestion)
{
    const Attempt a = RunAttempt(Unit(2, 0x07001100), {}, StandIns());
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.events,
              Concat({"log open", "log: USB found Vantor Plus Display(2), App. Ver. 7.11 "},
                     SuccessTail()));
    ExpectAllPayloadsLanded(a);
}

// The third argument puts the unit in boot code. Only "Boot Ver." in the identification line
// differs from the test above.
TEST(UpdateAttempt, BootCodeIsNamedAndUpdatedLikeAnApplication)
{
    const Attempt a = RunAttempt(Unit(2, 0x07001100, true), {}, StandIns());
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.events,
              Concat({"log open", "log: USB found Vantor Plus Display(2), Boot Ver. 7.11 "},
                     SuccessTail()));
    ExpectAllPayloadsLanded(a);
}

// After Yes the question leaves no other trace: the steps, texts and writes are those of an
// ordinary update.
TEST(UpdateAttempt, AcceptedDowngradeSendsEverything)
{
    const std::string question =
        "You are about to install 7.11 version on a Machine that is running 8.00 version.\n"
        "              Are you sure you want to do this?";
    const Attempt a = RunAttempt(Unit(2, 0x08000000), {}, StandIns(), BoxResult::Yes);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.events,
              Concat({"log open", "log: USB found Vantor Plus Display(2), App. Ver. 8.00 ",
                      "log: " + question, "box Warning|question|yesno: " + question},
                     SuccessTail()));
    ExpectAllPayloadsLanded(a);
}

TEST(UpdateAttempt, FailedChunkEndsTheAttemptAsAFailure)
{
    // Packet 1 is Identify, 2 the pre-write, 3 and 4 the splash's first chunks: 5 is the third.
    CFaultPlan faults;
    // The first two chunks succeed, and 2 * 992 gives the 1984 bytes in the message. A failed
    // write ends with a warning box under the update's own title, not with the error box that
    // ErrorEnd describes.
    faults.Add({FaultKind::WriteZero, false, 5});
    const Attempt a = RunAttempt(Unit(2, 0x07001100), faults, StandIns());
    EXPECT_EQ(a.result, 3);
    const std::string text =
        "Written 1984 bytes so far, but failed trying to write the next 992 chunk";
    EXPECT_EQ(a.events,
              Failed({"log open", "log: USB found Vantor Plus Display(2), App. Ver. 7.11 ",
                      "log: Sending Splash Screen Bitmap to Vantor Plus Display...",
                      "status: \n\nSending Splash Screen Bitmap to Vantor Plus Display...",
                      "log: " + text, "box Vantor Plus Display Update|warning|ok: " + text}));
    // The refused chunk is counted too, since the device notes a packet as soon as the unit takes
    // it.
    ASSERT_EQ(a.writes.size(), 4U) << "the pre-write and three chunks; nothing after the failure";
    EXPECT_EQ(a.writes[3].address, 0x80000000U + 1984);
}

// A payload that reads back changed is 4, a payload that could not be written 3: scripts tell a
// unit that holds wrong bytes from one that holds too few. Without --verify the changed byte
// goes unseen.
TEST(UpdateAttempt, ReadBackDifferenceIsFourAndAFailedWriteStaysThree)
{
    struct Case
    {
        const char* why;
        FaultKind fault;
        bool verify;
        int32_t result;
        // Null where the update is expected to succeed; then the result alone is checked.
        const char* textStart;
    };
    // Packet 5 is the splash's third chunk (Identify, the pre-write, two chunks before it).
    const Case cases[] = {
        {"stored changed, read back", FaultKind::Corrupt, true, 4,
         "Read back, the splash screen differs at 0x"},
        {"stored changed, not read back", FaultKind::Corrupt, false, 0, nullptr},
        {"refused, read back", FaultKind::WriteZero, true, 3, "Written 1984 bytes so far"},
    };
    for (const Case& c : cases)
    {
        CFaultPlan faults;
        faults.Add({c.fault, false, 5});
        // The same packet is hit in each case, so the kind of fault and the read-back alone decide
        // the result.
        const Attempt a = RunAttempt(Unit(2, 0x07001100), faults, StandIns(), BoxResult::No,
                                     std::nullopt, false, c.verify);
        EXPECT_EQ(a.result, c.result) << c.why;
        if (c.textStart == nullptr)
        {
            continue;
        }
        const std::string logged = "log: " + std::string(c.textStart);
        // Compares only the start, because the rest of the line holds details such as the
        // differing address, which this test leaves open.
        const auto failure =
            std::find_if(a.events.begin(), a.events.end(),
                         [&](const std::string& e) { return e.rfind(logged, 0) == 0; });
        EXPECT_NE(failure, a.events.end()) << c.why << ::testing::PrintToString(a.events);
        EXPECT_EQ(a.events.back(), "log close") << c.why;
    }
}

// Every failure the link caused says, under its fixed text, what the unit did and in which
// payload, with the link's error number for the next step; the attempt waits for the unit's
// answer to Identify and to each read-back packet, as the front ends are told.
TEST(UpdateAttempt, AFailureOfTheUnitSaysItsCause)
{
    // The splash stand-in's first read-back packet: after Identify, the pre-write and its chunks.
    const auto splashChunks = static_cast<uint32_t>((StandInPayloads().at(146).size() + 991) / 992);
    const uint32_t firstRead = 3 + splashChunks;
    struct Case
    {
        const char* why;
        FaultKind fault;
        uint32_t packet;
        bool verify;
        int32_t result;
        const char* textStart;
        std::string cause;
        uint32_t linkError;
    };
    // A unit that falls silent while being read back gives 3, not 4: its bytes are unconfirmed,
    // not shown to be wrong. A real difference gives 4 with kLinkOk, because the link itself
    // worked.
    const Case cases[] = {
        {"silent at Identify", FaultKind::Hang, 1, false, 2,
         "Unable to communicate with your machine.  Error Code -1",
         "The display unit stopped answering when it was asked what it is.", kLinkNotAnswering},
        {"silent during a write", FaultKind::Hang, 5, false, 3, "Written 1984 bytes so far",
         "The display unit stopped answering while the splash screen was written.",
         kLinkNotAnswering},
        {"unplugged during a write", FaultKind::Vanish, 5, false, 3, "Written 1984 bytes so far",
         "The display unit was disconnected while the splash screen was written.", kLinkUnitGone},
        {"refused a write", FaultKind::WriteZero, 5, false, 3, "Written 1984 bytes so far",
         "The display unit refused the request while the splash screen was written.", kLinkRefused},
        {"silent during the read-back", FaultKind::Hang, firstRead, true, 3,
         "Read back, the splash screen stops at 0x80000000: the unit stopped answering, so the "
         "update is not confirmed",
         "The display unit stopped answering while the splash screen was read back.",
         kLinkNotAnswering},
        {"changed byte read back", FaultKind::Corrupt, 5, true, 4,
         "Read back, the splash screen differs at 0x", kCauseReadBackDiffers, kLinkOk},
    };
    for (const Case& c : cases)
    {
        CFaultPlan faults;
        faults.Add({c.fault, false, c.packet});
        const Attempt a = RunAttempt(Unit(2, 0x07001100), faults, StandIns(), BoxResult::No,
                                     std::nullopt, false, c.verify);
        EXPECT_EQ(a.result, c.result) << c.why;
        // One failure must give one note; the lines below read the first entry, so an empty list
        // has to stop here.
        ASSERT_EQ(a.notes.size(), 1U) << c.why;
        EXPECT_EQ(a.notes[0].cause, c.cause) << c.why;
        EXPECT_EQ(a.notes[0].linkError, c.linkError) << c.why;
        const auto box = std::find_if(a.events.begin(), a.events.end(),
                                      [](const std::string& e) { return e.rfind("box ", 0) == 0; });
        ASSERT_NE(box, a.events.end()) << c.why;
        // In a recorded box the text follows the icon and buttons after a colon and a space;
        // including these in the search ties the match to the start of the text.
        EXPECT_NE(box->find(std::string(": ") + c.textStart), std::string::npos) << *box;
        // Identify is awaited first; a read-back awaits each of its packets and then no more.
        EXPECT_EQ(a.awaited.substr(0, 2), "+-") << c.why;
        // More than three marks means there was waiting beyond Identify, and a closing minus means
        // no front end is left showing a wait, even when the unit hung.
        if (c.verify)
        {
            EXPECT_GT(a.awaited.size(), 3U) << c.why;
            EXPECT_EQ(a.awaited.back(), '-') << c.why;
        }
    }
}

TEST(UpdateAttempt, PayloadThatCannotBeHadTakesTheMemoryPath)
{
    CTestPayloads payloads = StandIns();
    payloads.AddRaw(195, {0xFF, 0xFF, 0xFF, 0xFF, 0xCA, 0x80}); // claims 4 GiB
    const Attempt a = RunAttempt(Unit(2, 0x07001100), {}, payloads);
    EXPECT_EQ(a.result, 1);
    const Events& e = a.events;
    // The two events of the error and the five from Failed.
    const Events tail(e.end() - 7, e.end());
    EXPECT_EQ(tail, Failed({"log: System too low on memory!",
                            "box Error|error|ok: System too low on memory!"}));
    // 195 is second in the plan, so the bad claim comes to light only once the splash has been
    // written: payloads aren't all expanded before sending starts.
    EXPECT_EQ(a.memory.size(), 1U) << "only the splash went out before";
}

TEST(UpdateAttempt, MissingOrTruncatedPayloadFailsWithAClearError)
{
    // A container cut to two bytes and one that is absent must give the same text, which names the
    // payload by its id.
    for (const bool truncated : {false, true})
    {
        CTestPayloads payloads = StandIns();
        if (truncated)
        {
            payloads.AddRaw(144, {0x10, 0x00});
        }
        else
        {
            payloads.Remove(144);
        }
        const Attempt a = RunAttempt(Unit(2, 0x07001100), {}, payloads);
        EXPECT_EQ(a.result, 1);
        const std::string text = "The update data 144 is missing or damaged in this "
                                 "program.\nPlease get a new copy of the update.";
        const Events tail(a.events.end() - 7, a.events.end());
        EXPECT_EQ(tail, Failed({"log: " + text, "box Error|error|ok: " + text}));
        // 144 is last in the plan, so the failure comes when the six others are already in the
        // unit.
        EXPECT_EQ(a.memory.size(), 6U) << "the six content payloads went out first";
    }
}

TEST(UpdateAttempt, StopAskedForEndsItAsInterruptedBetweenExchanges)
{
    const std::string text =
        "The update was interrupted before it was complete.\nThe display unit must be updated "
        "again.";
    const std::string identified = "log: USB found Vantor Plus Display(2), App. Ver. 7.11 ";
    const std::string splash = "Sending Splash Screen Bitmap to Vantor Plus Display...";
    struct Case
    {
        const char* why;
        // With 0 the first check already stops the attempt, before the splash is announced. With 3
        // the checks numbered 0, 1 and 2 let it go on and the next one stops it, after three
        // writes.
        int checks; // answered no before the stop
        Events events;
        std::size_t writes;
    };
    const Case cases[] = {
        {"before the first payload", 0,
         Failed({"log open", identified, "log: " + text, "box Error|error|ok: " + text}), 0},
        {"between two chunks of the splash", 3,
         Failed({"log open", identified, "log: " + splash, "status: \n\n" + splash, "log: " + text,
                 "box Error|error|ok: " + text}),
         3}, // the pre-write and two chunks
    };
    for (const Case& c : cases)
    {
        const Attempt a = RunAttempt(Unit(2, 0x07001100), {}, StandIns(), BoxResult::No, c.checks);
        // An interruption has its own result, 6, although its box looks like that of other errors.
        EXPECT_EQ(a.result, 6) << c.why;
        EXPECT_EQ(a.events, c.events) << c.why;
        EXPECT_EQ(a.writes.size(), c.writes) << c.why;
    }
}

// The events that match.
template <typename Match>
std::vector<std::string> EventsWhere(const std::vector<std::string>& events, Match match)
{
    // Copies the matching events in their original order, so the result can be compared with an
    // expected sequence.
    std::vector<std::string> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found), match);
    return found;
}

// What feeds the computer, asked once the unit is known to take the update and before anything
// is written; only a refusal or a forced start reaches the log.
TEST(UpdateAttempt, ALowBatteryRefusesUnlessThePersonSaysGoOn)
{
    struct Case
    {
        const char* name;
        PowerState power;
        bool answer; // to the low-battery question
        int32_t result;
        std::vector<std::string> said; // notes and questions, in order
        std::string logged;            // the battery's log line; empty: none
    };
    // The cases use 9.9 % but the texts say 9: the level is cut down, not rounded, so a refusal
    // never claims 10 %, the level at which the update still goes ahead.
    const std::string low = FormatText(kTextLowBattery, 9);
    // Mains power goes on in silence even at 5 %, and so does a battery whose level isn't known.
    // At exactly 10 % there is a note but no question; just below, the answer decides.
    const Case cases[] = {
        {"unknown", {}, false, kUpdateOk, {}, ""},
        {"mains", {true, false, true, 5}, false, kUpdateOk, {}, ""},
        {"battery, no level", {true, true, false, 0}, false, kUpdateOk, {}, ""},
        {"battery at 10 %",
         {true, true, true, 10.0},
         false,
         kUpdateOk,
         {"note: " + FormatText(kTextOnBattery, 10)},
         ""},
        {"battery at 9.9 %, No",
         {true, true, true, 9.9},
         false,
         kUpdateRefused,
         {"low battery: " + low},
         FormatText(kTextLowBatteryRefused, 9)},
        {"battery at 9.9 %, Yes",
         {true, true, true, 9.9},
         true,
         kUpdateOk,
         {"low battery: " + low},
         FormatText(kTextLowBatteryForced, 9)},
    };
    for (const Case& c : cases)
    {
        // The default unit is one the update accepts, so the power state and the answer alone
        // decide the result. History is switched on because the refusal is looked up in the
        // records below.
        const Attempt attempt = RunAttempt(SimUnitConfig{}, {}, StandIns(), BoxResult::No,
                                           std::nullopt, true, false, c.power, c.answer);
        EXPECT_EQ(attempt.result, c.result) << c.name;
        const std::vector<std::string> said = EventsWhere(
            attempt.events, [](const std::string& event)
            { return event.starts_with("note: ") || event.starts_with("low battery: "); });
        EXPECT_EQ(said, c.said) << c.name;
        // Looks for the word anywhere in the log lines, so an unexpected mention fails too. This
        // also shows that the note at 10 % is not logged.
        const std::vector<std::string> batteryLines = EventsWhere(
            attempt.events, [](const std::string& event)
            { return event.starts_with("log: ") && event.find("battery") != std::string::npos; });
        EXPECT_EQ(batteryLines, c.logged.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"log: " + c.logged})
            << c.name;
        if (c.result == kUpdateRefused)
        {
            // Refused before the first write: nothing written, no box, the refusal recorded.
            EXPECT_TRUE(attempt.writes.empty()) << c.name;
            EXPECT_TRUE(EventsWhere(attempt.events, [](const std::string& event)
                                    { return event.starts_with("box "); })
                            .empty())
                << c.name;
            // Stops here when nothing was recorded, since back() on an empty vector is undefined.
            ASSERT_FALSE(attempt.records.empty()) << c.name;
            EXPECT_EQ(attempt.records.back().resultText, c.logged) << c.name;
        }
        else
        {
            // Going on must really write: an accepted result with no writes would mean the update
            // was skipped.
            EXPECT_FALSE(attempt.writes.empty()) << c.name;
        }
    }
}

// Calls the sequence directly because RunAttempt makes a new recorder each time; here both
// attempts must share one, so that a log left open by the first would show.
TEST(UpdateAttempt, TwoFailedAttemptsEachOpenTheLogAgain)
{
    CRecorder recorder;
    CInProcessEnumerator none;
    const UpdateSettings settings{kAcceptedMachineTypes, kRestingText, kTitle};
    // The history and power services are left out, and the enumerator has no unit, so both
    // attempts end with 1.
    const UpdateServices services{recorder, recorder, recorder, recorder, none, StandIns()};
    EXPECT_EQ(RunUpdateAttempt(settings, services), 1);
    EXPECT_EQ(RunUpdateAttempt(settings, services), 1);
    EXPECT_EQ(recorder.Only("log open").size(), 2U);
    // A close is recorded only while the log is open, so two closes prove that each attempt closed
    // what it had opened.
    EXPECT_EQ(recorder.Only("log close").size(), 2U);
}

} // namespace
