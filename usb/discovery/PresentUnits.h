// A look at every display unit present: for each, its path, description and what it says it is.
#pragma once

#include "DeviceEnumerator.h"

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
};

// Called once per unit, as soon as what it is has been found out; never two calls at a time.
using PresentUnitSink = std::function<void(const PresentUnit& unit)>;

// Lists the units through enumerator, opens each in list order and identifies all of them at
// the same time, so that units that do not answer cost one bounded wait together rather than
// one each. Each unit goes to sink as it answers (or fails to), which is not list order.
// Returns 0 when the units could be listed (also when none is present: sink is never called),
// else the enumerator's error number with one line in reason.
uint32_t ListPresentUnits(IDeviceEnumerator& enumerator, const PresentUnitSink& sink,
                          std::string& reason);

// The same through the system enumerator (USB units, then simulated ones).
uint32_t ListPresentUnits(const PresentUnitSink& sink, std::string& reason);

// One line for people:
//   "<path>  <description>  type <n>  App. Ver. 7.11"   (or "Boot Ver." for boot code)
//   "<path>  <description>  cannot open: <reason>"
//   "<path>  <description>  no answer to Identify"
std::string PresentUnitLine(const PresentUnit& unit);
