// The file beside a container that records the SHA-256 digest of its expanded bytes. It is in
// the format sha256sum reads and writes, one line "<64 hex digits>  <name>\n", where name is the
// file the container was packed from; so `sha256sum -c` checks that file with it too.
#pragma once

#include "PayloadDigest.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace digestfile
{

// Where the digest of a container's expanded bytes is kept: the container's path + ".sha256".
std::filesystem::path PathFor(const std::filesystem::path& container);

// The file's line for the digest of the file named name (a line feed or a backslash in the name
// is escaped as sha256sum escapes it).
std::string Line(const Sha256Digest& digest, const std::string& name);

// The digest in text, which must be one such line. Nothing when it is not.
std::optional<Sha256Digest> Parse(std::string_view text);

} // namespace digestfile
