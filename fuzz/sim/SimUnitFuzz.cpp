// The simulated unit against any packets a host may send: it never reads or writes outside its
// buffers, a reply always fits the read it is handed to, and every reply is a whole header plus
// exactly the data its DataLength declares (the reply faults are not armed here).
//
// Input: a run of records, each a control byte, a 2-byte little-endian length and that many
// packet bytes. Control bits: 1 stamps the "QM" signature, 2 makes DataLength agree with the
// packet's size (both steer the run past the unit's first checks), 4 sends the reset request
// first, 8 reads into a 40-byte buffer instead of a full one.
#include "InProcessUnits.h"
#include "SimulatedUnit.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimUnitConfig config;
    config.files = MakeFileEntries(20);
    config.filesPerPage = 3;
    config.sampleBytes = 100;
    CSimulatedUnit unit(config);
    CInProcessChannel channel(unit);
    std::vector<uint8_t> reply(15360);
    size_t pos = 0;
    while (pos + 3 <= size)
    {
        const uint8_t control = data[pos];
        size_t length = static_cast<size_t>(data[pos + 1] | data[pos + 2] << 8);
        pos += 3;
        length = length < size - pos ? length : size - pos;
        // A copy of exactly the packet, so that a read past its end is caught.
        std::vector<uint8_t> packet(data + pos, data + pos + length);
        pos += length;
        if ((control & 1) && length >= 2)
        {
            packet[0] = 'Q';
            packet[1] = 'M';
        }
        if ((control & 2) && length >= 12)
        {
            const size_t dataLength = length - 32 * (length >= 32);
            for (int i = 0; i < 4; ++i)
            {
                packet[8 + i] = static_cast<uint8_t>(dataLength >> (8 * i));
            }
        }
        if (control & 4)
        {
            channel.Reset();
        }
        const uint32_t taken = channel.Write(packet.data(), static_cast<uint32_t>(packet.size()));
        if (taken > packet.size())
        {
            std::abort();
        }
        const uint32_t capacity = (control & 8) ? 40 : static_cast<uint32_t>(reply.size());
        const uint32_t got = channel.Read(reply.data(), capacity);
        if (got > capacity || (got != 0 && got < 32))
        {
            std::abort();
        }
        if (got != 0)
        {
            const uint64_t dataLength = static_cast<uint64_t>(reply[8]) | uint64_t{reply[9]} << 8 |
                                        uint64_t{reply[10]} << 16 | uint64_t{reply[11]} << 24;
            if (got != 32 + dataLength)
            {
                std::abort();
            }
        }
    }
    return 0;
}
