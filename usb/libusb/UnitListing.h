// Which of the devices probed on the bus discovery lists, and what it says when none is usable.
// Plain data in, so that the rules can be tried without a bus.
#pragma once

#include "DeviceEnumerator.h"

#include <cstdint>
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
    uint32_t error = 0; // Unreachable: the error number opening it reports
    std::string reason; // Unreachable: the one-line reason opening it reports
};

// Lists the units, in bus order; only units whose class was read are listed. When there is
// none and a device was unreachable, returns the first such device's error and reason, so that
// "no permission" or "busy" is what a person reads rather than "no unit found".
uint32_t ListUsableUnits(const std::vector<ProbedUsbDevice>& probed,
                         std::vector<PresentDevice>& devices, std::string& reason);
