// Arbitrary bytes compressed and expanded again must come back unchanged, with the stream
// expanding to exactly the input length.
#include "ArithmeticCompression.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Up to 64 KiB per input keeps each run short; the seeds hold a few larger inputs.
    if (size == 0 || size > (64U << 10))
    {
        return 0;
    }
    const auto length = static_cast<uint32_t>(size);
    static auto codec = std::make_unique<CArithmeticCompression>();

    std::vector<uint8_t> coded(2 * size + 64);
    const uint32_t codedSize =
        codec->Compress(data, length, coded.data(), static_cast<uint32_t>(coded.size()));
    if (codedSize == 0)
    {
        std::abort();
    }
    coded.resize(codedSize); // exact size: a read past the stream is caught by ASan

    std::vector<uint8_t> out(size + CArithmeticCompression::kMaxOverrun);
    const uint32_t n = codec->Decompress(coded.data(), codedSize, out.data(), length);
    if (n != length || std::memcmp(out.data(), data, size) != 0)
    {
        std::abort();
    }
    return 0;
}
