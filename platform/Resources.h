// The payload containers linked into the program, found by their numeric ids. The bytes are
// read in place: never copied, never released. lumo_embed_resources (cmake/EmbedResources.cmake)
// links the containers and their table into a program; a program without one has no resources.
#pragma once

#include <cstddef>
#include <cstdint>

struct LinkedResource
{
    std::uint16_t id;
    const std::uint8_t* begin;
    const std::uint8_t* end;
    // The 32-byte SHA-256 digest the build recorded for the resource's expanded bytes; null when
    // none was recorded.
    const std::uint8_t* sha256;
};

using ResourceHandle = const LinkedResource*;

// The resource with that id, or null when the program has none.
ResourceHandle FindResource(std::uint16_t id);

// The resource's size in bytes; 0 for null.
std::size_t SizeofResource(ResourceHandle resource);

// The resource's first byte; null for null.
const std::uint8_t* LoadResource(ResourceHandle resource);

// The resource's recorded SHA-256 digest (32 bytes); null for null or when none was recorded.
const std::uint8_t* ResourceSha256(ResourceHandle resource);

// The program's table, defined by the source that lumo_embed_resources generates.
struct LinkedResourceTable
{
    const LinkedResource* entries;
    std::size_t count;
};
extern const LinkedResourceTable g_LinkedResources;
