// The libusb calls that the channel and the unit probe make on one opened device, behind an
// interface: what they send can then be checked with a recording stand-in, without a device.
// Every call returns what libusb returns.
#pragma once

#include <cstdint>
#include <memory>

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

class IUsbDeviceCalls
{
public:
    virtual ~IUsbDeviceCalls() = default;

    // libusb_bulk_transfer on endpoint.
    virtual int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                             unsigned timeoutMs) = 0;
    // One OUT transfer on endpoint that the kernel ends with a zero-length packet in the same
    // submission; LIBUSB_ERROR_NOT_SUPPORTED where it cannot (nothing was sent then).
    virtual int BulkWriteWithEnd(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                                 unsigned timeoutMs) = 0;
    // libusb_control_transfer: the bytes moved, or an error code below 0.
    virtual int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t* data, uint16_t length,
                                unsigned timeoutMs) = 0;
    // libusb_clear_halt on endpoint.
    virtual int ClearHalt(uint8_t endpoint) = 0;
};

// The calls on a device handle that someone else keeps open.
class CLibusbDeviceCalls : public IUsbDeviceCalls
{
public:
    explicit CLibusbDeviceCalls(libusb_device_handle* handle) : m_Handle(handle) {}

    int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                     unsigned timeoutMs) override;
    // Not supported on a handle alone: waiting for the submission needs its libusb context.
    int BulkWriteWithEnd(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                         unsigned timeoutMs) override;
    int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned timeoutMs) override;
    int ClearHalt(uint8_t endpoint) override;

protected:
    libusb_device_handle* m_Handle;
};

// The calls on a device handle whose interface is claimed, owned from construction to
// destruction: the interface is then released and the handle closed. context keeps libusb
// alive as long as the handle.
class CClaimedUsbDevice final : public CLibusbDeviceCalls
{
public:
    CClaimedUsbDevice(std::shared_ptr<libusb_context> context, libusb_device_handle* handle,
                      uint8_t interfaceNumber);
    ~CClaimedUsbDevice() override;

    CClaimedUsbDevice(const CClaimedUsbDevice&) = delete;
    CClaimedUsbDevice& operator=(const CClaimedUsbDevice&) = delete;

    // Submits the transfer and waits for it as libusb's own synchronous transfers do, in its
    // event handling (which sleeps in poll).
    int BulkWriteWithEnd(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                         unsigned timeoutMs) override;

private:
    std::shared_ptr<libusb_context> m_Context;
    uint8_t m_InterfaceNumber;
    // Reused by every write; null when libusb could not make one.
    std::unique_ptr<libusb_transfer, void (*)(libusb_transfer*)> m_OutTransfer;
};
