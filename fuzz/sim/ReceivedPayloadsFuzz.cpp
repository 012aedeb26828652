// What the simulated unit makes of the payloads it received: arbitrary bytes at the addresses
// the update writes to must give verdicts, never a crash or a huge allocation. The first byte
// picks the payload the rest pretends to be; with a valid length prefix the rest is placed as a
// whole region so the readers go past their size checks.
#include "MemoryMap.h"
#include "ReceivedPayloads.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    static const uint32_t kAddresses[] = {0x80000000, 0x80100000, 0x80200000, 0x80300000,
                                          0x80400000, 0x80500000, 0x00008000};
    static const uint32_t kLengths[] = {768256, 310016, 168960, 768000, 768000, 768000, 380672};
    const uint32_t which = data[0] % 7;
    const bool exactLength = (data[0] & 0x80) != 0;
    std::vector<uint8_t> region(data + 1, data + size);
    if (exactLength)
    {
        // The fuzzer's bytes as the head of a region of the payload's real length.
        region.resize(kLengths[which], 0);
    }
    CMemoryMap memory;
    if (!region.empty())
    {
        memory.Write(kAddresses[which], region.data(), static_cast<uint32_t>(region.size()));
    }
    const ReceivedPayloads received = InspectReceivedPayloads(memory);
    (void)received;
    return 0;
}
