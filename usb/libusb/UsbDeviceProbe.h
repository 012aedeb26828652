// One device on the bus as discovery sees it: where it sits, and whether it is a display unit.
#pragma once

#include "LibusbUnitProbe.h"
#include "UnitListing.h"
#include "UsbPath.h"

#include <libusb.h>

#include <memory>

// An open device, closed when it goes.
struct UsbHandleDeleter
{
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
using UsbHandle = std::unique_ptr<libusb_device_handle, UsbHandleDeleter>;

// A device list with a reference on each device, all dropped when it goes.
struct UsbDeviceListDeleter
{
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using UsbDeviceList = std::unique_ptr<libusb_device*, UsbDeviceListDeleter>;

// Where device sits on the bus, with the unit's configuration and interface.
UsbPlace PlaceOf(libusb_device* device, const UsbUnitEndpoints& endpoints);

// Opens device (whose unit interface is endpoints) to read its interface class. A device with
// our ids whose class cannot be read is unreachable, with what opening it would report.
ProbedUsbDevice ProbeUsbDevice(libusb_device* device, const UsbUnitEndpoints& endpoints,
                               const InterfaceGuid& guid);

// A new libusb context. False with one line in reason when USB cannot be used at all.
bool OpenUsbContext(std::shared_ptr<libusb_context>& context, std::string& reason);

// The devices on the bus now. False with one line in reason (count 0) when they cannot be listed.
bool ListUsbDevices(libusb_context* context, UsbDeviceList& list, ssize_t& count,
                    std::string& reason);
