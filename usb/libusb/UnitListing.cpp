/*
 * Orders probed devices for discovery, and works out from successive bus listings which units came
 * and went. Take keeps the keys of the previous listing in m_seen and the units it announced in
 * m_reported, so each call must bring a whole listing.
 */
#include "UnitListing.h"

void ListProbedUnits(const std::vector<ProbedUsbDevice>& probed,
                     std::vector<PresentDevice>& devices)
{
    devices.clear();
    for (const auto outcome :
         {ProbedUsbDevice::Outcome::Unit, ProbedUsbDevice::Outcome::Unreachable})
    {
        for (const ProbedUsbDevice& one : probed)
        {
            // Unreachable A, unit B, other class C, unit D gives B, D, A.
            if (one.outcome == outcome)
            {
                devices.push_back(one.device);
                devices.back().answered = outcome == ProbedUsbDevice::Outcome::Unit;
            }
        }
    }
}

void CListingChanges::Take(const std::vector<ListedUsbDevice>& listed, const Probe& probe,
                           const Emit& emit)
{
    // A unit replugged at place P with address 8 instead of 7 changes from P@7 to P@8: one leaves,
    // one arrives.
    const auto keyOf = [](const ListedUsbDevice& device)
    { return device.place + "@" + std::to_string(device.address); };
    std::set<std::string> now;
    for (const ListedUsbDevice& device : listed)
    {
        now.insert(keyOf(device));
    }
    // Those that went first: a unit swapped in at a place leaves the place before it arrives.
    for (auto it = m_reported.begin(); it != m_reported.end();)
    {
        if (now.count(it->first) == 0)
        {
            emit(UnitEvent::Kind::Left, {it->second.path, {}});
            it = m_reported.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
    {
        const std::string key = keyOf(listed[i]);
        if (m_seen.count(key) == 0)
        {
            if (const std::optional<PresentDevice> unit = probe(i))
            {
                m_reported.emplace(key, *unit);
                emit(UnitEvent::Kind::Arrived, *unit);
            }
        }
    }
    // Includes devices that probe rejected, so they are not probed again while they stay listed.
    m_seen.swap(now);
}
