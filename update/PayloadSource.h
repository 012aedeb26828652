// Where the payload containers come from: by default the ones linked into the program.
#pragma once

#include "PayloadDigest.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class IPayloadSource
{
public:
    virtual ~IPayloadSource() = default;

    // The container bytes of resource id, read in place; nothing when the program has none.
    virtual std::optional<std::span<const uint8_t>> Find(uint16_t id) const = 0;

    // The SHA-256 digest of the expanded bytes that resource id must give, recorded when its
    // container was made; nothing when none was recorded (such a payload cannot be proven and
    // is never sent).
    virtual std::optional<Sha256Digest> ExpandedDigest(uint16_t id) const = 0;
    // The payload of resource id already expanded, when this source keeps it so (shared by
    // several attempts); nothing when the transfer is to expand the container itself.
    virtual const std::vector<uint8_t>* Expanded(uint16_t id) const
    {
        (void)id;
        return nullptr;
    }
};

// The containers linked into the program (FindResource, SizeofResource, LoadResource), with the
// digests the build recorded beside them.
class CLinkedPayloads final : public IPayloadSource
{
public:
    std::optional<std::span<const uint8_t>> Find(uint16_t id) const override;
    std::optional<Sha256Digest> ExpandedDigest(uint16_t id) const override;
};
