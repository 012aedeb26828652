/*
 * Looks up linked resources by scanning the program's table and reads size, bytes and digest from
 * the entry found. Handles point into that table.
 */
#include "Resources.h"

// The empty table of a program that links no resources; a generated table replaces it.
[[gnu::weak]] extern const LinkedResourceTable g_LinkedResources = {nullptr, 0};

ResourceHandle FindResource(std::uint16_t id)
{
    // With duplicate ids the first entry wins; a count of 0 keeps null entries from being read.
    for (std::size_t i = 0; i < g_LinkedResources.count; ++i)
    {
        if (g_LinkedResources.entries[i].id == id)
        {
            return &g_LinkedResources.entries[i];
        }
    }
    return nullptr;
}

std::size_t SizeofResource(ResourceHandle resource)
{
    return resource != nullptr ? static_cast<std::size_t>(resource->end - resource->begin) : 0;
}

const std::uint8_t* LoadResource(ResourceHandle resource)
{
    return resource != nullptr ? resource->begin : nullptr;
}

const std::uint8_t* ResourceSha256(ResourceHandle resource)
{
    return resource != nullptr ? resource->sha256 : nullptr;
}
