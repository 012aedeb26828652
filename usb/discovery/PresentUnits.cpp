#include "PresentUnits.h"

#include "DisplayUnitIds.h"
#include "LinkErrors.h"
#include "SystemEnumerator.h"
#include "USBInterface.h"

#include <cstdio>

namespace
{

std::string IdentityText(uint32_t type, uint32_t version, uint32_t isBootCode)
{
    char text[64];
    std::snprintf(text, sizeof text, "type %u  %s Ver. %X.%02X", type,
                  isBootCode != 0 ? "Boot" : "App.", version >> 24, (version >> 8) & 0xFF);
    return text;
}

// Offers one already listed unit, so that a link's Open takes exactly that one; opening goes to
// the enumerator that listed it.
class COneUnit : public IDeviceEnumerator
{
public:
    COneUnit(IDeviceEnumerator& enumerator, const PresentDevice& unit)
        : m_Enumerator(enumerator), m_Unit(unit)
    {
    }

    uint32_t List(const InterfaceGuid&, std::vector<PresentDevice>& devices, std::string&) override
    {
        devices.assign(1, m_Unit);
        return kLinkOk;
    }

    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override
    {
        return m_Enumerator.OpenPath(path, error, reason);
    }

private:
    IDeviceEnumerator& m_Enumerator;
    const PresentDevice& m_Unit;
};

} // namespace

uint32_t ListPresentUnits(IDeviceEnumerator& enumerator, std::vector<std::string>& lines)
{
    std::vector<PresentDevice> units;
    std::string reason;
    const uint32_t error = enumerator.List(kDisplayUnitInterfaceGuid, units, reason);
    if (error != kLinkOk)
    {
        lines.push_back(reason.empty() ? DescribeLinkError(error) : reason);
        return error;
    }
    for (const PresentDevice& unit : units)
    {
        const std::string head = unit.path + "  " + unit.description + "  ";
        COneUnit one(enumerator, unit);
        CUSBInterface link(one);
        if (link.Open() != kLinkOk)
        {
            lines.push_back(head + "cannot open: " + link.LastOpenReason());
            continue;
        }
        uint32_t type = 0;
        uint32_t version = 0;
        uint32_t isBootCode = 0;
        if (link.Identify(&type, &version, &isBootCode) != 0)
        {
            lines.push_back(head + "no answer to Identify");
            continue;
        }
        lines.push_back(head + IdentityText(type, version, isBootCode));
    }
    return kLinkOk;
}

uint32_t ListPresentUnits(std::vector<std::string>& lines)
{
    const std::unique_ptr<IDeviceEnumerator> enumerator = CreateSystemEnumerator();
    return ListPresentUnits(*enumerator, lines);
}
