/*
 * Takes a container through lookup, size checks, decompression and a digest comparison, and moves
 * the result to the caller only at the end. The work is done in a local payload, so each early
 * return leaves the caller's one empty.
 */
#include "PayloadExpansion.h"

#include "PayloadContainer.h"

#include <new>

ExpansionOutcome ExpandPayload(const IPayloadSource& payloads, uint16_t id,
                               CArithmeticCompression& codec, ExpandedPayload& out)
{
    out = {};
    const auto container = payloads.Find(id);
    // The size is checked before the header is read and before the subtraction, which would
    // otherwise wrap for a short container.
    if (!container || container->size() < payload::kHeaderSize ||
        container->size() - payload::kHeaderSize > UINT32_MAX)
    {
        return ExpansionOutcome::Missing;
    }
    const uint32_t length = payload::ReadLength(container->data());
    const auto streamSize = static_cast<uint32_t>(container->size() - payload::kHeaderSize);

    // Computed in 64 bits: a length near 4 GiB must not wrap to a small buffer.
    const uint64_t bufferSize = static_cast<uint64_t>(length) + kPayloadSlack;
    ExpandedPayload expanded;
    if (bufferSize <= kMaxPayloadBytes + kPayloadSlack)
    {
        // Zeroed, so that a splash payload shorter than 8 bytes pre-writes zeros after its bytes.
        expanded.buffer.reset(new (std::nothrow) uint8_t[bufferSize]());
    }
    // Reached both when the claimed length is over the limit and when the allocation failed.
    if (!expanded.buffer)
    {
        return ExpansionOutcome::NoBuffer;
    }
    expanded.count = codec.Decompress(container->data() + payload::kHeaderSize, streamSize,
                                      expanded.buffer.get(), length);

    // The codec gives only a byte count, so the digest decides whether the stream was intact.
    const auto recorded = payloads.ExpandedDigest(id);
    if (!recorded)
    {
        return ExpansionOutcome::Damaged;
    }
    const auto actual = Sha256Of(expanded.Bytes());
    if (!actual)
    {
        return ExpansionOutcome::NoBuffer;
    }
    if (*actual != *recorded)
    {
        return ExpansionOutcome::Damaged;
    }
    out = std::move(expanded);
    return ExpansionOutcome::Expanded;
}
