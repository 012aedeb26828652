// An enumerator made of others: lists the units of each part in the order the parts were added
// (those that answered, then those that did not), and opens a path with the part that listed it.
#pragma once

#include "DeviceEnumerator.h"

#include <map>
#include <memory>
#include <vector>

class CCompositeEnumerator : public IDeviceEnumerator
{
public:
    CCompositeEnumerator() = default;

    // Adds a part; units of earlier parts come first.
    void Add(std::unique_ptr<IDeviceEnumerator> part);

    // The units of every part, in part order, those that answered before those that did not
    // (IDeviceEnumerator::List). A part that fails is passed over while another
    // lists units; when no unit is listed at all, the first failing part's error and reason
    // are returned (a bus that could not be read explains an empty list better than silence).
    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override;

    // Opens a path with the part that listed it in the last List. A path no part listed gives
    // kLinkInvalidParameter.
    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override;
    std::unique_ptr<IDeviceChannel> OpenPathBy(const std::string& path,
                                               ChannelClock::time_point until, uint32_t& error,
                                               std::string& reason) override;

private:
    // The part that listed path; null (with error and reason) when none did.
    IDeviceEnumerator* Owner(const std::string& path, uint32_t& error, std::string& reason) const;

    std::vector<std::unique_ptr<IDeviceEnumerator>> m_Parts;
    std::map<std::string, IDeviceEnumerator*> m_Owners; // path -> the part that listed it
};
