// Simulated units plugged straight into the host, without a socket: a channel over a device and
// an enumerator offering a set of them, for tests and benchmarks. Nothing here waits: a unit
// that does not answer makes Read return 0 at once.
#pragma once

#include "DeviceChannel.h"
#include "DeviceEnumerator.h"
#include "SimDevice.h"

#include <memory>
#include <string>
#include <vector>

class CInProcessChannel final : public IDeviceChannel
{
public:
    explicit CInProcessChannel(ISimDevice& device) : m_device(device) {}

    uint32_t Write(const uint8_t* data, uint32_t size) override;
    uint32_t Read(uint8_t* buffer, uint32_t capacity) override;
    void Reset() override;
    // A unit that hangs or goes is told apart as a wire would tell it, but without the wait.
    uint32_t LastError() const override { return m_lastError; }

private:
    // Notes why nothing moved: the unit's state, or otherwise while it answers.
    void NothingMoved(uint32_t otherwise);

    ISimDevice& m_device;
    uint32_t m_lastError = kLinkRefused;
};

// Offers its units as "inproc:<name>". Error numbers are those of LinkErrors.h:
// kLinkInvalidParameter for a path it does not offer, kLinkUnitGone for a unit that has gone.
class CInProcessEnumerator final : public IDeviceEnumerator
{
public:
    static constexpr const char* kPathPrefix = "inproc:";

    // The device must outlive the enumerator and every channel it opens.
    void Add(const std::string& name, ISimDevice& device);

    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override;
    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override;

private:
    struct Unit
    {
        std::string name;
        ISimDevice* device;
    };
    std::vector<Unit> m_units;
};
