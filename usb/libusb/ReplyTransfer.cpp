/*
 * Reduces libusb's result code and byte count to one accepted length, where 0 means there is no
 * reply to use.
 */
#include "ReplyTransfer.h"

#include "ByteOrder.h"
#include "PacketHeader.h"

#include <libusb.h>

uint32_t AcceptedReplyBytes(int result, int transferred, const uint8_t* buffer)
{
    if (transferred <= 0)
    {
        return 0;
    }
    const auto bytes = static_cast<uint32_t>(transferred);
    if (result == LIBUSB_SUCCESS)
    {
        return bytes;
    }
    if (result != LIBUSB_ERROR_TIMEOUT || bytes < PACKET_HEADER_SIZE)
    {
        return 0;
    }
    // Added in 64 bits, so a declared length near 0xFFFFFFFF cannot wrap round and match a short
    // transfer.
    const uint64_t whole = uint64_t{PACKET_HEADER_SIZE} + LoadLe32(buffer + kDataLengthOffset);
    return whole == bytes ? bytes : 0;
}
