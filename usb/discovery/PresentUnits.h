// A look at every display unit present: for each, its path, description and what it says it is.
#pragma once

#include "DeviceEnumerator.h"
#include "USBInterface.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What one unit turned out to be.
struct PresentUnit
{
    enum class State
    {
        Identified, // opened, and it answered Identify
        CannotOpen, // listed, but it could not be opened (no permission, busy, gone)
        NoAnswer,   // opened, but Identify failed
    };

    std::size_t index = 0;   // its place in the enumerator's list, from 0
    std::string path;        // as --device takes it
    std::string description; // as the enumerator describes it
    std::string serial;      // the unit's serial number; empty when it has none
    State state = State::NoAnswer;
    uint32_t openError = 0; // CannotOpen: the link error number (LinkErrors.h)
    // CannotOpen: why, in one line. NoAnswer: empty, or why it was not waited for longer.
    std::string reason;
    uint32_t machineType = 0;
    uint32_t softwareVersion = 0; // version word
    bool bootCode = false;
    // It did not answer: Identify failed or was cut short, it took no connection in time, or it
    // was not asked at all because the listing's time had run out.
    bool unanswered = false;
};

// How many units are asked at a time, and how long asking them all may take, from when they
// have been listed. When that time is up, every wait of a unit still being asked ends at once
// (the unit counts as one that did not answer) and the units not yet begun are not asked. The
// whole is what one silent unit's exchange is waited for (kSilentUnitBound) and a second more:
// a unit that answers does so in well under a second, and anything silent that long would only
// be given up a moment later by its own bounds.
struct ListingBounds
{
    std::size_t inFlight = 16;
    std::chrono::milliseconds whole =
        CUSBInterface::kSilentUnitBound + std::chrono::milliseconds(1000);
};

// Called once per unit, as soon as what it is has been found out; never two calls at a time.
using PresentUnitSink = std::function<void(const PresentUnit& unit)>;

// Lists the units through enumerator, then opens and identifies them, bounds.inFlight at a
// time in list order, so that units that do not answer cost a few bounded waits together
// rather than one each; bounds.whole after the listing, the units still being asked are cut
// short and those not begun are reported as not asked, and every thread and link has ended
// when it returns. Each unit goes to sink as it answers (or fails to), which is not list order.
// Returns 0 when the units could be listed (also when none is present: sink is never called),
// else the enumerator's error number with one line in reason. The enumerator's OpenPathBy is
// called from several threads at once.
uint32_t ListPresentUnits(IDeviceEnumerator& enumerator, const PresentUnitSink& sink,
                          std::string& reason, const ListingBounds& bounds = {});

// The same through the system enumerator (USB units, then simulated ones).
uint32_t ListPresentUnits(const PresentUnitSink& sink, std::string& reason);

// One line for people:
//   "<path>  <description>  type <n>  App. Ver. 7.11"   (or "Boot Ver." for boot code)
//   "<path>  <description>  cannot open: <reason>"
//   "<path>  <description>  no answer to Identify"   (": <reason>" behind it when there is one)
std::string PresentUnitLine(const PresentUnit& unit);

// What a unit in State::NoAnswer gets as its state: "no answer to Identify", and its reason.
std::string NoAnswerText(const PresentUnit& unit);
