// Which of the devices probed on the bus discovery lists, and in which order. Plain data in, so
// that the rules can be tried without a bus.
#pragma once

#include "DeviceEnumerator.h"
#include "UnitWatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What probing one device with a display-unit interface found.
struct ProbedUsbDevice
{
    enum class Outcome
    {
        Unit,        // its Microsoft OS descriptors publish the interface class asked for
        OtherClass,  // its descriptors were read and publish no such class
        Unreachable, // it carries our ids but could not be opened or its class not be read
    };

    PresentDevice device;
    Outcome outcome = Outcome::OtherClass;
};

// Lists the units in bus order, then the unreachable devices in bus order, marked as not having
// answered: a unit that hung or that another program holds is seen, and opening it says why,
// but it never comes before a unit that answered. Devices of another class are never listed.
void ListProbedUnits(const std::vector<ProbedUsbDevice>& probed,
                     std::vector<PresentDevice>& devices);

// One device with a unit interface in a listing of the bus: its place and its bus address,
// which a device gets anew each time it is plugged in.
struct ListedUsbDevice
{
    std::string place;
    uint8_t address = 0;
};

// The units that came and went between listings of the bus, for a watch without hotplug
// events. A unit is told apart from the one before it at the same place by its bus address: one
// swapped in at the same port between two listings has left and another has arrived.
class CListingChanges
{
public:
    // What a device not seen in the listing before is: the unit to report, or none.
    using Probe = std::function<std::optional<PresentDevice>(std::size_t index)>;
    using Emit = std::function<void(UnitEvent::Kind kind, const PresentDevice& device)>;

    // Takes one whole listing; probe is asked about each device that is new in it.
    void Take(const std::vector<ListedUsbDevice>& listed, const Probe& probe, const Emit& emit);

private:
    std::map<std::string, PresentDevice> m_reported; // "<place>@<address>" -> the unit
    std::set<std::string> m_seen;                    // every key listed last time
};
