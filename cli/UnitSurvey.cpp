#include "UnitSurvey.h"

#include "DisplayUnitIds.h"
#include "LinkErrors.h"
#include "ListedUnitEnumerator.h"
#include "USBInterface.h"

#include <cstdio>
#include <mutex>

namespace
{

// The USB ids of a unit: a USB unit's description starts "USB vvvv:pppp"; a simulated unit
// reports the ids of the real one.
void FillIds(UnitRecord& record)
{
    unsigned vendor = 0;
    unsigned product = 0;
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
    std::vector<PresentDevice> units;
    const uint32_t error = enumerator.List(kDisplayUnitInterfaceGuid, units, reason);
    if (error != kLinkOk)
    {
        return error;
    }
    std::mutex openLock;
    for (const PresentDevice& unit : units)
    {
        UnitRecord record;
        record.path = unit.path;
        record.description = unit.description;
        record.transport = unit.path.substr(0, unit.path.find(':'));
        FillIds(record);
        CListedUnitEnumerator one(enumerator, openLock, unit);
        CUSBInterface link(one);
        if (link.Open() != kLinkOk)
        {
            record.reason = link.LastOpenReason();
        }
        else
        {
            record.accessible = true;
            uint32_t type = 0;
            if (link.Identify(&type, &record.version) == 0)
            {
                record.machineType = type;
                record.bootCode = link.m_IsBootCode != 0;
            }
            else
            {
                record.reason = "no answer to Identify";
            }
        }
        records.push_back(std::move(record));
    }
    return kLinkOk;
}
