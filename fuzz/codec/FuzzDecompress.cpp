// Arbitrary bytes with an arbitrary length, expanded into a buffer of exactly length + 59 bytes:
// ASan reports any store past it, and the count must stay inside it.
#include "ArithmeticCompression.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    // The first two bytes choose the length, the rest is the coded stream. The length is a
    // mantissa and an exponent, so short outputs are common and long ones possible, and it is one
    // a container would let through for this stream (at most 64 bytes per coded byte, plus 64).
    const uint8_t* stream = data + 2;
    const auto streamSize = static_cast<uint32_t>(size - 2);
    const uint32_t length =
        ((static_cast<uint32_t>(data[1]) + 1) << (data[0] % 9)) % (64 * streamSize + 65);

    // A copy of exactly the stream's size, so a read past it is caught too.
    std::vector<uint8_t> source(stream, stream + streamSize);
    std::vector<uint8_t> dest(static_cast<size_t>(length) + CArithmeticCompression::kMaxOverrun);

    static auto codec = std::make_unique<CArithmeticCompression>();
    const uint32_t n = codec->Decompress(source.empty() ? nullptr : source.data(), streamSize,
                                         dest.empty() ? nullptr : dest.data(), length);
    if (length == 0 || streamSize == 0)
    {
        if (n != 0)
        {
            std::abort();
        }
        return 0;
    }
    if (n < length || n > length + CArithmeticCompression::kMaxOverrun)
    {
        std::abort();
    }
    return 0;
}
