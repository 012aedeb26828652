#include "PowerSupply.h"

#include "SystemBus.h"

#include <cstdint>

namespace
{

constexpr char kUPower[] = "org.freedesktop.UPower";
constexpr char kDisplayDevice[] = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr char kDeviceInterface[] = "org.freedesktop.UPower.Device";
constexpr uint32_t kKindBattery = 2; // the daemon's device type of a battery

} // namespace

PowerState ReadPowerState(std::chrono::milliseconds bound)
{
    PowerState power;
    CSystemBus bus(bound);
    if (!bus.IsOpen())
    {
        return power;
    }
    std::vector<BusMessagePtr> calls;
    calls.push_back(bus.NewPropertyGet(kUPower, "/org/freedesktop/UPower", kUPower, "OnBattery"));
    calls.push_back(bus.NewPropertyGet(kUPower, kDisplayDevice, kDeviceInterface, "IsPresent"));
    calls.push_back(bus.NewPropertyGet(kUPower, kDisplayDevice, kDeviceInterface, "Type"));
    calls.push_back(bus.NewPropertyGet(kUPower, kDisplayDevice, kDeviceInterface, "Percentage"));
    const std::vector<BusReply> replies = bus.Call(calls);

    int onBattery = 0;
    if (!ReadVariant(replies[0].message.get(), 'b', &onBattery))
    {
        return power;
    }
    power.known = true;
    power.onBattery = onBattery != 0;
    int present = 0;
    uint32_t kind = 0;
    double percent = 0;
    if (ReadVariant(replies[1].message.get(), 'b', &present) && present != 0 &&
        ReadVariant(replies[2].message.get(), 'u', &kind) && kind == kKindBattery &&
        ReadVariant(replies[3].message.get(), 'd', &percent) && percent >= 0 && percent <= 100)
    {
        power.levelKnown = true;
        power.percent = percent;
    }
    return power;
}
