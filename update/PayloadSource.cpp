/*
 * Answers payload lookups from the resources linked into the program, turning a missing container
 * or digest into an empty optional. Container bytes are viewed in place, while the digest is
 * copied out.
 */
#include "PayloadSource.h"

#include "Resources.h"

#include <algorithm>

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

std::optional<Sha256Digest> CLinkedPayloads::ExpandedDigest(uint16_t id) const
{
    const uint8_t* recorded = ResourceSha256(FindResource(id));
    if (recorded == nullptr)
    {
        return std::nullopt;
    }
    Sha256Digest digest{};
    // Copies exactly digest.size() bytes, so a recorded digest must be at least that long.
    std::copy_n(recorded, digest.size(), digest.begin());
    return digest;
}
