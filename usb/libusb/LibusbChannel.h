// One opened display unit on the USB bus: its device calls, with the unit's interface claimed,
// from construction to destruction.
#pragma once

#include "DeviceChannel.h"
#include "LibusbUnitProbe.h"
#include "UsbDeviceCalls.h"

#include <memory>

class CLibusbChannel : public IDeviceChannel
{
public:
    // Takes over device, whose interface endpoints.interfaceNumber is already claimed; ending
    // device lets the unit go.
    CLibusbChannel(std::unique_ptr<IUsbDeviceCalls> device, const UsbUnitEndpoints& endpoints);

    CLibusbChannel(const CLibusbChannel&) = delete;
    CLibusbChannel& operator=(const CLibusbChannel&) = delete;

    // One bulk OUT transfer, ended by a zero-length packet when size is a multiple of the
    // endpoint's packet size; the kernel sends that packet as part of the same submission (a
    // second transfer only where the kernel cannot). 0 on any error or time-out.
    uint32_t Write(const uint8_t* data, uint32_t size) override;
    // One bulk IN transfer into buffer. 0 on any error or time-out, except a time-out after
    // exactly one whole packet arrived (ReplyTransfer.h).
    uint32_t Read(uint8_t* buffer, uint32_t capacity) override;
    // The vendor reset request to the interface, then a cleared halt on both endpoints; nothing
    // once the channel's time is up (the clearing has no time-out of its own to shorten).
    void Reset() override;
    uint32_t LastError() const override { return m_LastError; }
    // Every later transfer's time-out is shortened to end by until; one that would begin after
    // it is not made.
    void EndWaitsBy(ChannelClock::time_point until) override { m_Until = until; }

private:
    // Notes why a transfer with libusb's result moved nothing.
    void Failed(int result);
    // The time-out for a transfer that begins now: bound, or less to end by m_Until; 0 when
    // m_Until has passed (libusb itself reads 0 as no time-out at all: never passed on).
    unsigned TimeoutMs(unsigned bound) const;
    // One bulk transfer within the transfer time-out; a time-out at once when none is left.
    int Bulk(uint8_t endpoint, uint8_t* data, uint32_t size, int& transferred);

    std::unique_ptr<IUsbDeviceCalls> m_Device;
    UsbUnitEndpoints m_Endpoints;
    uint32_t m_LastError = kLinkRefused;
    ChannelClock::time_point m_Until = ChannelClock::time_point::max();
};
