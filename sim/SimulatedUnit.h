// A simulated display unit: answers the packet protocol as the real unit does, keeps what the
// host writes in a sparse memory map, and injects the faults of its plan.
//
// What it answers (all fields little-endian; every reply starts "QM", repeats the request's
// command and sequence number, and sets DataLength to the bytes behind its header):
//   2  Identify        offset 12 machine type, 16 version word, 20 boot flag
//   3                  an echo of the command, nothing else
//   4                  offset 12 = the request's offset-12 word + its offset-16 word (mod 2^32)
//   5  memory, Mode 0  writes Length bytes at Address; offset 12 Address, 16 bytes written
//           Mode 2     the pre-write: kept apart from the memory map, answered like Mode 0
//           Mode 1     reads up to Length bytes at Address (at most 15328): the bytes written
//                      there, ending at the first byte never written; offset 12 Address
//   6  file list       from the entry at the offset-12 index on, as many as a page holds:
//                      offset 16 count, offset 20 total, 16 bytes per entry behind the header
//   7  samples         offset 12 channel 0-2: sampleBytes bytes of that channel's signal
//
// What it refuses or ignores, always with a notice:
//  - a packet larger than its 15360-byte buffer: it takes nothing (0 bytes);
//  - a packet shorter than the header, with a wrong signature, or whose size is not
//    32 + DataLength; a command it does not know; a memory transfer in another Mode: taken and
//    not answered;
//  - a memory write whose Length differs from DataLength, that would pass the end of the address
//    space, that would take the memory past kMaxStoredBytes, or that would start a region of
//    its own when kMaxRegions are kept already: answered with 0 bytes written;
//  - a read of a channel above 2: answered with no data.
//
// One thread at a time.
#pragma once

#include "DisplayUnitIds.h"
#include "FaultPlan.h"
#include "MemoryMap.h"
#include "SimDevice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using SimFileEntry = std::array<uint8_t, 16>;

struct SimUnitConfig
{
    std::string name = "unit0";
    uint32_t machineType = 2;
    uint32_t softwareVersion = 0x07001100;
    bool bootCode = false;
    std::string serial; // the serial number it gives the host; empty: none
    uint32_t bootVersion = 0x07001100; // what the boot code reports after a power cut
    InterfaceGuid interfaceClass = kDisplayUnitInterfaceGuid;
    std::vector<SimFileEntry> files; // served by command 6
    uint32_t filesPerPage = 8;       // 1 to 958 (what fits one reply)
    uint32_t sampleBytes = 512;      // per command-7 reply, at most 15328
};

// count entries with identifiers 1..count; the other 12 bytes hold a size, an address and flags.
std::vector<SimFileEntry> MakeFileEntries(uint32_t count);

class CSimulatedUnit final : public ISimDevice
{
public:
    using LogSink = std::function<void(const std::string& line)>;

    static constexpr uint32_t kBufferSize = 15360;
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kMaxData = kBufferSize - kHeaderSize;
    static constexpr uint32_t kMaxFilesPerPage = kMaxData / 16;
    static constexpr uint64_t kMaxStoredBytes = uint64_t{256} << 20;
    // Separate memory regions kept at most (an update makes seven); bounds the memory and the
    // files of a dump however the host scatters its writes.
    static constexpr size_t kMaxRegions = 4096;
    static constexpr uint32_t kPreWriteAddress = 0xFFFFFFFF;
    // Where the application software lives; checked when the power comes back.
    static constexpr uint32_t kSoftwareAddress = 0x00008000;

    explicit CSimulatedUnit(SimUnitConfig config, CFaultPlan faults = {});

    // notices: oddities of the host's packets and injected faults, always worth a line.
    // packets: one line per packet taken (for a verbose log).
    void SetLog(LogSink notices, LogSink packets = {});

    uint32_t TakePacket(const uint8_t* data, uint32_t size) override;
    uint32_t TakeReply(uint8_t* buffer, uint32_t capacity) override;
    void Reset() override;
    State CurrentState() const override { return m_state; }
    uint32_t PowerOffMs() const override { return m_powerOffMs; }
    // Back on its power: in its application code when the software region was never written or
    // holds an image that checks, in its boot code otherwise.
    void PowerBack() override;
    InterfaceGuid InterfaceClass() const override { return m_config.interfaceClass; }
    std::string Description() const override;
    std::string SerialNumber() const override { return m_config.serial; }

    const SimUnitConfig& Config() const { return m_config; }
    const CMemoryMap& Memory() const { return m_memory; }

    struct PreWrite
    {
        uint32_t address = 0;
        std::vector<uint8_t> bytes;
    };
    // The last pre-write (Mode 2), if any came.
    const std::optional<PreWrite>& LastPreWrite() const { return m_preWrite; }

    // Packets taken so far; the next one gets this number + 1.
    uint32_t PacketsTaken() const { return m_packets; }
    uint32_t Resets() const { return m_resets; }

private:
    struct Request; // the fields of the packet being handled

    // Builds the reply to one well-formed request into m_reply; false when it goes unanswered.
    // summary, when given, gets what the packet log says about the packet.
    bool Answer(const Request& request, std::string* summary);
    bool AnswerMemory(const Request& request, std::string* summary);
    uint32_t WriteMemory(const Request& request, uint32_t address, uint32_t length,
                         std::string* summary);
    void StartReply(const Request& request, uint32_t dataLength);
    void ApplyReplyFaults(const Request& request);
    void Notice(uint32_t packet, const std::string& line) const;
    void Trace(uint32_t packet, const Request& request, const std::string& summary) const;
    void Trace(const std::string& line) const;

    SimUnitConfig m_config;
    CFaultPlan m_faults;
    LogSink m_notices;
    LogSink m_packetLog;
    State m_state = State::Answering;
    uint32_t m_powerOffMs = 0;
    bool m_powerCutDone = false;  // a unit loses its power once
    bool m_offAfterReply = false; // the power goes once the reply of this packet is out
    CMemoryMap m_memory;
    std::optional<PreWrite> m_preWrite;
    uint32_t m_packets = 0;
    uint32_t m_resets = 0;
    std::array<uint32_t, 3> m_captures{}; // command-7 replies so far, per channel
    std::vector<uint8_t> m_reply;         // the reply waiting to be read
    uint32_t m_replySize = 0;             // 0: none waiting
};
