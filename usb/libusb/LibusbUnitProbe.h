// Recognising a display unit on the bus: the interface filter on the configuration descriptor,
// and the interface class GUID in its Microsoft OS descriptors.
#pragma once

#include "DeviceEnumerator.h"

#include <libusb.h>

#include <cstdint>

struct UsbUnitEndpoints
{
    uint8_t configuration = 0; // bConfigurationValue of the active configuration
    uint8_t interfaceNumber = 0;
    uint8_t endpointIn = 0;
    uint8_t endpointOut = 0;
    uint16_t outMaxPacket = 0;
};

// True when the active configuration of device has a vendor-specific interface (class 0xFF,
// alternate setting 0) with exactly one bulk IN and one bulk OUT endpoint; their addresses go
// to endpoints. Needs no open handle.
bool FindUnitInterface(libusb_device* device, UsbUnitEndpoints& endpoints);

// True when the unit behind handle publishes guid for the whole device or for the function of
// interfaceNumber, in an MS OS 2.0 descriptor set or in MS OS 1.0 Extended Properties.
bool PublishesInterfaceGuid(libusb_device_handle* handle, const InterfaceGuid& guid,
                            uint8_t interfaceNumber);
