/*
 * Plays a display unit in memory: it takes one packet, acts on it and holds one reply until it is
 * read. TakePacket checks state, injected faults and header, then hands a Request to Answer, which
 * passes memory transfers to AnswerMemory and WriteMemory. The reply is built in m_reply, and
 * m_replySize says whether one is waiting; TakeReply hands it out once. m_state decides whether
 * the unit reacts at all: faults move it away from Answering, and PowerBack returns it there with
 * the stored memory kept. Odd input leads to a notice and a missing or empty answer, not to an
 * error code.
 */
#include "SimulatedUnit.h"

#include "SoftwareImage.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{

// Ten characters and the terminator, 11 bytes, fit the buffer for any value.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// "#N: ", the start of a line about packet N.
std::string PacketTag(uint32_t number)
{
    // The longest tag, for 4294967295, takes 13 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "#%u: ", number);
    return text;
}

// Shows the top byte and the second lowest, both in hex, and leaves out the other two. 0x07001100
// gives 7 and 0x11, so "7.11".
std::string VersionText(uint32_t word)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X.%02X", word >> 24, (word >> 8) & 0xFF);
    return text;
}

} // namespace

// A view of a packet whose size and header have been checked. It points into the caller's buffer,
// so it must not outlive the TakePacket call that made it.
struct CSimulatedUnit::Request
{
    uint32_t number = 0;
    uint16_t command = 0;
    uint32_t sequence = 0;
    uint32_t dataLength = 0;
    const uint8_t* packet = nullptr; // header and data

    // Offsets count from the start of the packet, so parameters begin at 12, after the signature,
    // command, sequence and data length. There is no bounds check: offsets inside the 32-byte
    // header are covered by TakePacket's size check.
    uint32_t Word(uint32_t offset) const { return LoadLe32(packet + offset); }
    uint16_t Half(uint32_t offset) const { return LoadLe16(packet + offset); }
    const uint8_t* Data() const { return packet + kHeaderSize; }
};

// Makes entries that can be told apart and are the same on each run: four little-endian words
// derived from the position. The third entry has id 3 and holds 3, 12288, 0x80300000 and 0.
std::vector<SimFileEntry> MakeFileEntries(uint32_t count)
{
    std::vector<SimFileEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = i + 1;
        StoreLe32(entries[i].data(), id);
        StoreLe32(entries[i].data() + 4, id * 4096);
        StoreLe32(entries[i].data() + 8, 0x80000000u + id * 0x100000u);
        StoreLe32(entries[i].data() + 12, 0);
    }
    return entries;
}

// The 16 spare bytes in m_reply give ApplyReplyFaults room to add a byte behind a full-sized
// reply.
CSimulatedUnit::CSimulatedUnit(SimUnitConfig config, CFaultPlan faults)
    : m_config(std::move(config)), m_faults(std::move(faults)), m_reply(kBufferSize + 16)
{
    // The config need not come from the command line, so the limits are enforced again. They keep
    // file pages and samples inside m_reply; the lower limit of 1 lets a host that pages through
    // the list get ahead.
    m_config.filesPerPage = std::clamp<uint32_t>(m_config.filesPerPage, 1, kMaxFilesPerPage);
    m_config.sampleBytes = std::min(m_config.sampleBytes, kMaxData);
}

// Either sink may be empty, which silences it. The packet sink also decides whether TakePacket has
// summaries composed at all.
void CSimulatedUnit::SetLog(LogSink notices, LogSink packets)
{
    m_notices = std::move(notices);
    m_packetLog = std::move(packets);
}

// For events worth telling even when packets are not logged. A line reads "unit0 #12: injected
// fault: no reply".
void CSimulatedUnit::Notice(uint32_t packet, const std::string& line) const
{
    if (m_notices)
    {
        m_notices(m_config.name + " " + PacketTag(packet) + line);
    }
}

// The line for a packet that got as far as Answer, such as "unit0 #12: seq 7 cmd 2 identify".
// Packets dropped earlier leave just a notice.
void CSimulatedUnit::Trace(uint32_t packet, const Request& request,
                           const std::string& summary) const
{
    if (m_packetLog)
    {
        m_packetLog(m_config.name + " " + PacketTag(packet) + "seq " +
                    std::to_string(request.sequence) + " cmd " + std::to_string(request.command) +
                    " " + summary);
    }
}

void CSimulatedUnit::Trace(const std::string& line) const
{
    if (m_packetLog)
    {
        m_packetLog(m_config.name + " " + line);
    }
}

// Ends a power cut. The caller does the waiting, for the m_powerOffMs set with State::Off; nothing
// here measures time. Memory and the packet count survive, while an unread reply and the pre-write
// are lost. m_powerCutDone stays set, so the same rule cannot cut the power again.
void CSimulatedUnit::PowerBack()
{
    m_state = State::Answering;
    m_replySize = 0;
    m_preWrite.reset();
    const auto software = m_memory.Regions().find(kSoftwareAddress);
    if (software == m_memory.Regions().end())
    {
        if (m_notices)
        {
            m_notices(m_config.name +
                      ": power back; application code (its software region was never written)");
        }
        return;
    }
    // Decides what the unit starts from the bytes really stored, so an image cut short by the
    // power loss or by a write fault leads to the boot code.
    const payloadformat::SoftwareImageCheck check =
        payloadformat::CheckSoftwareImage(software->second);
    if (check.status == payloadformat::SoftwareImageStatus::Ok)
    {
        // Overwrites the configured identity, so that Identify and Description report what now
        // runs.
        m_config.bootCode = false;
        m_config.softwareVersion = check.version;
    }
    else
    {
        m_config.bootCode = true;
        m_config.softwareVersion = m_config.bootVersion;
    }
    if (m_notices)
    {
        m_notices(m_config.name + ": power back; " +
                  (m_config.bootCode
                       ? "boot code (the software image does not check: " +
                             payloadformat::DescribeSoftwareCheck(check) + ")"
                       : "application code, software " + VersionText(m_config.softwareVersion)));
    }
}

// Reads the current config, so the text can differ before and after a power cut.
std::string CSimulatedUnit::Description() const
{
    return "simulated display unit " + m_config.name + " (type " +
           std::to_string(m_config.machineType) + ", version " +
           VersionText(m_config.softwareVersion) + ", " +
           (m_config.bootCode ? "boot code" : "application code") + ")";
}

// Returns the bytes taken: 0 when the unit refuses the packet, otherwise the full size, even for a
// malformed packet that gets no answer. The host thus sees a good write followed by silence. The
// checks run in a fixed order: faults that end the conversation, then refusals, then the header.
uint32_t CSimulatedUnit::TakePacket(const uint8_t* data, uint32_t size)
{
    // A null pointer passes only with size 0, and then no byte is read through it.
    if (m_state != State::Answering || (data == nullptr && size > 0))
    {
        return 0;
    }
    // Provisional until m_packets is set below. A refused packet does not use up its number: after
    // 4 packets taken, a refused fifth is number 5 again when it is retried.
    const uint32_t number = m_packets + 1;
    // Read ahead of the header checks so that faults bound to a command can match; a packet under
    // 4 bytes has no command to match.
    const std::optional<uint16_t> command =
        size >= 4 ? std::optional<uint16_t>(LoadLe16(data + 2)) : std::nullopt;
    // The packet is not counted, and the state check at the top turns away what follows.
    if (m_faults.Applies(FaultKind::Vanish, number, command))
    {
        Notice(number, "injected fault: the unit is unplugged");
        m_state = State::Gone;
        m_replySize = 0;
        return 0;
    }
    // A unit loses its power once: before this packet, or once it has answered it.
    const FaultRule* const cut =
        m_powerCutDone ? nullptr : m_faults.Find(FaultKind::PowerCut, number, command);
    // The cut before the packet acts at once; a cut after the reply is only armed further down,
    // when the packet has really been taken.
    if (cut != nullptr && !cut->afterReply)
    {
        Notice(number, "injected fault: the unit loses its power for " +
                           std::to_string(cut->offMs) + " ms");
        m_powerCutDone = true;
        m_state = State::Off;
        // Left for the caller, who has to let this time pass before calling PowerBack.
        m_powerOffMs = cut->offMs;
        m_replySize = 0;
        return 0;
    }
    if (m_faults.Applies(FaultKind::Hang, number, command))
    {
        Notice(number, "injected fault: the unit hangs from here on");
        m_state = State::Hung;
        m_replySize = 0;
        return 0;
    }
    // This refusal and the next leave m_replySize alone, so a reply still waiting can be read
    // afterwards.
    if (size > kBufferSize)
    {
        Notice(number, "a packet of " + std::to_string(size) + " bytes does not fit the " +
                           std::to_string(kBufferSize) + "-byte buffer; refused");
        return 0;
    }
    // Asked after the size check, so an oversized packet does not use up one of the refusals. With
    // "--fail-write 5:2" packet 5 is refused twice and goes through on the third try, still as
    // number 5.
    if (m_faults.RefuseNow(number, command))
    {
        Notice(number, "injected fault: the write takes nothing");
        return 0;
    }
    // The packet is now taken: its number is used up, and a reply nobody read is dropped, since
    // there is room for one.
    m_packets = number;
    m_replySize = 0;
    if (cut != nullptr && cut->afterReply)
    {
        Notice(number, "injected fault: the unit loses its power for " +
                           std::to_string(cut->offMs) + " ms once it has answered");
        // Marked done when armed, not when the power goes, so a second matching packet before the
        // next read cannot arm it again. TakeReply does the cut.
        m_powerCutDone = true;
        m_offAfterReply = true;
        m_powerOffMs = cut->offMs;
    }

    if (size < kHeaderSize)
    {
        Notice(number, "a packet of " + std::to_string(size) +
                           " bytes is shorter than the 32-byte header; not answered");
        return size;
    }
    if (data[0] != 'Q' || data[1] != 'M')
    {
        char text[8];
        std::snprintf(text, sizeof text, "%02X %02X", data[0], data[1]);
        Notice(number, std::string("signature ") + text + " is not \"QM\"; not answered");
        return size;
    }
    Request request;
    request.number = number;
    request.command = LoadLe16(data + 2);
    request.sequence = LoadLe32(data + 4);
    request.dataLength = LoadLe32(data + 8);
    request.packet = data;
    // Summed in 64 bits: a declared length of 0xFFFFFFFF plus 32 would wrap to 31 in 32 bits. Past
    // this check the declared data lies wholly inside the packet, which WriteMemory relies on.
    if (uint64_t{kHeaderSize} + request.dataLength != size)
    {
        Notice(number, "a packet of " + std::to_string(size) +
                           " bytes whose header declares 32 + " +
                           std::to_string(request.dataLength) + "; not answered");
        return size;
    }

    // The packet log's line is only composed when someone reads it.
    std::string summary;
    std::string* note = m_packetLog ? &summary : nullptr;
    const bool answered = Answer(request, note);
    if (!answered)
    {
        m_replySize = 0;
        Trace(number, request, summary + " -> not answered");
        return size;
    }
    // Tested after Answer has run, so the command takes effect and only the reply is lost: a
    // memory write is stored even though the host hears nothing.
    if (m_faults.Applies(FaultKind::NoReply, number, request.command))
    {
        Notice(number, "injected fault: no reply");
        m_replySize = 0;
    }
    else
    {
        ApplyReplyFaults(request);
    }
    Trace(number, request, summary);
    return size;
}

// Repeats the request's command and sequence so that the host can match the reply. Only the header
// is zeroed; the data area still holds bytes of earlier replies, so the caller must fill all
// dataLength bytes.
void CSimulatedUnit::StartReply(const Request& request, uint32_t dataLength)
{
    std::fill_n(m_reply.begin(), kHeaderSize, uint8_t{0});
    m_reply[0] = 'Q';
    m_reply[1] = 'M';
    StoreLe16(m_reply.data() + 2, request.command);
    StoreLe32(m_reply.data() + 4, request.sequence);
    StoreLe32(m_reply.data() + 8, dataLength);
    m_replySize = kHeaderSize + dataLength;
}

// Builds the reply for one command and returns false when there is to be none. summary is null
// when packets are not logged, so each use is guarded.
bool CSimulatedUnit::Answer(const Request& request, std::string* summary)
{
    // Noted but still answered. Command 5 is left out because its writes carry data; AnswerMemory
    // looks at the reads itself.
    if (request.command != 5 && request.dataLength != 0)
    {
        Notice(request.number, "command " + std::to_string(request.command) + " carries " +
                                   std::to_string(request.dataLength) +
                                   " data bytes it has no use for; ignored");
    }
    uint8_t* reply = m_reply.data();
    switch (request.command)
    {
    case 2:
        StartReply(request, 0);
        StoreLe32(reply + 12, m_config.machineType);
        StoreLe32(reply + 16, m_config.softwareVersion);
        StoreLe32(reply + 20, m_config.bootCode ? 1 : 0);
        if (summary)
        {
            *summary = "identify";
        }
        return true;
    case 3:
        StartReply(request, 0);
        if (summary)
        {
            *summary = "command 3";
        }
        return true;
    case 4:
        StartReply(request, 0);
        // Adds modulo 2^32: 0xFFFFFFFF and 2 give 1.
        StoreLe32(reply + 12, request.Word(12) + request.Word(16));
        if (summary)
        {
            *summary = "command 4 " + std::to_string(request.Word(12)) + " " +
                       std::to_string(request.Word(16));
        }
        return true;
    case 5:
        return AnswerMemory(request, summary);
    case 6:
    {
        const uint32_t first = request.Word(12);
        const auto total = static_cast<uint32_t>(m_config.files.size());
        // The last page may be short: with 20 entries, 8 per page and a start at 16 it is min(8,
        // 4) = 4. A start at or past the end gives 0, and the test also keeps total - first from
        // wrapping.
        const uint32_t count = first < total ? std::min(m_config.filesPerPage, total - first) : 0;
        StartReply(request, count * 16);
        // The page's count and the full total go out together, so the host can tell when it has
        // them all.
        StoreLe32(reply + 16, count);
        StoreLe32(reply + 20, total);
        for (uint32_t i = 0; i < count; ++i)
        {
            std::memcpy(reply + kHeaderSize + 16 * i, m_config.files[first + i].data(), 16);
        }
        if (summary)
        {
            *summary = "file list from " + std::to_string(first) + " -> " + std::to_string(count) +
                       " of " + std::to_string(total);
        }
        return true;
    }
    case 7:
    {
        const uint32_t channel = request.Word(12);
        // Answered with a bare header rather than silence. The check also guards the index into
        // m_captures.
        if (channel > 2)
        {
            Notice(request.number, "samples of channel " + std::to_string(channel) +
                                       " asked for; there are channels 0-2 only");
            StartReply(request, 0);
            if (summary)
            {
                *summary = "samples of channel " + std::to_string(channel) + " -> none";
            }
            return true;
        }
        StartReply(request, m_config.sampleBytes);
        // Counted per channel, so two captures in a row differ while a rerun gives the same bytes.
        // Byte 0 of the second capture of channel 1 is (0 + 1 * 7) * 2 = 14; larger values keep
        // their low 8 bits.
        const uint32_t capture = m_captures[channel]++;
        for (uint32_t i = 0; i < m_config.sampleBytes; ++i)
        {
            reply[kHeaderSize + i] = static_cast<uint8_t>((i + capture * 7) * (channel + 1));
        }
        if (summary)
        {
            *summary = "samples of channel " + std::to_string(channel);
        }
        return true;
    }
    default:
        Notice(request.number,
               "unknown command " + std::to_string(request.command) + "; not answered");
        if (summary)
        {
            *summary = "unknown";
        }
        return false;
    }
}

// Modes 0 and 2 write and mode 1 reads; other modes get no reply. The selector and the two option
// fields go into the log line and change nothing.
bool CSimulatedUnit::AnswerMemory(const Request& request, std::string* summary)
{
    const uint32_t address = request.Word(12);
    const uint32_t length = request.Word(16);
    const uint16_t mode = request.Half(26);
    const std::string options = !summary ? std::string()
                                         : " (selector " + std::to_string(request.Half(24)) +
                                               ", options " + std::to_string(request.Half(20)) +
                                               "/" + std::to_string(request.Half(22)) + ")";
    if (mode == 0 || mode == 2)
    {
        // A write is answered even when nothing was stored; the host learns of it from the count
        // in the reply, not from a missing answer.
        const uint32_t written = WriteMemory(request, address, length, summary);
        StartReply(request, 0);
        StoreLe32(m_reply.data() + 12, address);
        StoreLe32(m_reply.data() + 16, written);
        if (summary)
        {
            *summary += options + " -> " + std::to_string(written) + " written";
        }
        return true;
    }
    if (mode == 1)
    {
        if (request.dataLength != 0)
        {
            Notice(request.number, "a memory read carries " + std::to_string(request.dataLength) +
                                       " data bytes; ignored");
        }
        // Capped so that the data fits behind the header in m_reply, whatever length the host asks
        // for.
        const uint32_t wanted = std::min(length, kMaxData);
        // Started with no data because the size is known only after the read. The header's length
        // and m_replySize are then set to match, and both have to change together.
        StartReply(request, 0);
        const uint32_t got = m_memory.Read(address, m_reply.data() + kHeaderSize, wanted);
        StoreLe32(m_reply.data() + 8, got);
        StoreLe32(m_reply.data() + 12, address);
        m_replySize = kHeaderSize + got;
        if (summary)
        {
            *summary = "read " + Hex(address) + " " + std::to_string(length) + " bytes" + options +
                       " -> " + std::to_string(got) + " returned";
        }
        return true;
    }
    Notice(request.number,
           "memory transfer in unknown mode " + std::to_string(mode) + "; not answered");
    if (summary)
    {
        *summary = "memory mode " + std::to_string(mode);
    }
    return false;
}

// Returns the count the reply reports, which is 0 for each kind of refusal. The order matters:
// lengths first, then the faults that shrink count, then the limits, which judge what is really to
// be stored.
uint32_t CSimulatedUnit::WriteMemory(const Request& request, uint32_t address, uint32_t length,
                                     std::string* summary)
{
    const bool preWrite = request.Half(26) == 2;
    if (summary)
    {
        *summary = std::string(preWrite ? "pre-write " : "write ") + Hex(address) + " " +
                   std::to_string(length) + " bytes";
    }
    // Keeps the write inside the packet: from here on count is at most the number of data bytes
    // that came with it.
    if (length != request.dataLength)
    {
        Notice(request.number, "memory write of Length " + std::to_string(length) +
                                   " with DataLength " + std::to_string(request.dataLength) +
                                   "; nothing written");
        return 0;
    }
    // Only a notice; the pre-write is still kept, with the address it gave.
    if (preWrite && address != kPreWriteAddress)
    {
        Notice(request.number, "pre-write (mode 2) at " + Hex(address) + ", not at 0xFFFFFFFF");
    }
    uint32_t count = length;
    if (m_faults.Applies(FaultKind::WriteZero, request.number, request.command))
    {
        Notice(request.number, "injected fault: nothing written, 0 bytes reported");
        count = 0;
    }
    else if (m_faults.Applies(FaultKind::WriteShort, request.number, request.command))
    {
        // Rounds down: 7 bytes become 3, and a single byte becomes none, which the check for 0
        // below catches.
        count = length / 2;
        Notice(request.number, "injected fault: only " + std::to_string(count) + " of " +
                                   std::to_string(length) + " bytes written");
    }
    // Also the way out for a write of length 0. Past it count is at least 1, which the middle-byte
    // fault needs for its index.
    if (count == 0)
    {
        return 0;
    }
    // Kept apart from the memory, with a later one replacing it. It has to leave before the
    // end-of-space check, which would refuse two or more bytes at 0xFFFFFFFF.
    if (preWrite)
    {
        m_preWrite = PreWrite{address, {request.Data(), request.Data() + count}};
        return count;
    }
    // Widened to 64 bits so the sum cannot wrap. 16 bytes at 0xFFFFFFF0 end exactly at 2^32 and
    // pass; 17 do not.
    if (uint64_t{address} + count > (uint64_t{1} << 32))
    {
        Notice(request.number, "a write of " + std::to_string(count) + " bytes at " + Hex(address) +
                                   " passes the end of the address space; nothing written");
        return 0;
    }
    // The sum is the most the memory could hold afterwards; overlap with stored bytes makes the
    // real total smaller.
    if (m_memory.StoredBytes() + count > kMaxStoredBytes)
    {
        Notice(request.number, "the memory already holds " +
                                   std::to_string(m_memory.StoredBytes()) +
                                   " bytes, the most it keeps; nothing written");
        return 0;
    }
    // At the limit a write that joins a region still goes through, since it does not add one.
    if (m_memory.Regions().size() >= kMaxRegions && !m_memory.Touches(address, count))
    {
        Notice(request.number, "the memory already holds " + std::to_string(kMaxRegions) +
                                   " separate regions, the most it keeps; a write at " +
                                   Hex(address) + " would start another; nothing written");
        return 0;
    }
    if (m_faults.Applies(FaultKind::Corrupt, request.number, request.command))
    {
        // The middle byte goes in inverted; the reply still reports every byte written.
        std::vector<uint8_t> changed(request.Data(), request.Data() + count);
        // The packet belongs to the caller and is const, so a copy is changed. Of 5 bytes index 2
        // is inverted, 0x0F becoming 0xF0.
        changed[count / 2] = static_cast<uint8_t>(~changed[count / 2]);
        Notice(request.number,
               "injected fault: the byte at " + Hex(address + count / 2) + " stored changed");
        m_memory.Write(address, changed.data(), count);
        return count;
    }
    m_memory.Write(address, request.Data(), count);
    return count;
}

// Spoils a finished reply, after the command has done its work. The data length in the header is
// left as it was, so that the size sent disagrees with it.
void CSimulatedUnit::ApplyReplyFaults(const Request& request)
{
    if (m_faults.Applies(FaultKind::WrongCommand, request.number, request.command))
    {
        const auto wrong = static_cast<uint16_t>(request.command + 1);
        StoreLe16(m_reply.data() + 2, wrong);
        Notice(request.number, "injected fault: reply carries command " + std::to_string(wrong));
    }
    if (m_faults.Applies(FaultKind::LongReply, request.number, request.command))
    {
        m_reply[m_replySize] = 0xEE;
        ++m_replySize;
        Notice(request.number, "injected fault: reply one byte longer than its header says");
    }
    // Comes last, so with both length faults on one packet the cut wins. A reply has at least the
    // 32-byte header here, so 16 bytes always cut into it.
    if (m_faults.Applies(FaultKind::ShortReply, request.number, request.command))
    {
        m_replySize = std::min<uint32_t>(m_replySize, 16);
        Notice(request.number, "injected fault: reply cut to 16 bytes");
    }
}

// Hands out the waiting reply at most once; 0 means there was none or it did not fit. The size is
// cleared before the checks, so a read with too small a buffer loses the reply.
uint32_t CSimulatedUnit::TakeReply(uint8_t* buffer, uint32_t capacity)
{
    const uint32_t size = m_replySize;
    m_replySize = 0;
    // Carries out the cut that TakePacket armed. It happens on this call even if no reply is
    // waiting, so the caller has to ask for one for the power to go.
    if (m_offAfterReply && m_state == State::Answering)
    {
        // The reply is out on the wire as the power goes.
        m_offAfterReply = false;
        const uint32_t copied = size != 0 && buffer != nullptr && size <= capacity ? size : 0;
        if (copied != 0)
        {
            std::memcpy(buffer, m_reply.data(), copied);
        }
        m_state = State::Off;
        return copied;
    }
    if (m_state != State::Answering || size == 0)
    {
        return 0;
    }
    if (buffer == nullptr || size > capacity)
    {
        Notice(m_packets, "a reply of " + std::to_string(size) + " bytes does not fit the host's " +
                              std::to_string(capacity) + "-byte read; lost");
        return 0;
    }
    std::memcpy(buffer, m_reply.data(), size);
    return size;
}

// Drops an unread reply so the next read cannot get a stale one. Memory, packet numbers and an
// armed power cut stay as they are. A hung, unplugged or powered-off unit ignores it, so a reset
// does not revive it.
void CSimulatedUnit::Reset()
{
    if (m_state != State::Answering)
    {
        return;
    }
    ++m_resets;
    if (m_replySize != 0)
    {
        Trace("reset: an unread reply dropped");
    }
    else
    {
        Trace("reset");
    }
    m_replySize = 0;
}
