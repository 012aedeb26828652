#include "UsbDeviceCalls.h"

#include <libusb.h>

#include <utility>

int CLibusbDeviceCalls::BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                                     unsigned timeoutMs)
{
    return libusb_bulk_transfer(m_Handle, endpoint, data, length, &transferred, timeoutMs);
}

int CLibusbDeviceCalls::ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                        uint16_t index, uint8_t* data, uint16_t length,
                                        unsigned timeoutMs)
{
    return libusb_control_transfer(m_Handle, requestType, request, value, index, data, length,
                                   timeoutMs);
}

int CLibusbDeviceCalls::ClearHalt(uint8_t endpoint)
{
    return libusb_clear_halt(m_Handle, endpoint);
}

CClaimedUsbDevice::CClaimedUsbDevice(std::shared_ptr<libusb_context> context,
                                     libusb_device_handle* handle, uint8_t interfaceNumber)
    : CLibusbDeviceCalls(handle), m_Context(std::move(context)), m_InterfaceNumber(interfaceNumber)
{
}

CClaimedUsbDevice::~CClaimedUsbDevice()
{
    libusb_release_interface(m_Handle, m_InterfaceNumber);
    libusb_close(m_Handle);
}
