// Watching units come and go: what a backend reports while a station runs.
//
// A watch reports every unit present when it starts as arrived, then each unit as it is plugged
// in (arrived) or unplugged (left). A unit is reported as arrived once per connection: it is not
// reported again until it has left. Events come on the watch's own thread, one at a time.
#pragma once

#include "DeviceEnumerator.h"

#include <functional>
#include <string>

struct UnitEvent
{
    enum class Kind
    {
        Arrived, // device is a unit that publishes the watched interface class
        Left,    // the unit at device.path has gone (device.description may be empty)
        Problem, // the backend cannot watch (or cannot watch any more); reason says why
    };
    Kind kind = Kind::Arrived;
    PresentDevice device;
    std::string reason;

    static UnitEvent Of(Kind kind, PresentDevice device) { return {kind, std::move(device), {}}; }
    static UnitEvent ProblemOf(std::string reason)
    {
        return {Kind::Problem, {}, std::move(reason)};
    }
};

using UnitEventSink = std::function<void(const UnitEvent& event)>;

// A running watch. Destroying it stops its thread and releases everything it holds; no event
// comes after the destructor has returned.
class IUnitWatch
{
public:
    virtual ~IUnitWatch() = default;
};
