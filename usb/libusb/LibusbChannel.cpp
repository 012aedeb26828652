#include "LibusbChannel.h"

#include "DisplayUnitIds.h"
#include "LibusbEnumerator.h"
#include "ReplyTransfer.h"

#include <libusb.h>

#include <climits>
#include <utility>

namespace
{
// libusb counts transfer lengths in int.
constexpr uint32_t kLargestTransfer = INT_MAX;
} // namespace

CLibusbChannel::CLibusbChannel(std::unique_ptr<IUsbDeviceCalls> device,
                               const UsbUnitEndpoints& endpoints)
    : m_Device(std::move(device)), m_Endpoints(endpoints)
{
}

uint32_t CLibusbChannel::Write(const uint8_t* data, uint32_t size)
{
    m_LastError = kLinkRefused;
    if (size > kLargestTransfer)
    {
        return 0;
    }
    int transferred = 0;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    uint8_t* const bytes = const_cast<uint8_t*>(data);
    const bool wholePackets = size != 0 && size % m_Endpoints.outMaxPacket == 0;
    if (wholePackets)
    {
        const int result =
            m_Device->BulkWriteWithEnd(m_Endpoints.endpointOut, bytes, static_cast<int>(size),
                                       transferred, kUsbTransferTimeoutMs);
        if (result != LIBUSB_ERROR_NOT_SUPPORTED)
        {
            if (result == LIBUSB_SUCCESS && transferred > 0)
            {
                return static_cast<uint32_t>(transferred);
            }
            Failed(result);
            return 0;
        }
    }
    if (const int result =
            m_Device->BulkTransfer(m_Endpoints.endpointOut, bytes, static_cast<int>(size),
                                   transferred, kUsbTransferTimeoutMs);
        result != LIBUSB_SUCCESS)
    {
        Failed(result);
        return 0;
    }
    if (wholePackets)
    {
        uint8_t none = 0;
        int ended = 0;
        if (const int result = m_Device->BulkTransfer(m_Endpoints.endpointOut, &none, 0, ended,
                                                      kUsbTransferTimeoutMs);
            result != LIBUSB_SUCCESS)
        {
            Failed(result);
            return 0; // the unit would wait for the rest of a packet that never comes
        }
    }
    return transferred > 0 ? static_cast<uint32_t>(transferred) : 0;
}

void CLibusbChannel::Failed(int result)
{
    switch (result)
    {
    case LIBUSB_ERROR_TIMEOUT:
        m_LastError = kLinkNotAnswering;
        break;
    case LIBUSB_ERROR_NO_DEVICE:
        m_LastError = kLinkUnitGone;
        break;
    default:
        m_LastError = kLinkRefused;
        break;
    }
}

uint32_t CLibusbChannel::Read(uint8_t* buffer, uint32_t capacity)
{
    if (capacity > kLargestTransfer)
    {
        capacity = kLargestTransfer;
    }
    int transferred = 0;
    const int result =
        m_Device->BulkTransfer(m_Endpoints.endpointIn, buffer, static_cast<int>(capacity),
                               transferred, kUsbTransferTimeoutMs);
    const uint32_t accepted = AcceptedReplyBytes(result, transferred, buffer);
    if (accepted == 0)
    {
        Failed(result == LIBUSB_SUCCESS ? LIBUSB_ERROR_OTHER : result);
    }
    return accepted;
}

void CLibusbChannel::Reset()
{
    // Host to device, vendor request, addressed to the interface.
    constexpr uint8_t kVendorToInterface = 0x41;
    m_Device->ControlTransfer(kVendorToInterface, kDisplayUnitResetRequest, 0,
                              m_Endpoints.interfaceNumber, nullptr, 0, kUsbControlTimeoutMs);
    m_Device->ClearHalt(m_Endpoints.endpointOut);
    m_Device->ClearHalt(m_Endpoints.endpointIn);
}
