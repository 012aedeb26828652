// A look at every display unit present: for each, its path, description and what it says it is.
#pragma once

#include "DeviceEnumerator.h"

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
    std::string reason;     // CannotOpen: why, in one line
    uint32_t machineType = 0;
    uint32_t softwareVersion = 0; // version word
    bool bootCode = false;
    // It did not answer: Identify failed, or it was not asked at all because the listing's time
    // had run out.
    bool unanswered = false;
};

// How many units are asked at a time, and how long a listing may take before the units not yet
// begun are given up (each unit asked has bounds of its own: a silent unit ends within a few
// seconds).
struct ListingBounds
{
    std::size_t inFlight = 16;
    std::chrono::milliseconds whole{5000};
};

// Called once per unit, as soon as what it is has been found out; never two calls at a time.
using PresentUnitSink = std::function<void(const PresentUnit& unit)>;

// Lists the units through enumerator, then opens and identifies them, bounds.inFlight at a
// time in list order, so that units that do not answer cost a few bounded waits together
// rather than one each; units not begun within bounds.whole are reported as not asked. Each
// unit goes to sink as it answers (or fails to), which is not list order. Returns 0 when the
// units could be listed (also when none is present: sink is never called), else the
// enumerator's error number with one line in reason. The enumerator's OpenPath is called from
// several threads at once.
uint32_t ListPresentUnits(IDeviceEnumerator& enumerator, const PresentUnitSink& sink,
                          std::string& reason, const ListingBounds& bounds = {});

// The same through the system enumerator (USB units, then simulated ones).
uint32_t ListPresentUnits(const PresentUnitSink& sink, std::string& reason);

// One line for people:
//   "<path>  <description>  type <n>  App. Ver. 7.11"   (or "Boot Ver." for boot code)
//   "<path>  <description>  cannot open: <reason>"
//   "<path>  <description>  no answer to Identify"
std::string PresentUnitLine(const PresentUnit& unit);
