// What feeds the computer, as the power daemon (UPower, on the system bus) tells it: mains or
// its battery, and the battery's charge. Asked once, bounded like the shutdown lock's request;
// without a system bus, without the daemon, or when it does not answer in time, nothing is
// known and the caller goes on as if on mains.
#pragma once

#include "ShutdownInhibitor.h"

#include <chrono>

struct PowerState
{
    bool known = false;      // the daemon answered whether the computer runs on its battery
    bool onBattery = false;  // it does
    bool levelKnown = false; // the daemon's display device is a battery that is present
    double percent = 0;      // its charge, 0-100, when levelKnown
};

// The charge below which an update on battery is not started without a person's say-so.
inline constexpr double kLowBatteryPercent = 10.0;

// Asks the daemon; within bound at most (by default the shutdown lock's).
PowerState ReadPowerState(std::chrono::milliseconds bound = CShutdownInhibitor::kTimeout);

// On battery with a known charge below kLowBatteryPercent.
inline bool IsBatteryLow(const PowerState& power)
{
    return power.known && power.onBattery && power.levelKnown && power.percent < kLowBatteryPercent;
}
