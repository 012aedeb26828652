// Naming units on the command line: by the place they sit in or by their serial number.
//   serial:SN          the unit whose serial number is SN, wherever it is plugged in
//   usb:1-4.2:1.0      a path as --list shows it
//   usb:1-4.2, 1-4.2   a USB port chain (bus 1, port 4 of the root hub, port 2 behind it)
//   /run/.../unit0     a simulated unit's socket path (sim: and the path works too)
#pragma once

#include "DeviceEnumerator.h"

#include <optional>
#include <string>
#include <vector>

struct UnitSelector
{
    enum class Kind
    {
        Path,     // text is a whole unit path
        Serial,   // text is a serial number
        UsbPorts, // text is "BUS-PORTS"
    };
    Kind kind = Kind::Path;
    std::string text;
    std::string given; // as the person wrote it
};

inline constexpr char kSerialPrefix[] = "serial:";

// The selector that text names; nothing, with one line in error, when it names none.
std::optional<UnitSelector> ParseUnitSelector(const std::string& text, std::string& error);

bool SelectorMatches(const UnitSelector& selector, const PresentDevice& device);

// True when device matches any of selectors.
bool AnySelectorMatches(const std::vector<UnitSelector>& selectors, const PresentDevice& device);
