// An enumerator that offers one unit already listed by another, so that a link's Open takes
// exactly that unit without listing the bus again. Opening goes to the enumerator that listed
// it, one open at a time across every object that shares openLock: several threads may open
// their units through one enumerator.
#pragma once

#include "DeviceEnumerator.h"
#include "LinkErrors.h"

#include <mutex>

class CListedUnitEnumerator final : public IDeviceEnumerator
{
public:
    // lister and openLock must outlive this object.
    CListedUnitEnumerator(IDeviceEnumerator& lister, std::mutex& openLock, PresentDevice unit)
        : m_lister(lister), m_openLock(openLock), m_unit(std::move(unit))
    {
    }

    uint32_t List(const InterfaceGuid&, std::vector<PresentDevice>& devices, std::string&) override
    {
        devices.assign(1, m_unit);
        return kLinkOk;
    }

    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override
    {
        const std::lock_guard<std::mutex> lock(m_openLock);
        return m_lister.OpenPath(path, error, reason);
    }

private:
    IDeviceEnumerator& m_lister;
    std::mutex& m_openLock;
    PresentDevice m_unit;
};
