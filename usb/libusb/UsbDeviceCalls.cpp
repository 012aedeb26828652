/*
 * Passes the channel's and the probe's calls on to libusb for one device handle. CClaimedUsbDevice
 * adds a bulk write closed by a zero-length packet, built as an asynchronous transfer that it
 * submits and then waits for by running the event handling of its context.
 */
#include "UsbDeviceCalls.h"

#include <libusb.h>

#include <utility>

namespace
{

// Runs inside libusb's event handling, however the transfer ended; the status tells how. user_data
// is the completed variable of the waiting BulkWriteWithEnd.
void LIBUSB_CALL MarkCompleted(libusb_transfer* transfer)
{
    *static_cast<int*>(transfer->user_data) = 1;
}

} // namespace

int CLibusbDeviceCalls::BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                                     unsigned timeoutMs)
{
    return libusb_bulk_transfer(m_Handle, endpoint, data, length, &transferred, timeoutMs);
}

int CLibusbDeviceCalls::BulkWriteWithEnd(uint8_t, uint8_t*, int, int& transferred, unsigned)
{
    transferred = 0;
    return LIBUSB_ERROR_NOT_SUPPORTED;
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
    : CLibusbDeviceCalls(handle), m_Context(std::move(context)), m_InterfaceNumber(interfaceNumber),
      m_OutTransfer(libusb_alloc_transfer(0), libusb_free_transfer)
{
}

int CClaimedUsbDevice::BulkWriteWithEnd(uint8_t endpoint, uint8_t* data, int length,
                                        int& transferred, unsigned timeoutMs)
{
    transferred = 0;
    libusb_transfer* transfer = m_OutTransfer.get();
    if (transfer == nullptr)
    {
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    int completed = 0;
    libusb_fill_bulk_transfer(transfer, m_Handle, endpoint, data, length, MarkCompleted, &completed,
                              timeoutMs);
    // The extra packet is added only when the length is a multiple of the packet size: 1024 bytes
    // in 512-byte packets need it, while 1000 bytes already end with a short packet.
    transfer->flags = LIBUSB_TRANSFER_ADD_ZERO_PACKET;
    const int submitted = libusb_submit_transfer(transfer);
    if (submitted != LIBUSB_SUCCESS)
    {
        return submitted; // NOT_SUPPORTED: a kernel that cannot add the zero-length packet
    }
    // libusb writes to completed and reads data until the callback has run, so this must not
    // return earlier. After a cancel the loop therefore goes on until the cancelled transfer is
    // reported.
    while (completed == 0)
    {
        const int result = libusb_handle_events_completed(m_Context.get(), &completed);
        if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
        {
            libusb_cancel_transfer(transfer);
        }
    }
    // transferred stays 0 unless the transfer completed; a cancelled one comes back as an I/O
    // error.
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED)
    {
        return transfer->status == LIBUSB_TRANSFER_TIMED_OUT ? LIBUSB_ERROR_TIMEOUT
                                                             : LIBUSB_ERROR_IO;
    }
    transferred = transfer->actual_length;
    return LIBUSB_SUCCESS;
}

CClaimedUsbDevice::~CClaimedUsbDevice()
{
    // Releasing needs the handle still open, and closing needs the context, which m_Context holds
    // until after this body.
    libusb_release_interface(m_Handle, m_InterfaceNumber);
    libusb_close(m_Handle);
}
