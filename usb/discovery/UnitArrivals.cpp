/*
 * Merges the events of the bus watch and, where the simulator transport is built in, of the
 * simulator folder's watch into one queue and one list of present units. Both watches feed Take,
 * which updates queue and list under one lock. Next drains the queue while List copies the present
 * units, so a unit can be listed before its arrival has been taken. Opening uses neither and goes
 * by the path's prefix.
 */
#include "UnitArrivals.h"

#include "LinkErrors.h"
#include "libusb/LibusbEnumerator.h"
#include "libusb/LibusbWatch.h"

#ifdef LUMO_HAVE_SIMTRANSPORT
#include "simtransport/SimFolderWatch.h"
#include "simtransport/SimTransport.h"
#endif

#include <algorithm>

CUnitArrivals::CUnitArrivals(const InterfaceGuid& guid)
{
    auto sink = [this](const UnitEvent& event) { Take(event); };
    m_watches.push_back(CreateLibusbWatch(guid, sink));
#ifdef LUMO_HAVE_SIMTRANSPORT
    m_watches.push_back(CreateSimFolderWatch(SimTransportOptions{}, guid, sink));
#endif
}

CUnitArrivals::~CUnitArrivals()
{
    m_watches.clear();
}

void CUnitArrivals::Take(const UnitEvent& event)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        const auto same = [&event](const PresentDevice& device)
        { return device.path == event.device.path; };
        if (event.kind == UnitEvent::Kind::Arrived)
        {
            m_present.push_back(event.device);
        }
        else if (event.kind == UnitEvent::Kind::Left)
        {
            // Units are matched by path alone; a Left event for an unknown path removes nothing,
            // yet is still queued.
            m_present.erase(std::remove_if(m_present.begin(), m_present.end(), same),
                            m_present.end());
        }
        m_events.push_back(event);
    }
    m_changed.notify_one();
}

bool CUnitArrivals::Next(UnitEvent& event, std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The queue is checked before any sleep, so an event already waiting is taken even with a wait
    // of zero, and a spurious wake-up does not end the wait.
    if (!m_changed.wait_for(lock, wait, [this] { return !m_events.empty(); }))
    {
        return false;
    }
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

uint32_t CUnitArrivals::List(const InterfaceGuid&, std::vector<PresentDevice>& devices,
                             std::string&)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    devices = m_present;
    return kLinkOk;
}

std::unique_ptr<IDeviceChannel> CUnitArrivals::OpenPath(const std::string& path, uint32_t& error,
                                                        std::string& reason)
{
    if (path.rfind("usb:", 0) == 0)
    {
        return CreateLibusbEnumerator()->OpenPath(path, error, reason);
    }
#ifdef LUMO_HAVE_SIMTRANSPORT
    if (path.rfind(kSimPathPrefix, 0) == 0)
    {
        return CreateSimTransportEnumerator()->OpenPath(path, error, reason);
    }
#endif
    error = kLinkInvalidParameter;
    reason = "no display unit has the path " + path;
    return nullptr;
}
