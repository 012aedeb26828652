// A payload from its container to its proven expanded bytes: found, expanded into a buffer of
// its length + 256 bytes, and checked against the SHA-256 digest recorded with it. Only bytes
// that passed the check are ever handed out.
#pragma once

#include "ArithmeticCompression.h"
#include "PayloadSource.h"

#include <cstdint>
#include <memory>
#include <span>

// The largest expanded payload a buffer is taken for. The largest real payload is 768256 bytes;
// a header that claims more than this is not honest and takes the memory path.
constexpr uint64_t kMaxPayloadBytes = 256ULL << 20;
// Room behind the expanded bytes, where a damaged stream's overrun lands.
constexpr uint32_t kPayloadSlack = 256;

enum class ExpansionOutcome
{
    Expanded, // the bytes are the ones recorded
    Missing,  // no container, or one shorter than its header
    NoBuffer, // no memory for the expanded bytes (or for proving them)
    Damaged,  // the bytes differ from the recorded digest, or no digest was recorded
};

struct ExpandedPayload
{
    // The expanded bytes, followed by zeros up to the buffer's end (length + kPayloadSlack), so
    // that a reader of a fixed few bytes (the splash's 8-byte pre-write) never reads past it.
    std::unique_ptr<uint8_t[]> buffer;
    // How many bytes the codec stored: the payload's bytes.
    uint32_t count = 0;

    std::span<const uint8_t> Bytes() const { return {buffer.get(), count}; }
};

// Expands payload id of payloads with codec into out, which is left empty unless the outcome is
// Expanded.
ExpansionOutcome ExpandPayload(const IPayloadSource& payloads, uint16_t id,
                               CArithmeticCompression& codec, ExpandedPayload& out);
