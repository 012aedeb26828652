// One opened display unit on the USB bus: holds the device handle with the unit's interface
// claimed from construction to destruction.
#pragma once

#include "DeviceChannel.h"
#include "LibusbUnitProbe.h"

#include <libusb.h>

#include <memory>

class CLibusbChannel : public IDeviceChannel
{
public:
    // Takes over handle, whose interface endpoints.interfaceNumber is already claimed. context
    // keeps libusb alive as long as the channel.
    CLibusbChannel(std::shared_ptr<libusb_context> context, libusb_device_handle* handle,
                   const UsbUnitEndpoints& endpoints);
    // Releases the interface and closes the handle.
    ~CLibusbChannel() override;

    CLibusbChannel(const CLibusbChannel&) = delete;
    CLibusbChannel& operator=(const CLibusbChannel&) = delete;

    // One bulk OUT transfer, ended by a zero-length packet when size is a multiple of the
    // endpoint's packet size; the kernel sends that packet as part of the same submission (a
    // second transfer only where the kernel cannot). 0 on any error or time-out.
    uint32_t Write(const uint8_t* data, uint32_t size) override;
    // One bulk IN transfer into buffer. 0 on any error or time-out, except a time-out after
    // exactly one whole packet arrived (ReplyTransfer.h).
    uint32_t Read(uint8_t* buffer, uint32_t capacity) override;
    // The vendor reset request to the interface, then a cleared halt on both endpoints.
    void Reset() override;

private:
    // The write as two transfers: the data, then the zero-length packet on its own.
    uint32_t WriteThenEnd(const uint8_t* data, uint32_t size);

    std::shared_ptr<libusb_context> m_Context;
    libusb_device_handle* m_Handle;
    UsbUnitEndpoints m_Endpoints;
    // Reused by every Write; null when libusb could not make one.
    std::unique_ptr<libusb_transfer, void (*)(libusb_transfer*)> m_OutTransfer;
};
