// Drives every command of the link against a unit whose replies are fuzzer bytes: the link must
// never read or write outside its buffers or the caller's, and must always come back.
#include "ByteOrder.h"
#include "PacketHeader.h"
#include "USBInterface.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Plays the unit's side of the link. Write keeps the command of the packet it was handed, so that
// a later Read can answer with the same command.
class CFuzzChannel : public IDeviceChannel
{
public:
    // The provider is shared with the enumerator and the command loop, so each reply uses up input
    // that would otherwise choose later commands. It must outlive the channel.
    explicit CFuzzChannel(FuzzedDataProvider& data) : m_Data(data) {}

    uint32_t Write(const uint8_t* data, uint32_t size) override
    {
        m_LastCommand = LoadLe16(data + kCommandOffset);
        // The volatile store keeps the compiler from dropping the load, so a memory checker gets
        // to see a packet shorter than its stated size.
        volatile uint8_t last = size != 0 ? data[size - 1] : 0; // the whole packet is readable
        static_cast<void>(last);
        switch (m_Data.ConsumeIntegralInRange<int>(0, 2))
        {
        case 0:
            return size;
        case 1:
            return 0;
        default:
            // This count may be smaller or larger than size, so the link also meets partial writes
            // and impossible ones.
            return m_Data.ConsumeIntegral<uint32_t>();
        }
    }

    uint32_t Read(uint8_t* buffer, uint32_t capacity) override
    {
        // Mostly replies that pass the first checks, so that the commands get to read them.
        const bool echoCommand = m_Data.ConsumeBool();
        // Drawn apart from echoCommand, so a reply can have the right command with a wrong length,
        // or the reverse.
        const bool honestLength = m_Data.ConsumeBool();
        const uint32_t size = m_Data.ConsumeIntegralInRange<uint32_t>(0, capacity);
        // ConsumeBytes gives fewer bytes than asked once the input runs out. The length is
        // therefore taken from the vector, and with no input left a reply is empty.
        const std::vector<uint8_t> bytes = m_Data.ConsumeBytes<uint8_t>(size);
        const uint32_t got = static_cast<uint32_t>(bytes.size());
        if (got != 0)
        {
            std::memcpy(buffer, bytes.data(), got);
        }
        // The fields are patched only when a whole header arrived. This keeps the stores inside
        // the buffer and the subtraction below from wrapping: a reply 10 bytes longer than the
        // header stores 10.
        if (got >= PACKET_HEADER_SIZE)
        {
            if (echoCommand)
            {
                StoreLe16(buffer + kCommandOffset, m_LastCommand);
            }
            if (honestLength)
            {
                StoreLe32(buffer + kDataLengthOffset, got - PACKET_HEADER_SIZE);
            }
        }
        return got;
    }

    void Reset() override {}

private:
    FuzzedDataProvider& m_Data;
    uint16_t m_LastCommand = 0;
};

// Always offers one unit and always opens it, so the fuzzer's bytes go into the traffic rather
// than into finding a device.
class CFuzzEnumerator : public IDeviceEnumerator
{
public:
    explicit CFuzzEnumerator(FuzzedDataProvider& data) : m_Data(data) {}

    uint32_t List(const InterfaceGuid&, std::vector<PresentDevice>& devices, std::string&) override
    {
        devices.assign(1, PresentDevice{"fuzz:0", "fuzzed unit"});
        return 0;
    }

    std::unique_ptr<IDeviceChannel> OpenPath(const std::string&, uint32_t& error,
                                             std::string&) override
    {
        error = 0;
        // Each opening gets a new channel whose remembered command is 0 again, while the input
        // carries on where it was.
        return std::make_unique<CFuzzChannel>(m_Data);
    }

private:
    FuzzedDataProvider& m_Data;
};

// Ends a capture after a set number of questions: with 2 the answers are false, false, true; with
// 0 the first is already true.
class CStopAfter : public IStopRequest
{
public:
    explicit CStopAfter(int cycles) : m_Left(cycles) {}
    bool StopRequested() override { return m_Left-- <= 0; }

private:
    int m_Left;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // CaptureSamples writes into the documents folder: give it a folder of its own.
    static char folder[] = "/tmp/lumo-link-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so the array must be writable. It is static because the
    // exit handler still needs the name after this function has returned.
    if (mkdtemp(folder) != nullptr)
    {
        setenv("XDG_DOCUMENTS_DIR", folder, 1);
        std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The order of these three matters: the link uses the enumerator and the enumerator uses the
    // input, and they are destroyed in reverse.
    FuzzedDataProvider input(data, size);
    CFuzzEnumerator enumerator(input);
    CUSBInterface link(enumerator);
    link.Open();
    // Any limit at all, also ones beyond a packet buffer.
    link.m_MaxDataBytes = input.ConsumeIntegralInRange<uint32_t>(0, 2 * PACKET_BUFFER_SIZE);

    // Choosing a command takes at least one byte of input, so the loop ends even when the command
    // itself takes none.
    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange<int>(0, 7))
        {
        case 0:
        {
            uint32_t type = 0, version = 0, boot = 0;
            link.Identify(&type, &version, &boot);
            break;
        }
        case 1:
            link.SendCommand3();
            break;
        case 2:
        {
            uint32_t answer = 0;
            link.SendCommand4(&answer, input.ConsumeIntegral<uint32_t>(),
                              input.ConsumeIntegral<uint32_t>());
            break;
        }
        case 3:
        {
            const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, PACKET_BUFFER_SIZE);
            const std::vector<uint8_t> bytes(count, 0x5A);
            link.WriteMemory(input.ConsumeIntegral<uint32_t>(), count, bytes.data(),
                             input.ConsumeIntegral<uint16_t>(), input.ConsumeIntegral<uint16_t>());
            break;
        }
        case 4:
        {
            const uint32_t count =
                input.ConsumeIntegralInRange<uint32_t>(0, 3 * PACKET_BUFFER_SIZE);
            // Exactly count bytes, so that a copy running past the request leaves the allocation,
            // where a memory checker can notice it.
            std::vector<uint8_t> dest(count);
            const uint32_t copied =
                link.ReadMemory(input.ConsumeIntegral<uint32_t>(), count, dest.data(), 1);
            // A wrong count alone touches no memory, so it is turned into a crash that the fuzzer
            // reports.
            if (copied > count)
            {
                __builtin_trap();
            }
            break;
        }
        case 5:
        {
            std::vector<uint8_t> entry(16);
            link.FindFileInfo(input.ConsumeIntegral<uint32_t>(), entry.data());
            break;
        }
        case 6:
        {
            CStopAfter stop(input.ConsumeIntegralInRange<int>(0, 3));
            link.CaptureSamples(stop);
            break;
        }
        default:
            // Choice 7 reopens the link in the middle of a run, so later commands also meet a link
            // that was closed before.
            link.Close();
            link.Open();
            break;
        }
    }
    return 0;
}
