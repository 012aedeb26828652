// CUSBInterface: finding, opening and closing the unit.
#include "USBInterface.h"

#include "DevClass.h"
#include "DisplayUnitIds.h"
#include "LinkErrors.h"

#include <new>

// The result of OpenDevice goes straight into m_hDevice, so a failed attempt leaves it null and
// IsOpen false.
uint32_t CUSBInterface::Open()
{
    if (IsOpen())
    {
        return kLinkOk;
    }
    uint32_t error = kLinkOk;
    m_hDevice = OpenDevice(kDisplayUnitInterfaceGuid, 0, error);
    return error;
}

std::unique_ptr<IDeviceChannel> CUSBInterface::OpenDevice(const InterfaceGuid& guid, uint32_t index,
                                                          uint32_t& error)
{
    m_LastOpenReason.clear();
    m_UnitPath.clear();
    m_UnitSerial.clear();
    try
    {
        CDevClass devClass(m_Enumerator, guid, error);
        if (error != kLinkOk)
        {
            m_LastOpenReason = devClass.Reason().empty()
                                   ? std::string("the display units could not be listed")
                                   : devClass.Reason();
            return nullptr;
        }
        CDevInterface devInterface(devClass, index, error);
        if (error != kLinkOk)
        {
            m_LastOpenReason =
                error == kLinkNoUnitPresent
                    ? "no display unit found: check that the machine is on and the USB cable is "
                      "plugged in"
                    : "out of memory while opening the display unit";
            return nullptr;
        }
        m_UnitPath = devInterface.GetDevicePath();
        m_UnitSerial = devInterface.Serial();
        std::string reason;
        std::unique_ptr<IDeviceChannel> channel =
            devClass.Enumerator().OpenPath(devInterface.GetDevicePath(), error, reason);
        if (!channel)
        {
            if (error == kLinkOk)
            {
                error = kLinkGeneralFailure; // an enumerator that gives nothing and no reason
            }
            m_LastOpenReason = reason.empty()
                                   ? std::string("the display unit at ") +
                                         devInterface.GetDevicePath() + " could not be opened"
                                   : reason;
            return nullptr;
        }
        error = kLinkOk;
        return channel;
    }
    catch (const std::bad_alloc&)
    {
        error = kLinkNotEnoughMemory;
        return nullptr;
    }
}

uint32_t CUSBInterface::Close()
{
    // Destroying the channel is what ends the link. The sequence number, the buffers and the
    // Identify results stay as they are.
    m_hDevice.reset();
    return kLinkOk;
}
