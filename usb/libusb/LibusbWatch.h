// Watching the USB bus for display units: libusb's hotplug events where libusb has them and a
// udev daemon feeds them (libusb hears of devices through udev; without the daemon no event
// ever comes), otherwise a listing of the bus once a second.
//
// A device arrives as a unit when it has the unit's interface and publishes the watched class,
// or when it carries our ids and cannot be opened or read (so that "no permission" shows on the
// unit's line instead of nothing). It leaves when it is unplugged.
#pragma once

#include "UnitWatch.h"

#include <memory>

std::unique_ptr<IUnitWatch> CreateLibusbWatch(const InterfaceGuid& guid, UnitEventSink sink);
