/*
 * Asks the inner enumerator for its units and passes on the one whose path equals the chosen path
 * exactly.
 */
#include "ChosenDeviceEnumerator.h"

#include "LinkErrors.h"

uint32_t CChosenDeviceEnumerator::List(const InterfaceGuid& guid,
                                       std::vector<PresentDevice>& devices, std::string& reason)
{
    std::vector<PresentDevice> all;
    const uint32_t error = m_inner.List(guid, all, reason);
    // Cleared before the error test, so a failed listing leaves no old entries; the inner reason
    // then stands.
    devices.clear();
    if (error != kLinkOk)
    {
        return error;
    }
    for (const PresentDevice& device : all)
    {
        if (device.path == m_path)
        {
            devices.push_back(device);
            return kLinkOk;
        }
    }
    reason = "no display unit at " + m_path + " (--list shows the units present)";
    return kLinkNoUnitPresent;
}
