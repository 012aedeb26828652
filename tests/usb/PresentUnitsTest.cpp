// The listing behind --list: every unit identified at the same time, each reported as it answers.
#include "PresentUnits.h"
#include "DeviceCommands.h"
#include "LinkErrors.h"
#include "LinkFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace
{

using usbtest::Packet;

// The units reported, in the order they came.
struct Reported
{
    std::vector<PresentUnit> units;
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const PresentUnit& unit : units)
        {
            lines.push_back(PresentUnitLine(unit));
        }
        return lines;
    }
};

// Covers a unit running its application, one that cannot be opened, one in boot code and one that
// opens but sends nothing. One bad unit must not stop the others or make the listing fail.
TEST(PresentUnits, EachUnitWithItsIdentityOrWhyNot)
{
    usbtest::CFakeEnumerator enumerator;
    enumerator.units.push_back({"usb:1-1:1.0", "USB 1209:0001"});
    enumerator.units.push_back({"usb:1-2:1.0", "USB 1209:0001 (no permission)", kLinkAccessDenied,
                                "no permission: install the udev rule"});
    enumerator.units.push_back({"sim:/run/unit0", "simulated"});
    enumerator.units.push_back({"sim:/run/unit1", "simulated"});
    // The word at 12 is the type, at 16 the version and at 20 the boot flag. 0x07001100 is shown
    // as 7.11, with 07 from the top byte and 11 from the second lowest, both as hex digits.
    enumerator.units[0].script->replies.push_back(
        Packet(kCmdIdentify, {{12, 2}, {16, 0x07001100}, {20, 0}}));
    // The 1 at offset 20 turns App. Ver. into Boot Ver., and 0x0A000500 is shown as A.05.
    enumerator.units[2].script->replies.push_back(
        Packet(kCmdIdentify, {{12, 1}, {16, 0x0A000500}, {20, 1}}));
    // unit1 never answers

    std::map<std::string, PresentUnit> units;
    std::string reason;
    // Kept by path, since units are reported in the order they answer, which can differ from run
    // to run.
    EXPECT_EQ(
        ListPresentUnits(
            enumerator, [&](const PresentUnit& unit) { units.emplace(unit.path, unit); }, reason),
        kLinkOk);
    ASSERT_EQ(units.size(), 4u);
    const std::map<std::string, std::string> expected = {
        {"usb:1-1:1.0", "usb:1-1:1.0  USB 1209:0001  type 2  App. Ver. 7.11"},
        {"usb:1-2:1.0", "usb:1-2:1.0  USB 1209:0001 (no permission)  cannot open: no "
                        "permission: install the udev rule"},
        {"sim:/run/unit0", "sim:/run/unit0  simulated  type 1  Boot Ver. A.05"},
        {"sim:/run/unit1", "sim:/run/unit1  simulated  no answer to Identify"},
    };
    for (const auto& [path, line] : expected)
    {
        EXPECT_EQ(PresentUnitLine(units.at(path)), line);
    }
    EXPECT_EQ(units.at("usb:1-2:1.0").openError, kLinkAccessDenied);
    EXPECT_EQ(units.at("sim:/run/unit0").machineType, 1u);
    EXPECT_EQ(units.at("sim:/run/unit0").softwareVersion, 0x0A000500u);
    EXPECT_TRUE(units.at("sim:/run/unit0").bootCode);
    // Opens run at the same time and so begin in no fixed order; sorting makes the comparison
    // hold.
    std::sort(enumerator.openedPaths.begin(), enumerator.openedPaths.end());
    EXPECT_EQ(enumerator.openedPaths, (std::vector<std::string>{"sim:/run/unit0", "sim:/run/unit1",
                                                                "usb:1-1:1.0", "usb:1-2:1.0"}));
    for (const usbtest::FakeUnit& unit : enumerator.units)
    {
        // A unit with an openError never got a channel, so its destroyed flag stays false; every
        // other link must be closed by the time the listing returns.
        EXPECT_TRUE(unit.openError != 0 || unit.script->destroyed) << unit.device.path;
    }
}

TEST(PresentUnits, UnitsAreIdentifiedTogetherAndReportedAsTheyAnswer)
{
    // The first unit answers only once the second has been reported: listed one after the
    // other, the first would wait in vain and the second never be asked in time.
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: set where the reports arrive, read by the slow unit's respond.
    bool secondReported = false;

    usbtest::CFakeEnumerator enumerator;
    enumerator.units.push_back({"sim:/run/slow", "simulated"});
    enumerator.units.push_back({"sim:/run/quick", "simulated"});
    enumerator.units[0].script->respond = [&](const std::vector<uint8_t>&)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives up after 5 seconds, so a listing that asks its units one by one fails the
        // comparison at the end instead of hanging.
        if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return secondReported; }))
        {
            return std::vector<uint8_t>{};
        }
        return Packet(kCmdIdentify, {{12, 2}, {16, 0x07001100}});
    };
    enumerator.units[1].script->replies.push_back(
        Packet(kCmdIdentify, {{12, 2}, {16, 0x08000000}}));

    Reported reported;
    std::string reason;
    ASSERT_EQ(ListPresentUnits(
                  enumerator,
                  [&](const PresentUnit& unit)
                  {
                      reported.units.push_back(unit);
                      const std::lock_guard<std::mutex> lock(mutex);
                      // The "or" keeps the flag set when the slow unit's own report comes later.
                      secondReported = secondReported || unit.path == "sim:/run/quick";
                      changed.notify_all();
                  },
                  reason),
              kLinkOk);
    // The second unit listed is reported first, with 0x08000000 shown as 8.00.
    EXPECT_EQ(reported.Lines(),
              (std::vector<std::string>{"sim:/run/quick  simulated  type 2  App. Ver. 8.00",
                                        "sim:/run/slow  simulated  type 2  App. Ver. 7.11"}));
}

TEST(PresentUnits, UnitsSlowToOpenAreOpenedAFewAtATimeAndTheListingEndsInItsTime)
{
    // 40 units that each take a while to open and then do not answer.
    usbtest::CFakeEnumerator enumerator;
    for (int i = 0; i < 40; ++i)
    {
        enumerator.units.push_back({"sim:/run/unit" + std::to_string(i), "simulated"});
    }
    std::mutex mutex;
    std::condition_variable changed;
    // opening counts the opens held in the hook now, begun those started so far, and most is the
    // highest value opening reached. All three are guarded by mutex.
    int opening = 0;
    int begun = 0;
    int most = 0;
    enumerator.opening = [&](const std::string&)
    {
        std::unique_lock<std::mutex> lock(mutex);
        most = std::max(most, ++opening);
        ++begun;
        // Held until as many opens as may run at once have begun (or the last ones have).
        changed.notify_all();
        // The wait gives up the mutex, so other opens can enter. As the first of the 16 is let go,
        // opening drops to 15 and the others wait on until the next open brings it back to 16.
        // Once all 40 have begun that can no longer happen, so begun == 40 frees the last ones.
        // The 2 seconds bound the wait if fewer than 16 ever run together.
        changed.wait_for(lock, std::chrono::seconds(2),
                         [&] { return opening >= 16 || begun == 40; });
        --opening;
    };
    std::vector<PresentUnit> reported;
    std::string reason;
    ASSERT_EQ(ListPresentUnits(
                  enumerator, [&](const PresentUnit& unit) { reported.push_back(unit); }, reason),
              kLinkOk);
    ASSERT_EQ(reported.size(), 40u);
    // No limits were passed, so this is the listing's default. More would break the limit, fewer
    // would mean the opens did not overlap.
    EXPECT_EQ(most, 16) << "opens at a time";
    for (const PresentUnit& unit : reported)
    {
        EXPECT_TRUE(unit.unanswered) << unit.path;
        EXPECT_EQ(PresentUnitLine(unit), unit.path + "  simulated  no answer to Identify");
    }

    // With the listing's time run out, the units not yet begun are not asked, and say so.
    reported.clear();
    enumerator.openedPaths.clear();
    ASSERT_EQ(ListPresentUnits(enumerator,
                               [&](const PresentUnit& unit) { reported.push_back(unit); }, reason,
                               {16, std::chrono::milliseconds(0)}),
              kLinkOk);
    // Each unit still gets its report, though none was opened.
    ASSERT_EQ(reported.size(), 40u);
    EXPECT_TRUE(enumerator.openedPaths.empty());
    for (const PresentUnit& unit : reported)
    {
        EXPECT_TRUE(unit.unanswered) << unit.path;
        // A unit never asked is CannotOpen, not NoAnswer, yet it counts as unanswered too.
        EXPECT_EQ(unit.state, PresentUnit::State::CannotOpen);
        EXPECT_NE(PresentUnitLine(unit).find("the listing's time ran out"), std::string::npos);
    }
}

TEST(PresentUnits, UnitsStillSilentWhenTheListingsTimeIsUpAreCutShortAndCounted)
{
    // Two units that answer among twenty that never would: each silent one holds its wait until
    // it is cut short, so the listing returns only if it cuts them short at its end.
    usbtest::CFakeEnumerator enumerator;
    for (int i = 0; i < 2; ++i)
    {
        enumerator.units.push_back({"sim:/run/live" + std::to_string(i), "simulated"});
        enumerator.units.back().script->replies.push_back(
            Packet(kCmdIdentify, {{12, 2}, {16, 0x07001100}}));
    }
    // One that took no connection in time: it did not answer either.
    enumerator.units.push_back(
        {"sim:/run/queue-full", "simulated", kLinkNotAnswering, "took no connection in time"});
    for (int i = 0; i < 20; ++i)
    {
        enumerator.units.push_back({"sim:/run/stopped" + std::to_string(i), "simulated"});
        // Its write would sleep for up to 20 seconds, far beyond the listing's 1000 ms, unless
        // EndWaitsBy ends it sooner.
        enumerator.units.back().script->silent = true;
    }
    std::vector<PresentUnit> reported;
    std::string reason;
    ASSERT_EQ(ListPresentUnits(enumerator,
                               [&](const PresentUnit& unit) { reported.push_back(unit); }, reason,
                               {16, std::chrono::milliseconds(1000)}),
              kLinkOk);
    ASSERT_EQ(reported.size(), 23u);
    std::size_t identified = 0;
    std::size_t cut = 0;
    std::size_t unanswered = 0;
    for (const PresentUnit& unit : reported)
    {
        const std::string line = PresentUnitLine(unit);
        unanswered += unit.unanswered ? 1 : 0;
        if (unit.path.starts_with("sim:/run/live"))
        {
            EXPECT_EQ(line, unit.path + "  simulated  type 2  App. Ver. 7.11");
            identified += unit.state == PresentUnit::State::Identified ? 1 : 0;
        }
        else if (unit.path == "sim:/run/queue-full")
        {
            EXPECT_EQ(line, unit.path + "  simulated  cannot open: took no connection in time");
        }
        else if (unit.state == PresentUnit::State::NoAnswer)
        {
            // Asked, but still waiting when the time ran out; the last branch takes the silent
            // units that never got a turn.
            EXPECT_EQ(line, unit.path + "  simulated  no answer to Identify: the listing's time "
                                        "ran out");
            ++cut;
        }
        else
        {
            EXPECT_EQ(line, unit.path + "  simulated  cannot open: not asked: the listing's time "
                                        "ran out first");
        }
    }
    EXPECT_EQ(identified, 2u);
    // The 20 silent units and queue-full, whose kLinkNotAnswering counts as no answer even though
    // its line says it cannot be opened.
    EXPECT_EQ(unanswered, 21u);
    // How many silent units get their turn depends on timing, so only one is demanded.
    EXPECT_GE(cut, 1u);
    // Every link has been let go, and every unit asked had its wait cut short.
    for (const usbtest::FakeUnit& unit : enumerator.units)
    {
        const bool opened = std::find(enumerator.openedPaths.begin(), enumerator.openedPaths.end(),
                                      unit.device.path) != enumerator.openedPaths.end();
        // destroyed is true just for units that got a channel: units not asked, and queue-full,
        // which failed to open, keep false. cutShort would also be false if a silent write had
        // slept its full 20 seconds.
        EXPECT_EQ(unit.script->destroyed, opened && unit.openError == 0) << unit.device.path;
        EXPECT_EQ(unit.script->cutShort, opened && unit.script->silent) << unit.device.path;
    }
}

TEST(PresentUnits, ListingThatFailsGivesItsReason)
{
    usbtest::CFakeEnumerator enumerator;
    enumerator.listError = kLinkGeneralFailure;
    enumerator.listReason = "USB cannot be used on this system";
    Reported reported;
    const auto collect = [&](const PresentUnit& unit) { reported.units.push_back(unit); };
    std::string reason;
    EXPECT_EQ(ListPresentUnits(enumerator, collect, reason), kLinkGeneralFailure);
    EXPECT_EQ(reason, "USB cannot be used on this system");

    // A listing that finds no unit is a success with no reports, unlike CUSBInterface::Open, which
    // fails with kLinkNoUnitPresent. reported serves both calls, so the check that it is empty
    // covers the failed one too.
    enumerator.listError = 0;
    EXPECT_EQ(ListPresentUnits(enumerator, collect, reason), kLinkOk);
    EXPECT_TRUE(reported.units.empty());
}

} // namespace
