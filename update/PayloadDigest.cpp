#include "PayloadDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace
{

// The library's clean-up at exit would free what a digest in flight on another thread still
// uses (a program that ends while an attempt runs: the dialog when its display goes). Its memory
// goes with the process instead. Asked for before anything else starts the library.
[[maybe_unused]] const bool kCleanUpAtExitLeftOut =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace

std::optional<Sha256Digest> Sha256Of(std::span<const uint8_t> bytes)
{
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != digest.size())
    {
        return std::nullopt;
    }
    return digest;
}

std::string Sha256Text(const Sha256Digest& digest)
{
    // Lowercase, as sha256sum writes it (the library's own text is uppercase).
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (const uint8_t byte : digest)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<Sha256Digest> ParseSha256Text(std::string_view text)
{
    Sha256Digest digest{};
    std::size_t length = 0;
    const std::string digits(text); // the library reads a string that ends in a zero byte
    if (text.size() != 2 * digest.size() ||
        OPENSSL_hexstr2buf_ex(digest.data(), digest.size(), &length, digits.c_str(), '\0') != 1 ||
        length != digest.size())
    {
        return std::nullopt;
    }
    return digest;
}
