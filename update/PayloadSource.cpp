#include "PayloadSource.h"

#include "Resources.h"

std::optional<std::span<const uint8_t>> CLinkedPayloads::Find(uint16_t id) const
{
    const ResourceHandle handle = FindResource(id);
    const uint8_t* bytes = LoadResource(handle);
    if (handle == nullptr || bytes == nullptr)
    {
        return std::nullopt;
    }
    return std::span<const uint8_t>(bytes, SizeofResource(handle));
}
