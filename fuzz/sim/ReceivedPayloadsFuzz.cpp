// What the simulated unit makes of the payloads it received: arbitrary bytes at the addresses
// the update writes to must give verdicts, never a crash or a huge allocation. The first byte
// picks the payload the rest pretends to be; with its top bit set, the rest is the head of a
// region of the payload's real length, so the font and software readers go past their size
// checks. The pictures are not padded so: at their real length all that is left is the
// conversion of 384,000 pixels, the same whatever the bytes, which would cost each run hundreds
// of times what the readers' checks do (their tests cover whole pictures).
#include "MemoryMap.h"
#include "ReceivedPayloads.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
    // The fuzzer's bytes, as the head of a region of the payload's real length when asked; the
    // rest of it is zeros, added to the same region without a copy of the whole.
    const uint32_t address = kAddresses[which];
    auto headSize = static_cast<uint32_t>(size - 1);
    if (exactLength)
    {
        headSize = std::min(headSize, kLengths[which]);
    }
    CMemoryMap memory;
    if (headSize != 0)
    {
        memory.Write(address, data + 1, headSize);
    }
    if (exactLength && headSize < kLengths[which])
    {
        static const std::vector<uint8_t> zeros(
            *std::max_element(std::begin(kLengths), std::end(kLengths)));
        memory.Write(address + headSize, zeros.data(), kLengths[which] - headSize);
    }
    const ReceivedPayloads received = InspectReceivedPayloads(memory);
    (void)received;
    return 0;
}
