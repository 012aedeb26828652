// What the simulated unit makes of the payloads it received: arbitrary bytes at the addresses
// the update writes to must give verdicts, never a crash or a huge allocation. The first byte
// picks the payload the rest pretends to be; with its top bit set, the rest is the head of a
// region of the payload's real length, so the font and software readers go past their size
// checks. The pictures are not padded so: at their real length all that is left is the
// conversion of 384,000 pixels, the same whatever the bytes, which would cost each run hundreds
// of times what the readers' checks do (their tests cover whole pictures).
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
    // The real lengths of the fonts and the software; 0 for the pictures.
    static const uint32_t kLengths[] = {0, 310016, 168960, 0, 0, 0, 380672};
    const uint32_t which = data[0] % 7;
    const bool exactLength = (data[0] & 0x80) != 0 && kLengths[which] != 0;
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
