#include "LibusbEnumerator.h"

#include "DisplayUnitIds.h"
#include "LibusbChannel.h"
#include "LibusbErrors.h"
#include "LibusbUnitProbe.h"
#include "LinkErrors.h"
#include "UnitListing.h"
#include "UsbPath.h"

#include <libusb.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

struct DeviceListDeleter
{
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using DeviceList = std::unique_ptr<libusb_device*, DeviceListDeleter>;

struct HandleDeleter
{
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
using Handle = std::unique_ptr<libusb_device_handle, HandleDeleter>;

// Where a device sits on the bus, with the unit's configuration and interface.
UsbPlace PlaceOf(libusb_device* device, const UsbUnitEndpoints& endpoints)
{
    UsbPlace place;
    place.bus = libusb_get_bus_number(device);
    uint8_t ports[8] = {};
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    if (depth > 0)
    {
        place.ports.assign(ports, ports + depth);
    }
    place.configuration = endpoints.configuration;
    place.interfaceNumber = endpoints.interfaceNumber;
    return place;
}

// "USB 1209:0001 "Display Unit"" (the product string only when readable), then note.
std::string Description(libusb_device* device, libusb_device_handle* handle, const char* note)
{
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", descriptor.idVendor, descriptor.idProduct);
    std::string text = "USB ";
    text.append(ids);
    if (handle != nullptr && descriptor.iProduct != 0)
    {
        unsigned char product[128] = {};
        if (libusb_get_string_descriptor_ascii(handle, descriptor.iProduct, product,
                                               sizeof product) > 0)
        {
            text.append(" \"");
            text.append(reinterpret_cast<const char*>(product));
            text.append("\"");
        }
    }
    text.append(note);
    return text;
}

bool IsOurIds(libusb_device* device)
{
    libusb_device_descriptor descriptor{};
    return libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS &&
           descriptor.idVendor == kDisplayUnitVendorId &&
           descriptor.idProduct == kDisplayUnitProductId;
}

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
        DeviceList list;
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
            if (FindUnitInterface(device, endpoints))
            {
                probed.push_back(Probe(device, endpoints, guid));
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
        DeviceList list;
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
            if (FindUnitInterface(device, endpoints) && PlaceOf(device, endpoints) == wanted)
            {
                return Open(device, endpoints, path, error, reason);
            }
        }
        error = kLinkUnitGone;
        reason = UsbGoneReason(path);
        return nullptr;
    }

private:
    // Opens device to read its interface class. A device with our ids whose class cannot be
    // read (no permission, busy, hung) is unreachable: listed, after the units.
    static ProbedUsbDevice Probe(libusb_device* device, const UsbUnitEndpoints& endpoints,
                                 const InterfaceGuid& guid)
    {
        ProbedUsbDevice one;
        one.device.path = FormatUsbPath(PlaceOf(device, endpoints));
        libusb_device_handle* raw = nullptr;
        const Handle handle(libusb_open(device, &raw) == LIBUSB_SUCCESS ? raw : nullptr);
        GuidProbe probe = GuidProbe::Unreadable;
        if (handle)
        {
            libusb_device_descriptor descriptor{};
            libusb_get_device_descriptor(device, &descriptor);
            CLibusbDeviceCalls calls(handle.get());
            probe = ProbeInterfaceGuid(calls, descriptor.bcdUSB, guid, endpoints.interfaceNumber);
        }
        one.outcome = ProbeOutcome(probe, IsOurIds(device));
        if (one.outcome == ProbedUsbDevice::Outcome::Unit)
        {
            one.device.description = Description(device, handle.get(), "");
        }
        else if (one.outcome == ProbedUsbDevice::Outcome::Unreachable)
        {
            // Its product name is not asked for: a unit that hung would keep discovery waiting.
            one.device.description = Description(
                device, nullptr, handle ? " (does not say what it is)" : " (cannot be opened)");
        }
        return one;
    }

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
        Handle handle(raw);
        // A kernel driver bound to the vendor interface is not ours; libusb gives it back on
        // release. Systems without that feature report it unsupported, which is fine.
        libusb_set_auto_detach_kernel_driver(handle.get(), 1);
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

    bool GetDevices(DeviceList& list, ssize_t& count, std::string& reason)
    {
        if (!m_Context)
        {
            libusb_context* context = nullptr;
            const int result = libusb_init(&context);
            if (result != LIBUSB_SUCCESS)
            {
                reason = std::string("USB cannot be used on this system (") +
                         libusb_error_name(result) + ")";
                return false;
            }
            m_Context = std::shared_ptr<libusb_context>(context, libusb_exit);
        }
        libusb_device** raw = nullptr;
        count = libusb_get_device_list(m_Context.get(), &raw);
        if (count < 0)
        {
            reason = std::string("the USB bus could not be listed (") +
                     libusb_error_name(static_cast<int>(count)) + ")";
            count = 0;
            return false;
        }
        list.reset(raw);
        return true;
    }

    std::shared_ptr<libusb_context> m_Context;
};

} // namespace

std::unique_ptr<IDeviceEnumerator> CreateLibusbEnumerator()
{
    return std::make_unique<CLibusbEnumerator>();
}
