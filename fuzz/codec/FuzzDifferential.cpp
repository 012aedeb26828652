// The product codec against the literal one on arbitrary bytes: compressing, expanding the
// stream, expanding a damaged stream and an arbitrary one into exactly length + 59 bytes, and
// compressing into too little room must give the same return values and the same bytes in
// every buffer, stored or not.
#include "ArithmeticCompression.h"
#include "ReferenceArithmeticCompression.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The most of an input that is used (the seeds' largest inputs are 1204 bytes); the rest of a
// larger one is left out, so that no run costs more than a few of theirs.
constexpr size_t kMaxInput = 2048;
constexpr uint8_t kFill = 0xA5;

CArithmeticCompression& Fast()
{
    static auto codec = std::make_unique<CArithmeticCompression>();
    return *codec;
}

reference::CReferenceArithmeticCompression& Literal()
{
    static auto codec = std::make_unique<reference::CReferenceArithmeticCompression>();
    return *codec;
}

void Same(bool equal)
{
    if (!equal)
    {
        std::abort();
    }
}

// Both codecs compress input into destSize bytes of room; returns the coded stream.
std::vector<uint8_t> CompressBoth(const uint8_t* input, uint32_t size, uint32_t destSize)
{
    std::vector<uint8_t> fast(destSize, kFill);
    std::vector<uint8_t> literal(destSize, kFill);
    const uint32_t n = Fast().Compress(input, size, fast.data(), destSize);
    const uint32_t m = Literal().Compress(input, size, literal.data(), destSize);
    Same(n == m && fast == literal);
    fast.resize(n);
    return fast;
}

// Both codecs expand stream into a buffer of exactly length + 59 bytes.
void ExpandBoth(const std::vector<uint8_t>& stream, uint32_t length)
{
    const size_t room = static_cast<size_t>(length) + CArithmeticCompression::kMaxOverrun;
    std::vector<uint8_t> fast(room, kFill);
    std::vector<uint8_t> literal(room, kFill);
    const auto size = static_cast<uint32_t>(stream.size());
    const uint8_t* source = stream.empty() ? nullptr : stream.data();
    const uint32_t n = Fast().Decompress(source, size, fast.data(), length);
    const uint32_t m = Literal().Decompress(source, size, literal.data(), length);
    Same(n == m && fast == literal);
}

} // namespace

// Input: 4 bytes of choices, then the data. Bytes 0-1 pick an expansion length for the data as
// a stream: a mantissa and an exponent, so short outputs are common, and one that a container
// would let through (at most 64 bytes per coded byte, plus 64); byte
// 2 a damage (a bit to flip and how much to cut), byte 3 how much room to take from the compressor.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
    {
        return 0;
    }
    size = std::min(size, kMaxInput);
    const uint8_t* input = data + 4;
    const auto inputSize = static_cast<uint32_t>(size - 4);
    const uint32_t anyLength =
        ((static_cast<uint32_t>(data[1]) + 1) << (data[0] % 9)) % (64 * inputSize + 65);
    const uint8_t damage = data[2];
    const uint8_t shortBy = data[3];

    // The data as a coded stream of any length: damaged input as the unit could receive it.
    ExpandBoth(std::vector<uint8_t>(input, input + inputSize), anyLength);
    if (inputSize == 0)
    {
        return 0;
    }

    auto stream = CompressBoth(input, inputSize, 2 * inputSize + 64);
    const auto need = static_cast<uint32_t>(stream.size());
    ExpandBoth(stream, inputSize);

    // The stream with one bit flipped and its tail cut.
    const size_t at = (static_cast<size_t>(damage) * 131) % stream.size();
    stream[at] ^= static_cast<uint8_t>(1U << (damage & 7));
    stream.resize(stream.size() - (damage >> 4) * stream.size() / 16);
    ExpandBoth(stream, inputSize);

    // Too little room: the same refusal and the same bytes stored before it.
    const uint32_t room = need - 1 - static_cast<uint32_t>(shortBy) * (need - 1) / 256;
    CompressBoth(input, inputSize, room);
    return 0;
}
