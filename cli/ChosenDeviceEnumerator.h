// An enumerator that offers one unit of another: the one a person named with --device.
#pragma once

#include "DeviceEnumerator.h"
#include "UnitSelector.h"

class CChosenDeviceEnumerator final : public IDeviceEnumerator
{
public:
    // inner must outlive this object.
    CChosenDeviceEnumerator(IDeviceEnumerator& inner, UnitSelector chosen)
        : m_inner(inner), m_chosen(std::move(chosen))
    {
    }

    // The chosen unit alone, when inner lists it; otherwise none, with a reason naming it. A unit
    // named by anything but its serial number is the one whose path is the name as given.
    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override;
    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override
    {
        return m_inner.OpenPath(path, error, reason);
    }

private:
    IDeviceEnumerator& m_inner;
    UnitSelector m_chosen;
};
