/*
 * Lets the tests drive the link and the listing with no unit attached. A test fills a FakeUnit's
 * script; CFakeEnumerator lists the unit, and OpenPath wraps that same script in a new channel,
 * whose Write and Read use up the scripted results and record each call. The script is shared, so
 * it outlives its channel and carries on over a close and a reopen. Opens may run on several
 * threads at once, but only openedPaths is locked, so the units and settings must be in place
 * before they start.
 */
#include "LinkFakes.h"

#include "ByteOrder.h"
#include "PacketHeader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace usbtest
{

CScriptedChannel::CScriptedChannel(std::shared_ptr<ChannelScript> script)
    : m_Script(std::move(script))
{
}

CScriptedChannel::~CScriptedChannel()
{
    m_Script->destroyed = true;
}

uint32_t CScriptedChannel::Write(const uint8_t* data, uint32_t size)
{
    m_Script->calls += 'W';
    m_Script->writes.emplace_back(data, data + size);
    if (m_Script->silent)
    {
        // Waits until the earlier of m_Until and 20 seconds from now. m_Until starts at the
        // clock's maximum, so without EndWaitsBy the full 20 seconds pass and cutShort is false.
        const auto longest = ChannelClock::now() + ChannelScript::kSilentWait;
        std::this_thread::sleep_until(std::min(m_Until, longest));
        m_Script->cutShort = m_Until < longest;
        m_Script->nothingMoved = kLinkNotAnswering;
        return 0;
    }
    if (m_Script->writeResults.empty())
    {
        return size;
    }
    const uint32_t taken = m_Script->writeResults.front();
    m_Script->writeResults.pop_front();
    return taken;
}

uint32_t CScriptedChannel::Read(uint8_t* buffer, uint32_t capacity)
{
    m_Script->calls += 'R';
    std::vector<uint8_t> reply;
    if (!m_Script->replies.empty())
    {
        // An empty vector in the queue uses up a turn and delivers nothing, which scripts one
        // failed read.
        reply = std::move(m_Script->replies.front());
        m_Script->replies.pop_front();
    }
    else if (m_Script->respond && !m_Script->writes.empty())
    {
        reply = m_Script->respond(m_Script->writes.back());
    }
    // A reply longer than capacity is cut, and the rest is lost, not kept for the next read.
    const uint32_t size = std::min<uint32_t>(capacity, static_cast<uint32_t>(reply.size()));
    if (size != 0)
    {
        std::memcpy(buffer, reply.data(), size);
    }
    return size;
}

void CScriptedChannel::Reset()
{
    m_Script->calls += 'X';
}

uint32_t CFakeEnumerator::List(const InterfaceGuid&, std::vector<PresentDevice>& devices,
                               std::string& reason)
{
    ++listCalls;
    if (throwOnList)
    {
        throw std::runtime_error("listing blew up");
    }
    if (listError != 0)
    {
        reason = listReason;
        return listError;
    }
    devices.clear();
    for (const FakeUnit& unit : units)
    {
        devices.push_back(unit.device);
    }
    return 0;
}

std::unique_ptr<IDeviceChannel> CFakeEnumerator::OpenPath(const std::string& path, uint32_t& error,
                                                          std::string& reason)
{
    {
        const std::lock_guard<std::mutex> lock(m_openLock);
        openedPaths.push_back(path);
    }
    if (opening)
    {
        opening(path);
    }
    for (const FakeUnit& unit : units)
    {
        if (unit.device.path != path)
        {
            continue;
        }
        if (unit.openError != 0)
        {
            error = unit.openError;
            reason = unit.openReason;
            return nullptr;
        }
        error = 0;
        return std::make_unique<CScriptedChannel>(unit.script);
    }
    error = 55;
    reason = "gone";
    return nullptr;
}

std::vector<uint8_t> Packet(uint16_t command, const std::map<uint32_t, uint32_t>& words,
                            const std::vector<uint8_t>& data, int64_t dataLength)
{
    std::vector<uint8_t> packet(PACKET_HEADER_SIZE, 0);
    StoreLe16(packet.data() + 2, command);
    // A given dataLength may disagree with the real size, so that the reply size check can be
    // tested.
    StoreLe32(packet.data() + 8, dataLength < 0 ? static_cast<uint32_t>(data.size())
                                                : static_cast<uint32_t>(dataLength));
    // Words are stored after the fixed fields and can overwrite them. The data is not there yet,
    // so an offset must leave four bytes within the header.
    for (const auto& [offset, value] : words)
    {
        StoreLe32(packet.data() + offset, value);
    }
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

std::vector<uint8_t> Unstamped(std::vector<uint8_t> packet)
{
    if (packet.size() >= PACKET_HEADER_SIZE)
    {
        // Clears bytes 0-1 and 4-7; the command code in between, bytes 2-3, stays.
        std::fill(packet.begin(), packet.begin() + 2, 0);
        std::fill(packet.begin() + 4, packet.begin() + 8, 0);
    }
    return packet;
}

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t offset)
{
    return LoadLe16(bytes.data() + offset);
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return LoadLe32(bytes.data() + offset);
}

} // namespace usbtest
