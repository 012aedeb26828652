// Finds the present display units and opens one of them by its path.
#pragma once

#include "DeviceChannel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The device-interface class that identifies a display unit.
struct InterfaceGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct PresentDevice
{
    std::string path;        // what OpenPath takes, e.g. "usb:1-4:1.0" or "sim:/run/user/…/unit0"
    std::string description; // one line for people (bus position, vendor/product, simulated …)
    // False for a unit that is present but could not be asked what it is while it was listed
    // (it did not answer, or could not be opened): it is listed so that people see it, after
    // every unit that did answer.
    bool answered = true;
    // The unit's serial number (a USB unit's iSerialNumber string, a simulated unit's --serial);
    // empty when the unit has none, and then the path is all that tells it apart.
    std::string serial = {};
};

class IDeviceEnumerator
{
public:
    virtual ~IDeviceEnumerator() = default;

    // Lists the present units that publish the interface class, in a stable order: those that
    // answered first (real USB units, then simulated ones), then those that did not, so that the
    // first listed unit is one that answered whenever there is one. Returns 0 or an error number
    // (see LinkErrors.h); on error, reason gets one line naming the cause.
    virtual uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                          std::string& reason) = 0;

    // Opens one listed unit. Returns the channel, or null with error and a one-line reason
    // (no permission, busy, gone) naming the cause and the fix.
    virtual std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                                     std::string& reason) = 0;

    // Opens one listed unit as OpenPath does, with no wait, of the opening or of the channel
    // it gives, going past until (IDeviceChannel::EndWaitsBy). An opening cut short fails as
    // one the unit did not answer in time (kLinkNotAnswering) or counts as done when the unit
    // would be asked next anyway. Enumerators that wait while opening, and those that pass
    // opening on to others, override it.
    virtual std::unique_ptr<IDeviceChannel> OpenPathBy(const std::string& path,
                                                       ChannelClock::time_point until,
                                                       uint32_t& error, std::string& reason)
    {
        std::unique_ptr<IDeviceChannel> channel = OpenPath(path, error, reason);
        if (channel)
        {
            channel->EndWaitsBy(until);
        }
        return channel;
    }
};
