#include "ChosenDeviceEnumerator.h"

#include "LinkErrors.h"
#include "PrintableText.h"

uint32_t CChosenDeviceEnumerator::List(const InterfaceGuid& guid,
                                       std::vector<PresentDevice>& devices, std::string& reason)
{
    std::vector<PresentDevice> all;
    const uint32_t error = m_inner.List(guid, all, reason);
    devices.clear();
    if (error != kLinkOk)
    {
        return error;
    }
    if (m_chosen.kind != UnitSelector::Kind::Serial)
    {
        for (const PresentDevice& device : all)
        {
            if (device.path == m_chosen.given)
            {
                devices.push_back(device);
                return kLinkOk;
            }
        }
        reason = "no display unit at " + PrintableText(m_chosen.given) +
                 " (--list shows the units present)";
        return kLinkNoUnitPresent;
    }
    // By serial number: exactly one unit may have it, wherever it is plugged in.
    std::string paths;
    for (const PresentDevice& device : all)
    {
        if (SelectorMatches(m_chosen, device))
        {
            paths += (devices.empty() ? "" : ", ") + device.path;
            devices.push_back(device);
        }
    }
    const std::string serial = PrintableText(m_chosen.text);
    if (devices.empty())
    {
        reason = "no display unit has the serial number " + serial +
                 " (--list shows the units present with theirs)";
        return kLinkNoUnitPresent;
    }
    if (devices.size() > 1)
    {
        reason = std::to_string(devices.size()) + " display units have the serial number " +
                 serial + " (" + PrintableText(paths) +
                 "): take one by its path with --device PATH";
        devices.clear();
        return kLinkInvalidParameter;
    }
    return kLinkOk;
}
