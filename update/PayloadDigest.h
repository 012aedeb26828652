// The SHA-256 digest that proves a payload's expanded bytes are the ones the program was built
// with. Computed by OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

using Sha256Digest = std::array<uint8_t, 32>;

// The SHA-256 digest of bytes; nothing when the library could not compute it (it could not get
// memory for its state).
std::optional<Sha256Digest> Sha256Of(std::span<const uint8_t> bytes);
