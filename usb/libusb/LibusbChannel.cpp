/*
 * Moves bytes to and from one claimed unit by bulk transfers and turns libusb's results into link
 * error numbers. Each transfer first gets its time-out from TimeoutMs, which shortens the usual
 * bound as the channel's end time comes near. Write and Read report failure as 0 bytes and leave
 * the cause in m_LastError, so LastError means something only straight after such a 0. A success
 * does not reset it to an "ok" value.
 */
#include "LibusbChannel.h"

#include "DisplayUnitIds.h"
#include "LibusbEnumerator.h"
#include "ReplyTransfer.h"

#include <libusb.h>

#include <chrono>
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
    // Set first so that the oversize return below, which makes no transfer, does not leave the
    // cause of an earlier call.
    m_LastError = kLinkRefused;
    if (size > kLargestTransfer)
    {
        return 0;
    }
    int transferred = 0;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    uint8_t* const bytes = const_cast<uint8_t*>(data);
    // A unit sees the end of a transfer by a short packet. With 512-byte packets, 1000 bytes end
    // in one of 488, but 1024 fill two exactly and need an empty packet after them. The division
    // relies on FindUnitInterface refusing a packet size of 0.
    const bool wholePackets = size != 0 && size % m_Endpoints.outMaxPacket == 0;
    if (wholePackets)
    {
        const unsigned timeout = TimeoutMs(kUsbTransferTimeoutMs);
        const int result =
            timeout == 0 ? LIBUSB_ERROR_TIMEOUT
                         : m_Device->BulkWriteWithEnd(m_Endpoints.endpointOut, bytes,
                                                      static_cast<int>(size), transferred, timeout);
        // Only "not supported" falls through to the two-step way below. Any other result is final,
        // as sending the data again could give the unit the same bytes twice.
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
    if (const int result = Bulk(m_Endpoints.endpointOut, bytes, size, transferred);
        result != LIBUSB_SUCCESS)
    {
        Failed(result);
        return 0;
    }
    if (wholePackets)
    {
        uint8_t none = 0;
        int ended = 0;
        if (const int result = Bulk(m_Endpoints.endpointOut, &none, 0, ended);
            result != LIBUSB_SUCCESS)
        {
            Failed(result);
            return 0; // the unit would wait for the rest of a packet that never comes
        }
    }
    return transferred > 0 ? static_cast<uint32_t>(transferred) : 0;
}

unsigned CLibusbChannel::TimeoutMs(unsigned bound) const
{
    if (m_Until == ChannelClock::time_point::max())
    {
        return bound;
    }
    // Rounded up, so that 0.3 ms left becomes 1 and not 0, which would count as time already up.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_Until - ChannelClock::now()).count();
    if (left <= 0)
    {
        return 0;
    }
    return left < static_cast<long long>(bound) ? static_cast<unsigned>(left) : bound;
}

int CLibusbChannel::Bulk(uint8_t endpoint, uint8_t* data, uint32_t size, int& transferred)
{
    const unsigned timeout = TimeoutMs(kUsbTransferTimeoutMs);
    if (timeout == 0)
    {
        return LIBUSB_ERROR_TIMEOUT;
    }
    return m_Device->BulkTransfer(endpoint, data, static_cast<int>(size), transferred, timeout);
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
    const int result = Bulk(m_Endpoints.endpointIn, buffer, capacity, transferred);
    const uint32_t accepted = AcceptedReplyBytes(result, transferred, buffer);
    if (accepted == 0)
    {
        // A transfer can succeed and still yield no accepted bytes; it then has no error code of
        // its own, and LIBUSB_ERROR_OTHER makes it kLinkRefused.
        Failed(result == LIBUSB_SUCCESS ? LIBUSB_ERROR_OTHER : result);
    }
    return accepted;
}

void CLibusbChannel::Reset()
{
    // Host to device, vendor request, addressed to the interface.
    constexpr uint8_t kVendorToInterface = 0x41;
    const unsigned timeout = TimeoutMs(kUsbControlTimeoutMs);
    if (timeout == 0)
    {
        return;
    }
    m_Device->ControlTransfer(kVendorToInterface, kDisplayUnitResetRequest, 0,
                              m_Endpoints.interfaceNumber, nullptr, 0, timeout);
    m_Device->ClearHalt(m_Endpoints.endpointOut);
    m_Device->ClearHalt(m_Endpoints.endpointIn);
}
