// One open display unit, as the packet layer sees it: exactly three blocking operations.
// Backends (libusb, the simulator transport, the in-process simulated unit) implement this; the
// object owns whatever it holds (USB handle, socket) and releases it in its destructor.
#pragma once

#include <cstdint>

class IDeviceChannel
{
public:
    virtual ~IDeviceChannel() = default;

    // Writes one request packet in one transfer. Returns the number of bytes the unit took;
    // 0 means nothing was sent (error, time-out, unit gone).
    virtual uint32_t Write(const uint8_t* data, uint32_t size) = 0;

    // Reads one whole reply packet into buffer (capacity bytes). Returns the number of bytes
    // delivered; 0 means none arrived (error, time-out, unit gone).
    virtual uint32_t Read(uint8_t* buffer, uint32_t capacity) = 0;

    // The reset control request (code 1): the unit drops any partial packet. Nothing is
    // reported back.
    virtual void Reset() = 0;
};
