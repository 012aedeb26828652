#include "UnitSurvey.h"

#include "DisplayUnitIds.h"
#include "LinkErrors.h"
#include "PresentUnits.h"

#include <algorithm>
#include <cstdio>

namespace
{

// The USB ids of a unit: a USB unit's description starts "USB vvvv:pppp"; a simulated unit
// reports the ids of the real one.
void FillIds(UnitRecord& record)
{
    unsigned vendor = 0;
    unsigned product = 0;
    // Both numbers must parse, or the ids stay empty. The width of 4 keeps each within 16 bits:
    // "USB 12ab:0034" gives 0x12AB and 0x0034.
    if (record.transport == "usb" &&
        std::sscanf(record.description.c_str(), "USB %4x:%4x", &vendor, &product) == 2)
    {
        record.vendorId = static_cast<uint16_t>(vendor);
        record.productId = static_cast<uint16_t>(product);
    }
    else if (record.transport == "sim")
    {
        record.vendorId = kDisplayUnitVendorId;
        record.productId = kDisplayUnitProductId;
    }
}

} // namespace

uint32_t SurveyUnits(IDeviceEnumerator& enumerator, std::vector<UnitRecord>& records,
                     std::string& reason)
{
    std::vector<PresentUnit> found;
    const uint32_t error = ListPresentUnits(
        enumerator, [&found](const PresentUnit& unit) { found.push_back(unit); }, reason);
    if (error != kLinkOk)
    {
        return error;
    }
    std::sort(found.begin(), found.end(),
              [](const PresentUnit& a, const PresentUnit& b) { return a.index < b.index; });
    for (const PresentUnit& unit : found)
    {
        UnitRecord record;
        record.path = unit.path;
        record.description = unit.description;
        record.serial = unit.serial;
        record.transport = unit.path.substr(0, unit.path.find(':'));
        FillIds(record);
        switch (unit.state)
        {
        case PresentUnit::State::CannotOpen:
            record.reason = unit.reason;
            break;
        case PresentUnit::State::NoAnswer:
            record.accessible = true;
            record.reason = NoAnswerText(unit);
            break;
        case PresentUnit::State::Identified:
            record.accessible = true;
            record.machineType = unit.machineType;
            record.version = unit.softwareVersion;
            record.bootCode = unit.bootCode;
            break;
        }
        records.push_back(std::move(record));
    }
    return kLinkOk;
}
