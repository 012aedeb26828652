/*
 * Merges the unit lists of several enumerators into one and sends each open back to the enumerator
 * that listed the path. List rebuilds the path-to-part map that Owner reads, so it must run before
 * OpenPath or OpenPathBy, and a later List replaces the set of paths that can be opened. The map
 * holds plain pointers, which stay valid because the parts are owned here and are added but not
 * removed.
 */
#include "CompositeEnumerator.h"

#include "LinkErrors.h"

#include <algorithm>

void CCompositeEnumerator::Add(std::unique_ptr<IDeviceEnumerator> part)
{
    if (part)
    {
        m_Parts.push_back(std::move(part));
    }
}

uint32_t CCompositeEnumerator::List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                                    std::string& reason)
{
    devices.clear();
    m_Owners.clear();
    uint32_t firstError = kLinkOk;
    std::string firstReason;
    for (const std::unique_ptr<IDeviceEnumerator>& part : m_Parts)
    {
        std::vector<PresentDevice> found;
        std::string partReason;
        const uint32_t error = part->List(guid, found, partReason);
        if (error != kLinkOk)
        {
            // Later failures do not overwrite the first: if one part fails with 5 and the next
            // with 31, an empty list returns 5.
            if (firstError == kLinkOk)
            {
                firstError = error;
                firstReason = partReason;
            }
            continue;
        }
        for (PresentDevice& device : found)
        {
            // The path must be copied before the next line moves device away. If two parts list
            // the same path, emplace keeps the earlier part as its owner.
            m_Owners.emplace(device.path, part.get());
            devices.push_back(std::move(device));
        }
    }
    // Stable, so part order survives within both groups: A1 answered, A2 silent, B1 answered
    // becomes A1, B1, A2.
    std::stable_partition(devices.begin(), devices.end(),
                          [](const PresentDevice& device) { return device.answered; });
    if (devices.empty() && firstError != kLinkOk)
    {
        reason = firstReason;
        return firstError;
    }
    return kLinkOk;
}

IDeviceEnumerator* CCompositeEnumerator::Owner(const std::string& path, uint32_t& error,
                                               std::string& reason) const
{
    const auto owner = m_Owners.find(path);
    if (owner == m_Owners.end())
    {
        error = kLinkInvalidParameter;
        reason = "no listed display unit has the path " + path;
        return nullptr;
    }
    return owner->second;
}

std::unique_ptr<IDeviceChannel> CCompositeEnumerator::OpenPath(const std::string& path,
                                                               uint32_t& error, std::string& reason)
{
    IDeviceEnumerator* const owner = Owner(path, error, reason);
    return owner != nullptr ? owner->OpenPath(path, error, reason) : nullptr;
}

std::unique_ptr<IDeviceChannel> CCompositeEnumerator::OpenPathBy(const std::string& path,
                                                                 ChannelClock::time_point until,
                                                                 uint32_t& error,
                                                                 std::string& reason)
{
    IDeviceEnumerator* const owner = Owner(path, error, reason);
    return owner != nullptr ? owner->OpenPathBy(path, until, error, reason) : nullptr;
}
