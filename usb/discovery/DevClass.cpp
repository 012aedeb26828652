/*
 * Takes one listing of the present units, then copies one unit out of it by index, with failures
 * reported through the error argument. The CDevClass must outlive each CDevInterface made from it,
 * which keeps a reference to it.
 */
#include "DevClass.h"

#include "LinkErrors.h"

#include <new>

CDevClass::CDevClass(IDeviceEnumerator& enumerator, const InterfaceGuid& guid, uint32_t& error)
    : m_Enumerator(enumerator), m_Guid(guid)
{
    error = kLinkInvalidParameter;
    try
    {
        std::vector<PresentDevice> devices;
        const uint32_t result = enumerator.List(guid, devices, m_Reason);
        if (result != kLinkOk)
        {
            error = result;
            return;
        }
        // Set only on success, so a listing that found nothing stays distinct from one that
        // failed.
        m_Devices = std::move(devices);
        error = kLinkOk;
    }
    catch (...)
    {
        m_Devices.reset();
    }
}

const std::vector<PresentDevice>& CDevClass::Devices() const
{
    // Static, so the returned reference outlives the call. An invalid list thus has size 0, and
    // index 0 gives kLinkNoUnitPresent.
    static const std::vector<PresentDevice> none;
    return m_Devices ? *m_Devices : none;
}

CDevInterface::CDevInterface(const CDevClass& devClass, uint32_t index, uint32_t& error)
    : m_DevClass(devClass)
{
    error = kLinkInvalidParameter;
    const std::vector<PresentDevice>& devices = devClass.Devices();
    if (index >= devices.size())
    {
        error = kLinkNoUnitPresent;
        return;
    }
    try
    {
        m_Detail = devices[index];
        error = kLinkOk;
    }
    catch (const std::bad_alloc&)
    {
        m_Detail.reset();
        error = kLinkNotEnoughMemory;
    }
}

const char* CDevInterface::GetDevicePath() const
{
    // The pointer refers to the string inside m_Detail and must not be used once this object is
    // destroyed.
    return m_Detail ? m_Detail->path.c_str() : nullptr;
}

std::string CDevInterface::Description() const
{
    return m_Detail ? m_Detail->description : std::string();
}

std::string CDevInterface::Serial() const
{
    return m_Detail ? m_Detail->serial : std::string();
}
