#include "InProcessUnits.h"

#include "LinkErrors.h"

#include <cstring>

uint32_t CInProcessChannel::Write(const uint8_t* data, uint32_t size)
{
    if (m_device.CurrentState() != ISimDevice::State::Answering)
    {
        NothingMoved(kLinkRefused);
        return 0;
    }
    const uint32_t taken = m_device.TakePacket(data, size);
    if (taken == 0)
    {
        NothingMoved(kLinkRefused);
    }
    return taken;
}

uint32_t CInProcessChannel::Read(uint8_t* buffer, uint32_t capacity)
{
    const uint32_t delivered = m_device.TakeReply(buffer, capacity);
    if (delivered == 0)
    {
        // Over a wire, a reply that never comes ends the read's wait.
        NothingMoved(kLinkNotAnswering);
    }
    return delivered;
}

void CInProcessChannel::NothingMoved(uint32_t otherwise)
{
    switch (m_device.CurrentState())
    {
    case ISimDevice::State::Hung:
        m_lastError = kLinkNotAnswering;
        break;
    case ISimDevice::State::Gone:
    case ISimDevice::State::Off:
        m_lastError = kLinkUnitGone;
        break;
    case ISimDevice::State::Answering:
        m_lastError = otherwise;
        break;
    }
}

void CInProcessChannel::Reset()
{
    m_device.Reset();
}

void CInProcessEnumerator::Add(const std::string& name, ISimDevice& device)
{
    m_units.push_back({name, &device});
}

uint32_t CInProcessEnumerator::List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                                    std::string& reason)
{
    devices.clear();
    reason.clear();
    for (const Unit& unit : m_units)
    {
        const InterfaceGuid published = unit.device->InterfaceClass();
        const bool sameClass = published.data1 == guid.data1 && published.data2 == guid.data2 &&
                               published.data3 == guid.data3 &&
                               std::memcmp(published.data4, guid.data4, 8) == 0;
        if (sameClass && unit.device->CurrentState() != ISimDevice::State::Gone &&
            unit.device->CurrentState() != ISimDevice::State::Off)
        {
            devices.push_back({kPathPrefix + unit.name, unit.device->Description(), true,
                               unit.device->SerialNumber()});
        }
    }
    return kLinkOk;
}

std::unique_ptr<IDeviceChannel> CInProcessEnumerator::OpenPath(const std::string& path,
                                                               uint32_t& error, std::string& reason)
{
    reason.clear();
    for (const Unit& unit : m_units)
    {
        if (kPathPrefix + unit.name != path)
        {
            continue;
        }
        if (unit.device->CurrentState() == ISimDevice::State::Gone ||
            unit.device->CurrentState() == ISimDevice::State::Off)
        {
            error = kLinkUnitGone;
            reason = "the simulated unit " + unit.name + " has gone";
            return nullptr;
        }
        error = kLinkOk;
        return std::make_unique<CInProcessChannel>(*unit.device);
    }
    error = kLinkInvalidParameter;
    reason = "no in-process simulated unit at '" + path + "'";
    return nullptr;
}
