// Which of the devices probed on the bus discovery lists, and in which order. Plain data in, so
// that the rules can be tried without a bus.
#pragma once

#include "DeviceEnumerator.h"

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
