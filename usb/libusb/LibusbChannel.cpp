#include "LibusbChannel.h"

#include "DisplayUnitIds.h"
#include "LibusbEnumerator.h"
#include "ReplyTransfer.h"

#include <climits>
#include <utility>

namespace
{
// libusb counts transfer lengths in int.
constexpr uint32_t kLargestTransfer = INT_MAX;

void LIBUSB_CALL MarkCompleted(libusb_transfer* transfer)
{
    *static_cast<int*>(transfer->user_data) = 1;
}

} // namespace

CLibusbChannel::CLibusbChannel(std::shared_ptr<libusb_context> context,
                               libusb_device_handle* handle, const UsbUnitEndpoints& endpoints)
    : m_Context(std::move(context)), m_Handle(handle), m_Endpoints(endpoints),
      m_OutTransfer(libusb_alloc_transfer(0), libusb_free_transfer)
{
}

CLibusbChannel::~CLibusbChannel()
{
    libusb_release_interface(m_Handle, m_Endpoints.interfaceNumber);
    libusb_close(m_Handle);
}

uint32_t CLibusbChannel::Write(const uint8_t* data, uint32_t size)
{
    if (size > kLargestTransfer)
    {
        return 0;
    }
    libusb_transfer* transfer = m_OutTransfer.get();
    if (transfer == nullptr)
    {
        return WriteThenEnd(data, size);
    }
    int completed = 0;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    libusb_fill_bulk_transfer(transfer, m_Handle, m_Endpoints.endpointOut,
                              const_cast<uint8_t*>(data), static_cast<int>(size), MarkCompleted,
                              &completed, kUsbTransferTimeoutMs);
    transfer->flags = size != 0 && size % m_Endpoints.outMaxPacket == 0
                          ? static_cast<uint8_t>(LIBUSB_TRANSFER_ADD_ZERO_PACKET)
                          : uint8_t{0};
    const int submitted = libusb_submit_transfer(transfer);
    if (submitted == LIBUSB_ERROR_NOT_SUPPORTED)
    {
        return WriteThenEnd(data, size); // a kernel that cannot add the zero-length packet
    }
    if (submitted != LIBUSB_SUCCESS)
    {
        return 0;
    }
    // As libusb's own synchronous transfers wait: in its event handling, which sleeps in poll.
    while (completed == 0)
    {
        const int result = libusb_handle_events_completed(m_Context.get(), &completed);
        if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
        {
            libusb_cancel_transfer(transfer);
        }
    }
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED)
    {
        return 0;
    }
    return transfer->actual_length > 0 ? static_cast<uint32_t>(transfer->actual_length) : 0;
}

uint32_t CLibusbChannel::WriteThenEnd(const uint8_t* data, uint32_t size)
{
    int transferred = 0;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    if (libusb_bulk_transfer(m_Handle, m_Endpoints.endpointOut, const_cast<uint8_t*>(data),
                             static_cast<int>(size), &transferred,
                             kUsbTransferTimeoutMs) != LIBUSB_SUCCESS)
    {
        return 0;
    }
    if (size != 0 && size % m_Endpoints.outMaxPacket == 0)
    {
        uint8_t none = 0;
        int ended = 0;
        if (libusb_bulk_transfer(m_Handle, m_Endpoints.endpointOut, &none, 0, &ended,
                                 kUsbTransferTimeoutMs) != LIBUSB_SUCCESS)
        {
            return 0; // the unit would wait for the rest of a packet that never comes
        }
    }
    return transferred > 0 ? static_cast<uint32_t>(transferred) : 0;
}

uint32_t CLibusbChannel::Read(uint8_t* buffer, uint32_t capacity)
{
    if (capacity > kLargestTransfer)
    {
        capacity = kLargestTransfer;
    }
    int transferred = 0;
    const int result =
        libusb_bulk_transfer(m_Handle, m_Endpoints.endpointIn, buffer, static_cast<int>(capacity),
                             &transferred, kUsbTransferTimeoutMs);
    return AcceptedReplyBytes(result, transferred, buffer);
}

void CLibusbChannel::Reset()
{
    // Host to device, vendor request, addressed to the interface.
    constexpr uint8_t kVendorToInterface = 0x41;
    libusb_control_transfer(m_Handle, kVendorToInterface, kDisplayUnitResetRequest, 0,
                            m_Endpoints.interfaceNumber, nullptr, 0, kUsbControlTimeoutMs);
    libusb_clear_halt(m_Handle, m_Endpoints.endpointOut);
    libusb_clear_halt(m_Handle, m_Endpoints.endpointIn);
}
