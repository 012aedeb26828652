// Stand-ins for the unit and the bus: a channel that plays back a script and records what the
// link did, an enumerator that offers such channels, and packet builders.
#pragma once

#include "DeviceChannel.h"
#include "DeviceEnumerator.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace usbtest
{

struct ChannelScript
{
    // Bytes taken by each write call in turn; once empty, every write takes all.
    std::deque<uint32_t> writeResults;
    // The replies of the read calls in turn; once empty, respond (if set) answers the last
    // request, else a read delivers nothing.
    std::deque<std::vector<uint8_t>> replies;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)> respond;
    // Why a call that moved nothing did (the channel's LastError).
    uint32_t nothingMoved = kLinkRefused;
    // A unit that never answers: every write waits until the channel's waits are cut short
    // (EndWaitsBy), or kSilentWait at the most, and then moves nothing as a time-out does.
    bool silent = false;
    static constexpr std::chrono::seconds kSilentWait{20};

    // What the link did: every write's bytes, and the calls in order ('W' write, 'R' read,
    // 'X' reset).
    std::vector<std::vector<uint8_t>> writes;
    std::string calls;
    bool destroyed = false;
    bool cutShort = false; // a silent write ended because the channel's waits were cut short
};

class CScriptedChannel : public IDeviceChannel
{
public:
    explicit CScriptedChannel(std::shared_ptr<ChannelScript> script);
    ~CScriptedChannel() override;
    uint32_t Write(const uint8_t* data, uint32_t size) override;
    uint32_t Read(uint8_t* buffer, uint32_t capacity) override;
    void Reset() override;
    uint32_t LastError() const override { return m_Script->nothingMoved; }
    void EndWaitsBy(ChannelClock::time_point until) override { m_Until = until; }

private:
    std::shared_ptr<ChannelScript> m_Script;
    ChannelClock::time_point m_Until = ChannelClock::time_point::max();
};

struct FakeUnit
{
    FakeUnit(std::string path, std::string description, uint32_t error = 0, std::string reason = {})
        : device{std::move(path), std::move(description)}, openError(error),
          openReason(std::move(reason))
    {
    }

    PresentDevice device;
    std::shared_ptr<ChannelScript> script = std::make_shared<ChannelScript>();
    uint32_t openError = 0; // non-zero: OpenPath fails with it
    std::string openReason;
};

class CFakeEnumerator : public IDeviceEnumerator
{
public:
    std::vector<FakeUnit> units;
    uint32_t listError = 0;
    std::string listReason;
    bool throwOnList = false;

    int listCalls = 0;
    std::vector<std::string> openedPaths; // in the order the opens began
    // Called as each open begins, outside the enumerator's lock (opens may run at once).
    std::function<void(const std::string& path)> opening;

    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override;
    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override;

private:
    std::mutex m_openLock;
};

// A packet (a reply, or a request as expected without its stamp): command code, DataLength (by
// default the size of data), 32-bit words at their offsets, then data.
std::vector<uint8_t> Packet(uint16_t command, const std::map<uint32_t, uint32_t>& words = {},
                            const std::vector<uint8_t>& data = {}, int64_t dataLength = -1);

// The packet with its stamp (signature and sequence number) cleared, to compare a request that
// was sent with one built by Packet.
std::vector<uint8_t> Unstamped(std::vector<uint8_t> packet);

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t offset);

} // namespace usbtest
