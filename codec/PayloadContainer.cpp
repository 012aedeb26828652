/*
 * Puts a length header in front of a coded stream and, on the way back, checks that header before
 * any output is allocated. Pack records the input size and lets the caller's codec fill the rest;
 * Unpack goes through Parse, expands the stream and compares the byte count with the header. Parse
 * copies nothing: its View points into the container, which must outlive it. Failures surface as a
 * Status, or as an empty vector from Pack.
 */
#include "PayloadContainer.h"

#include <algorithm>
#include <limits>

namespace payload
{

const char* Describe(Status status)
{
    switch (status)
    {
    case Status::Ok:
        return "ok";
    case Status::TooShort:
        return "container is shorter than its 4-byte length header";
    case Status::TooLarge:
        return "container is too large (the coded stream must be below 4 GiB)";
    case Status::ImplausibleLength:
        return "expanded length in the header cannot come from a coded stream of this size "
               "(more than 64 bytes per coded byte)";
    case Status::Damaged:
        return "coded stream is damaged: it does not expand to the length in its header";
    }
    return "unknown container status";
}

std::uint32_t ReadLength(const std::uint8_t* header)
{
    // The casts come before the shifts because a byte promotes to int, where a top byte of 0x80 or
    // more would reach the sign bit.
    return static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
           static_cast<std::uint32_t>(header[2]) << 16 |
           static_cast<std::uint32_t>(header[3]) << 24;
}

void WriteLength(std::uint8_t* header, std::uint32_t length)
{
    for (int i = 0; i < 4; ++i)
    {
        header[i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
}

bool IsPlausibleLength(std::uint32_t expandedLength, std::uint64_t streamSize)
{
    // An empty payload passes with a stream of any size, since Unpack returns before reading it.
    if (expandedLength == 0)
    {
        return true;
    }
    if (streamSize == 0)
    {
        return false;
    }
    // The bound is computed in 64 bits: a 10-byte stream may claim up to 10 * 64 + 64 = 704 bytes.
    // The second limit is the one Decompress applies to its length.
    return expandedLength <= streamSize * kMaxExpansionPerCodedByte + kExpansionAllowance &&
           expandedLength <=
               std::numeric_limits<std::uint32_t>::max() - CArithmeticCompression::kMaxOverrun;
}

Status Parse(std::span<const std::uint8_t> container, View& view)
{
    // This test has to precede the subtraction, which would wrap around for a container below 4
    // bytes.
    if (container.size() < kHeaderSize)
    {
        return Status::TooShort;
    }
    const std::size_t streamSize = container.size() - kHeaderSize;
    if (streamSize > std::numeric_limits<std::uint32_t>::max())
    {
        return Status::TooLarge;
    }
    const std::uint32_t length = ReadLength(container.data());
    if (!IsPlausibleLength(length, streamSize))
    {
        return Status::ImplausibleLength;
    }
    view.expandedLength = length;
    view.stream = container.data() + kHeaderSize;
    view.streamSize = static_cast<std::uint32_t>(streamSize);
    return Status::Ok;
}

std::vector<std::uint8_t> Pack(CArithmeticCompression& codec, std::span<const std::uint8_t> input)
{
    if (input.size() > std::numeric_limits<std::uint32_t>::max())
    {
        return {};
    }
    const auto size = static_cast<std::uint32_t>(input.size());
    // A literal never costs more than 16 bits, so twice the input plus the closing bytes is
    // always room enough.
    const std::uint64_t capacity = 2 * static_cast<std::uint64_t>(size) + 64;
    std::vector<std::uint8_t> container(kHeaderSize + capacity);
    WriteLength(container.data(), size);
    std::uint32_t coded = 0;
    if (size != 0)
    {
        // From 2^31 - 32 input bytes on, the capacity no longer fits the 32-bit room and is
        // capped.
        const auto room = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(capacity, std::numeric_limits<std::uint32_t>::max()));
        coded = codec.Compress(input.data(), size, container.data() + kHeaderSize, room);
        // Empty input never gets here, so 0 can only mean failure.
        if (coded == 0)
        {
            return {};
        }
    }
    container.resize(kHeaderSize + coded);
    return container;
}

Status Unpack(CArithmeticCompression& codec, std::span<const std::uint8_t> container,
              std::vector<std::uint8_t>& out)
{
    out.clear();
    View view;
    const Status status = Parse(container, view);
    if (status != Status::Ok || view.expandedLength == 0)
    {
        return status;
    }
    // The last match may start at the final byte and still store 60 bytes, 59 of them past the
    // length.
    out.resize(static_cast<std::size_t>(view.expandedLength) + CArithmeticCompression::kMaxOverrun);
    const std::uint32_t produced =
        codec.Decompress(view.stream, view.streamSize, out.data(), view.expandedLength);
    if (produced != view.expandedLength)
    {
        out.clear();
        return Status::Damaged;
    }
    out.resize(view.expandedLength);
    return Status::Ok;
}

} // namespace payload
