// Where the payload containers come from: by default the ones linked into the program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

class IPayloadSource
{
public:
    virtual ~IPayloadSource() = default;

    // The container bytes of resource id, read in place; nothing when the program has none.
    virtual std::optional<std::span<const uint8_t>> Find(uint16_t id) const = 0;
};

// The containers linked into the program (FindResource, SizeofResource, LoadResource).
class CLinkedPayloads final : public IPayloadSource
{
public:
    std::optional<std::span<const uint8_t>> Find(uint16_t id) const override;
};
