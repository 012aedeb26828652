// An enumerator that offers one unit already listed by another, so that a link's Open takes
// exactly that unit without listing the bus again. Opening goes to the enumerator that listed
// it, a few opens at a time across every object that shares slots: several threads open their
// units through one enumerator, and a crowd of silent units (each open waits for its bound)
// holds up neither the others nor the machine.
#pragma once

#include "DeviceEnumerator.h"
#include "LinkErrors.h"

#include <semaphore>

// At most this many units are being opened at a time.
constexpr std::ptrdiff_t kOpensAtATime = 16;
using OpenSlots = std::counting_semaphore<kOpensAtATime>;

class CListedUnitEnumerator final : public IDeviceEnumerator
{
public:
    // lister and slots must outlive this object.
    CListedUnitEnumerator(IDeviceEnumerator& lister, OpenSlots& slots, PresentDevice unit)
        : m_lister(lister), m_slots(slots), m_unit(std::move(unit))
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
        struct Slot
        {
            explicit Slot(OpenSlots& taken) : held(taken) { held.acquire(); }
            ~Slot() { held.release(); }
            OpenSlots& held;
        } slot(m_slots);
        return m_lister.OpenPath(path, error, reason);
    }

private:
    IDeviceEnumerator& m_lister;
    OpenSlots& m_slots;
    PresentDevice m_unit;
};
