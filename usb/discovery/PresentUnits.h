// A look at every display unit present: for each, its path, description and what it says it is.
#pragma once

#include "DeviceEnumerator.h"

#include <cstdint>
#include <string>
#include <vector>

// Lists the units through enumerator and, for each in list order, opens it and runs Identify.
// Appends one line per unit to lines:
//   "<path>  <description>  type <n>  App. Ver. 7.11"   (or "Boot Ver." for boot code)
//   "<path>  <description>  cannot open: <reason>"
//   "<path>  <description>  no answer to Identify"
// Returns 0 when the units could be listed (also when none is present: lines stays empty),
// else the enumerator's error number with its reason as the only line.
uint32_t ListPresentUnits(IDeviceEnumerator& enumerator, std::vector<std::string>& lines);

// The same through the system enumerator (USB units, then simulated ones).
uint32_t ListPresentUnits(std::vector<std::string>& lines);
