// The units a station takes: every unit present when it starts, then each one as it is plugged
// in, from the watch of the USB bus and that of the simulator folder (UnitWatch.h); and the
// opening of any of them by its path.
#pragma once

#include "DeviceEnumerator.h"
#include "UnitWatch.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CUnitArrivals final : public IDeviceEnumerator
{
public:
    // Starts watching for units that publish guid.
    explicit CUnitArrivals(const InterfaceGuid& guid);
    // Stops the watches; no event is taken after that.
    ~CUnitArrivals() override;

    CUnitArrivals(const CUnitArrivals&) = delete;
    CUnitArrivals& operator=(const CUnitArrivals&) = delete;

    // Takes the next event (a unit arrived or left, a watch's problem), waiting at most wait.
    // False when none came.
    bool Next(UnitEvent& event, std::chrono::milliseconds wait);

    // The units present now: arrived and not left, in the order they arrived.
    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override;

    // Opens the unit at path through the backend of its transport, with an enumerator of its
    // own (a fresh look at the bus for each attempt). Errors as the backends give them; a path of
    // no known transport gives kLinkInvalidParameter.
    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override;

private:
    void Take(const UnitEvent& event);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<UnitEvent> m_events;
    std::vector<PresentDevice> m_present;
    // Last: stopped first, so that no event comes into a queue that has gone.
    std::vector<std::unique_ptr<IUnitWatch>> m_watches;
};
