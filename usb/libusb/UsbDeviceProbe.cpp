/*
 * Opens a bus device briefly to learn whether it publishes the interface class asked for, and
 * fills in the path, description and serial number that discovery shows. The context and device
 * list that callers need first also come from here. The handle lives only as long as one probe,
 * while contexts and lists belong to the caller, who must let go of a list before its context.
 */
#include "UsbDeviceProbe.h"

#include "DisplayUnitIds.h"
#include "LibusbErrors.h"
#include "LinkErrors.h"
#include "PrintableText.h"
#include "UsbDeviceCalls.h"

#include <cstdio>
#include <memory>

namespace
{

// "USB 1209:0001 "Display Unit"" (the product string only when readable), then note.
std::string Description(libusb_device* device, libusb_device_handle* handle, const char* note)
{
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", descriptor.idVendor, descriptor.idProduct);
    std::string text = "USB ";
    text.append(ids);
    // Without a handle nothing is sent to the device: the ids come from the descriptor libusb
    // already holds.
    if (handle != nullptr && descriptor.iProduct != 0)
    {
        unsigned char product[128] = {};
        if (libusb_get_string_descriptor_ascii(handle, descriptor.iProduct, product,
                                               sizeof product) > 0)
        {
            text.append(" \"");
            text.append(PrintableText(reinterpret_cast<const char*>(product)));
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

} // namespace

UsbPlace PlaceOf(libusb_device* device, const UsbUnitEndpoints& endpoints)
{
    UsbPlace place;
    place.bus = libusb_get_bus_number(device);
    // USB allows at most seven ports in a path, so eight entries are enough. A root hub gives 0
    // and an error a negative number; ports then stays empty.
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

ProbedUsbDevice ProbeUsbDevice(libusb_device* device, const UsbUnitEndpoints& endpoints,
                               const InterfaceGuid& guid)
{
    ProbedUsbDevice one;
    one.device.path = FormatUsbPath(PlaceOf(device, endpoints));
    libusb_device_handle* raw = nullptr;
    const UsbHandle handle(libusb_open(device, &raw) == LIBUSB_SUCCESS ? raw : nullptr);
    // Stays so when the device cannot be opened. With our ids that makes it Unreachable, with
    // other ids OtherClass, so strangers' devices we may not open are not reported.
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
        // Only a class that was read makes a Unit, so the handle is open here.
        one.device.description = Description(device, handle.get(), "");
        libusb_device_descriptor descriptor{};
        libusb_get_device_descriptor(device, &descriptor);
        CLibusbDeviceCalls calls(handle.get());
        one.device.serial = ReadUsbSerialNumber(calls, descriptor.iSerialNumber);
    }
    else if (one.outcome == ProbedUsbDevice::Outcome::Unreachable)
    {
        // Its product name is not asked for: a unit that hung would keep discovery waiting.
        one.device.description = Description(
            device, nullptr, handle ? " (does not say what it is)" : " (cannot be opened)");
    }
    return one;
}

bool OpenUsbContext(std::shared_ptr<libusb_context>& context, std::string& reason)
{
    libusb_context* raw = nullptr;
    const int result = libusb_init(&raw);
    if (result != LIBUSB_SUCCESS)
    {
        reason =
            std::string("USB cannot be used on this system (") + libusb_error_name(result) + ")";
        return false;
    }
    // libusb_exit runs when the last holder lets go, so an open device that shares the context
    // keeps it alive.
    context = std::shared_ptr<libusb_context>(raw, libusb_exit);
    return true;
}

bool ListUsbDevices(libusb_context* context, UsbDeviceList& list, ssize_t& count,
                    std::string& reason)
{
    libusb_device** raw = nullptr;
    // Holds either the number of devices or a negative libusb error code, so the code is turned
    // into text before count is set to 0.
    count = libusb_get_device_list(context, &raw);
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
