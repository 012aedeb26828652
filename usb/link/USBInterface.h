// The link to one display unit: finding and opening it, the packet exchange, and the unit's
// commands. One object serves one update attempt; it is never copied.
//
// Every exchange is: prepare the request header in m_TxBuffer, SendPacket, ReceivePacket, and
// check that the reply repeats the request's command code. An exchange never allocates and never
// throws; results are numbers as documented below.
//
// Choices of this implementation (where the protocol leaves one open):
//  - A reply shorter than the 32-byte header fails the exchange (its header would be stale).
//  - m_MaxDataBytes starts at 992, the data part of the 1024-byte packet that the only known
//    unit type accepts: memory commands work before Identify, and a value below a unit's true
//    limit is harmless while one above it is not. Identify raises nothing; it sets 992 for
//    machine type 2 and leaves the value alone for other types.
//  - ReadMemory and FindFileInfo repeat a failed exchange of one step at most kExchangeRepeats
//    times, without pause (each transfer has its own bounded wait in the channel); an exchange
//    that failed because the unit is silent or gone is not repeated, so a silent unit costs one
//    exchange's wait, as it does a write.
//  - A request that went nowhere because the unit is silent or gone is not followed by a read:
//    no reply can come. A silent unit is given up after kWriteAttempts writes, at most
//    kSilentUnitBound; one that has gone, at once.
//  - A ReadMemory reply that declares more bytes than were asked for, or more than the read
//    delivered, is a failed exchange: it is never cut or padded with stale bytes.
//  - FindFileInfo stops with "not found" when the next index would pass 0xFFFFFFFF, so a unit
//    that reports huge counts cannot make it go round for ever.
#pragma once

#include "DeviceChannel.h"
#include "DeviceEnumerator.h"
#include "LinkErrors.h"
#include "MessageBox.h"
#include "PacketHeader.h"
#include "StopRequest.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class CUSBInterface
{
public:
    // Uses the system enumerator: real USB units first, then simulated ones.
    CUSBInterface();
    // Uses the given enumerator, which must outlive the object.
    explicit CUSBInterface(IDeviceEnumerator& enumerator);
    // Closes a link that is still open, without pauses.
    virtual ~CUSBInterface();

    CUSBInterface(const CUSBInterface&) = delete;
    CUSBInterface& operator=(const CUSBInterface&) = delete;

    // No link, sequence 0, machine type 0. Leaves the buffers, the other Identify results and
    // m_MaxDataBytes alone. Closes a link that was open.
    virtual void Init();

    // ---- connection ----

    // Opens the first present unit (index 0 of the list). Returns 0 on success or when a link
    // is already open (the existing one is kept), else an error number of LinkErrors.h; the link
    // then stays closed and LastOpenReason() says why in one line.
    uint32_t Open();
    // Lists the units publishing guid, takes the one at index and opens it. Returns the channel
    // or null with error set (LinkErrors.h) and LastOpenReason() filled in.
    std::unique_ptr<IDeviceChannel> OpenDevice(const InterfaceGuid& guid, uint32_t index,
                                               uint32_t& error);
    // Ends the link. Always 0: releasing a channel cannot fail here. A closed link stays closed.
    uint32_t Close();
    bool IsOpen() const { return m_hDevice != nullptr; }
    // Why the last Open failed (cause and fix), or empty after a successful one.
    const std::string& LastOpenReason() const { return m_LastOpenReason; }
    // The path of the unit the last Open took or tried to open; empty when none was listed.
    const std::string& UnitPath() const { return m_UnitPath; }
    // That unit's serial number; empty when it has none or none was listed.
    const std::string& UnitSerial() const { return m_UnitSerial; }

    // ---- packets ----

    // Stamps "QM" and the next sequence number into the request header and writes the request
    // (32 + DataLength bytes). A write that takes nothing is tried again after a reset request,
    // three write attempts in all. Returns the bytes the last attempt took; 0 when nothing was
    // sent or there is no link (the sequence number is used up either way).
    uint32_t SendPacket();
    // Reads one reply into m_RxBuffer. Fails without a link, when nothing or fewer than 32 bytes
    // arrived, or when more arrived than 32 + the reply's DataLength (32-bit arithmetic).
    bool ReceivePacket();
    // Bytes the last successful or failed read delivered (0 without a link).
    uint32_t LastReceivedBytes() const { return m_RxCount; }
    // Why the last exchange failed (LinkErrors.h): kLinkNotAnswering (the unit stayed silent),
    // kLinkUnitGone (it has gone), kLinkRefused (it took nothing, stored nothing or answered
    // something else), kLinkInvalidParameter (no link, or a request the link does not send);
    // kLinkOk after a successful one.
    uint32_t LastError() const { return m_LastError; }

    // The text of a link error number: 0 "No Error", 1 "Bad Packet", -1 "Unknown Error", any
    // other "Default (non-existant) Error".
    static const char* ErrorText(int32_t error);
    // Shows ErrorText(error) in a box captioned "Error" with the error icon and one OK button.
    void ShowErrorMessage(int32_t error, IMessageBox& box) const;

    // ---- commands ----

    // Command 2. Stores type, version word and boot flag, sets m_MaxDataBytes to 992 for machine
    // type 2, writes the given outputs and returns 0; on failure returns -1 and changes nothing.
    int32_t Identify(uint32_t* machineType = nullptr, uint32_t* softwareVersion = nullptr,
                     uint32_t* isBootCode = nullptr);
    // Command 3: 0 when the unit echoes it, else -1.
    int32_t SendCommand3();
    // Command 4: sends two values; on success writes the answer (if asked for) and returns 0,
    // else -1.
    int32_t SendCommand4(uint32_t* answer, uint32_t first, uint32_t second);
    // Command 5, one packet, no retry. Returns the count the unit reports written; 0 on failure
    // and when count exceeds m_MaxDataBytes (then nothing is sent). Mode 2 at 0xFFFFFFFF.
    uint32_t WriteMemory(uint32_t address, uint32_t count, const uint8_t* data, uint16_t selector,
                         uint16_t option1);
    // Command 5 in packets of at most m_MaxDataBytes. Returns the bytes copied to dest: count,
    // or less when the unit returns an empty packet or a step fails kExchangeRepeats + 1 times.
    // Never writes more than count bytes at dest.
    uint32_t ReadMemory(uint32_t address, uint32_t count, uint8_t* dest, uint16_t selector);
    // Command 6, page by page from index 0. True when an entry's identifier equals id; its 16
    // bytes then go to entry (if given). Only entries inside the bytes received are examined.
    bool FindFileInfo(uint32_t id, uint8_t* entry = nullptr);
    // Command 7 for channels 0, 1, 2, cycle after cycle, appending each reply's data to
    // "SamplesChan0.bin", "SamplesChan1.bin" and "Cam.bin" in the Samples folder of the documents
    // folder (created or emptied first), until stop says so after a cycle (so there is always at
    // least one). Returns 0 when stopped, kLinkCannotCreateFile when the folder or a file cannot
    // be created (nothing is then created and no existing file is touched), kLinkWriteFault when
    // a file cannot be written.
    int32_t CaptureSamples(IStopRequest& stop);
    // As above, stopped by a key press on the terminal.
    int32_t CaptureSamples();
    // Where CaptureSamples writes: the Samples folder of the documents folder (empty when there
    // is none), and the file of each channel in it.
    static std::filesystem::path SamplesFolder();
    static constexpr const char* kSampleFiles[3] = {"SamplesChan0.bin", "SamplesChan1.bin",
                                                    "Cam.bin"};

    static constexpr uint32_t kDefaultMaxDataBytes = 992;
    static constexpr uint32_t kType2MaxDataBytes = 992;
    static constexpr uint32_t kWriteAttempts = 3;
    static constexpr uint32_t kExchangeRepeats = 3;
    // The longest a silent unit is waited for in one exchange: every write attempt's wait, and
    // the reset requests between them (a second each at most).
    static constexpr std::chrono::seconds kSilentUnitBound{
        std::chrono::duration_cast<std::chrono::seconds>(kChannelTransferWait) * kWriteAttempts +
        std::chrono::seconds(kWriteAttempts - 1)};

private:
    // Clears the request header and sets its command code.
    void PrepareRequest(uint16_t command);
    // SendPacket, ReceivePacket and the command-code check.
    bool Exchange();
    // Data bytes of the current reply that actually arrived behind its header.
    uint32_t ReceivedDataBytes() const;
    // The last exchange failed for a cause that repeating it cannot mend.
    bool UnitSilentOrGone() const { return IsSilentOrGone(m_LastError); }

    std::unique_ptr<IDeviceEnumerator> m_OwnedEnumerator; // the system one, when no other given
    IDeviceEnumerator& m_Enumerator;

    // The open unit; null means no link.
    std::unique_ptr<IDeviceChannel> m_hDevice;
    // Requests sent so far; the next one carries this plus one. Close and Open keep it.
    uint32_t m_Sequence = 0;
    // Bytes the last read delivered.
    uint32_t m_RxCount = 0;
    uint32_t m_LastError = kLinkInvalidParameter;
    std::string m_LastOpenReason;
    std::string m_UnitPath;
    std::string m_UnitSerial;

public:
    // Identify's results, read directly by the update sequence.
    uint32_t m_IsBootCode = 0;
    uint32_t m_SoftwareVersion = 0;
    uint32_t m_MachineType = 0;
    // The reply and the request: header in the first 32 bytes, data behind it.
    uint8_t m_RxBuffer[PACKET_BUFFER_SIZE] = {};
    uint8_t m_TxBuffer[PACKET_BUFFER_SIZE] = {};
    // Largest data part of one memory-transfer packet (a value above PACKET_DATA_CAPACITY
    // counts as PACKET_DATA_CAPACITY).
    uint32_t m_MaxDataBytes = kDefaultMaxDataBytes;
};
