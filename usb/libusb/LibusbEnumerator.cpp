/*
 * Finds candidate devices by their interface layout, then either probes them for the class GUID to
 * build a list or opens the one at a given place. Both ways take a fresh device list through
 * GetDevices and filter it with FindUnitInterface. Opening goes from path to place, to device
 * handle, to claimed interface, and ends in a channel that owns the claimed device. The libusb
 * context is shared between the enumerator and the channels it has opened, so either may end
 * first.
 */
#include "LibusbEnumerator.h"

#include "DisplayUnitIds.h"
#include "LibusbChannel.h"
#include "LibusbErrors.h"
#include "LibusbUnitProbe.h"
#include "LinkErrors.h"
#include "UnitListing.h"
#include "UsbDeviceProbe.h"
#include "UsbPath.h"

#include <libusb.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

class CLibusbEnumerator : public IDeviceEnumerator
{
public:
    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override
    {
        devices.clear();
        // A fresh context for each listing: without a udev daemon, a context made before a
        // unit was plugged in never sees it. Open channels keep their own context alive.
        m_Context.reset();
        UsbDeviceList list;
        ssize_t count = 0;
        if (!GetDevices(list, count, reason))
        {
            return kLinkGeneralFailure;
        }
        std::vector<ProbedUsbDevice> probed;
        for (ssize_t i = 0; i < count; ++i)
        {
            libusb_device* device = list.get()[i];
            UsbUnitEndpoints endpoints;
            // This check needs only the active configuration's descriptor, so devices without a
            // fitting interface are passed over before any probing.
            if (FindUnitInterface(device, endpoints))
            {
                probed.push_back(ProbeUsbDevice(device, endpoints, guid));
            }
        }
        ListProbedUnits(probed, devices);
        return kLinkOk;
    }

    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override
    {
        UsbPlace wanted;
        if (!ParseUsbPath(path, wanted))
        {
            error = kLinkInvalidParameter;
            reason = "\"" + path + "\" is not the path of a USB display unit";
            return nullptr;
        }
        UsbDeviceList list;
        ssize_t count = 0;
        if (!GetDevices(list, count, reason))
        {
            error = kLinkGeneralFailure;
            return nullptr;
        }
        for (ssize_t i = 0; i < count; ++i)
        {
            libusb_device* device = list.get()[i];
            UsbUnitEndpoints endpoints;
            // The class GUID is not asked for again here: the endpoint layout and the place
            // decide. A unit that did not answer during listing can therefore still be tried by
            // its path.
            if (FindUnitInterface(device, endpoints) && PlaceOf(device, endpoints) == wanted)
            {
                // The first device at the place settles the call; if it cannot be opened, its
                // error is returned and the search does not go on.
                return Open(device, endpoints, path, error, reason);
            }
        }
        error = kLinkUnitGone;
        reason = UsbGoneReason(path);
        return nullptr;
    }

private:
    std::unique_ptr<IDeviceChannel> Open(libusb_device* device, const UsbUnitEndpoints& endpoints,
                                         const std::string& path, uint32_t& error,
                                         std::string& reason)
    {
        libusb_device_handle* raw = nullptr;
        int result = libusb_open(device, &raw);
        if (result != LIBUSB_SUCCESS)
        {
            error = UsbOpenFailure(result, path, reason);
            return nullptr;
        }
        // Owns the raw handle until release passes it on below, so a failed claim does not leave
        // the device open.
        UsbHandle handle(raw);
        // A kernel driver bound to the vendor interface is not ours; libusb gives it back on
        // release. Systems without that feature report it unsupported, which is fine.
        libusb_set_auto_detach_kernel_driver(handle.get(), 1);
        // The claim has to come before the channel is made, since CLibusbChannel expects an
        // interface that is already claimed.
        result = libusb_claim_interface(handle.get(), endpoints.interfaceNumber);
        if (result != LIBUSB_SUCCESS)
        {
            error = UsbOpenFailure(result, path, reason);
            return nullptr;
        }
        error = kLinkOk;
        reason.clear();
        return std::make_unique<CLibusbChannel>(
            std::make_unique<CClaimedUsbDevice>(m_Context, handle.release(),
                                                endpoints.interfaceNumber),
            endpoints);
    }

    bool GetDevices(UsbDeviceList& list, ssize_t& count, std::string& reason)
    {
        // A context that is already there is kept, so OpenPath after List works in List's context;
        // List drops it beforehand to get a new one. The device list is read anew in either case.
        return (m_Context || OpenUsbContext(m_Context, reason)) &&
               ListUsbDevices(m_Context.get(), list, count, reason);
    }

    std::shared_ptr<libusb_context> m_Context;
};

} // namespace

std::unique_ptr<IDeviceEnumerator> CreateLibusbEnumerator()
{
    return std::make_unique<CLibusbEnumerator>();
}
