// How the display unit identifies itself on the bus. The unit is ours; these are our choices,
// and the simulated unit reports the same values.
#pragma once

#include "DeviceEnumerator.h"

#include <cstdint>

// The device-interface class that the unit publishes in its Microsoft OS descriptors:
// {202E68C5-5980-4A60-B761-77C4DE9D5DBF}. Discovery matches on this alone.
inline constexpr InterfaceGuid kDisplayUnitInterfaceGuid = {
    0x202E68C5, 0x5980, 0x4A60, {0xB7, 0x61, 0x77, 0xC4, 0xDE, 0x9D, 0x5D, 0xBF}};

// USB vendor and product id of the display unit. This development pair (vendor 0x1209, product
// 0x0001) is what our units and the simulator report; a registered pair replaces it before
// units ship, here and in udev/70-lumo-display-unit.rules together. Discovery does not rely
// on it; only the udev rule (which grants access) and the "no permission" diagnosis do.
inline constexpr uint16_t kDisplayUnitVendorId = 0x1209;
inline constexpr uint16_t kDisplayUnitProductId = 0x0001;

// The interface class of the unit's one interface (vendor-specific).
inline constexpr uint8_t kDisplayUnitInterfaceClass = 0xFF;

// The vendor code of the unit's Microsoft OS 1.0 string descriptor (0xEE), chosen apart from
// the protocol's own request numbers. Discovery uses whatever code a unit reports.
inline constexpr uint8_t kDisplayUnitMsOsVendorCode = 0x20;

// The vendor control request that makes the unit drop any partial packet (sent to the
// interface, no data).
inline constexpr uint8_t kDisplayUnitResetRequest = 1;

// Where the project's udev rule is installed, for the "no permission" reason text.
inline constexpr const char* kDisplayUnitUdevRule = "/etc/udev/rules.d/70-lumo-display-unit.rules";
