// The enumerator the link uses unless it is given another: real USB units first, then the
// simulated units announced on the simulator transport.
#pragma once

#include "DeviceEnumerator.h"

#include <memory>

std::unique_ptr<IDeviceEnumerator> CreateSystemEnumerator();
