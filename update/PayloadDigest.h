// The SHA-256 digest that proves a payload's expanded bytes are the ones the program was built
// with. Computed by OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using Sha256Digest = std::array<uint8_t, 32>;

// The SHA-256 digest of bytes; nothing when the library could not compute it (it could not get
// memory for its state).
std::optional<Sha256Digest> Sha256Of(std::span<const uint8_t> bytes);

// The digest as 64 lowercase hexadecimal digits, as sha256sum prints it.
std::string Sha256Text(const Sha256Digest& digest);

// The digest written as 64 hexadecimal digits (either case); nothing for any other text.
std::optional<Sha256Digest> ParseSha256Text(std::string_view text);
