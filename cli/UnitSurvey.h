// What each present unit is, as a record for scripts: where it is, on which transport, its USB
// ids, and what it says it is, or why it could not be asked.
#pragma once

#include "DeviceEnumerator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct UnitRecord
{
    std::string path;
    std::string transport; // "usb", "sim", ...: the path's prefix
    std::string description;
    std::string serial; // empty when the unit has none
    std::optional<uint16_t> vendorId;
    std::optional<uint16_t> productId;
    bool accessible = false; // the unit could be opened
    std::string reason;      // why it could not be opened or did not answer; empty otherwise
    std::optional<uint32_t> machineType; // set when Identify answered
    uint32_t version = 0;
    bool bootCode = false;
};

// Lists the units through enumerator and identifies them all at the same time (as --list does);
// the records come in list order. Returns 0, or the enumerator's error number with its reason
// when the units could not be listed.
uint32_t SurveyUnits(IDeviceEnumerator& enumerator, std::vector<UnitRecord>& records,
                     std::string& reason);
