#include "PayloadDigest.h"

#include <openssl/evp.h>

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

namespace
{

constexpr char kDigits[] = "0123456789abcdef";

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string Sha256Text(const Sha256Digest& digest)
{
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
    if (text.size() != 2 * digest.size())
    {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        const int high = DigitValue(text[2 * i]);
        const int low = DigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
        {
            return std::nullopt;
        }
        digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return digest;
}
