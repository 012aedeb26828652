/*
 * Builds and checks software images: a header, a body and zero padding. MakeSoftwareImage refuses
 * input that cannot fit before it fills the buffer. CheckSoftwareImage tests from the outside in,
 * and each step relies on the earlier ones; its first failure decides the status.
 * DescribeSoftwareCheck turns that result into text without looking at the image again.
 */
#include "SoftwareImage.h"

#include "ByteOrder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace payloadformat
{

namespace
{

// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, initial value and final XOR
// 0xFFFFFFFF): "123456789" gives 0xCBF43926.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes)
{
    // The inner call yields zlib's starting value, and crc32_z takes a size_t length. An empty
    // body gives 0.
    return static_cast<std::uint32_t>(
        ::crc32_z(::crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

bool AllZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Shows the top byte and bits 8 to 15 in hex, so 0x07001100 reads 7.11. Bits 16 to 23 and the low
// byte appear only in the full word in brackets.
std::string VersionText(std::uint32_t version)
{
    char text[48];
    std::snprintf(text, sizeof text, "%X.%02X (0x%08X)", version >> 24, (version >> 8) & 0xFFU,
                  version);
    return text;
}

} // namespace

bool MakeSoftwareImage(std::uint32_t version, std::span<const std::uint8_t> body,
                       std::uint32_t length, std::vector<std::uint8_t>& out, std::string& problem)
{
    out.clear();
    if (version == 0)
    {
        problem = "the software needs a version word other than 0";
        return false;
    }
    // The length is tested first because the subtraction would wrap for a payload shorter than the
    // header. An empty body is accepted.
    if (length < kSoftwareHeaderSize || body.size() > length - kSoftwareHeaderSize)
    {
        problem = "the software takes " + std::to_string(kSoftwareHeaderSize + body.size()) +
                  " bytes, more than the " + std::to_string(length) + " of its payload";
        return false;
    }
    // The zeros also cover header bytes 20 to 63, which CheckSoftwareImage requires to be zero.
    out.assign(length, 0);
    std::memcpy(out.data(), kSoftwareMagic, sizeof kSoftwareMagic);
    StoreLe32(&out[4], kSoftwareHeaderSize);
    StoreLe32(&out[8], version);
    StoreLe32(&out[12], static_cast<std::uint32_t>(body.size()));
    StoreLe32(&out[16], Crc32(body));
    std::copy(body.begin(), body.end(), out.begin() + kSoftwareHeaderSize);
    return true;
}

SoftwareImageCheck CheckSoftwareImage(std::span<const std::uint8_t> image)
{
    SoftwareImageCheck check;
    if (image.size() < kSoftwareHeaderSize)
    {
        check.status = SoftwareImageStatus::TooShort;
        return check;
    }
    // Read before the magic is tested, so the result carries these fields even when a later check
    // fails; after BadMagic they may mean nothing.
    check.version = LoadLe32(&image[8]);
    check.bodyLength = LoadLe32(&image[12]);
    check.storedCrc = LoadLe32(&image[16]);
    if (std::memcmp(image.data(), kSoftwareMagic, sizeof kSoftwareMagic) != 0)
    {
        check.status = SoftwareImageStatus::BadMagic;
        return check;
    }
    if (LoadLe32(&image[4]) != kSoftwareHeaderSize || check.version == 0 ||
        !AllZero(image.subspan(20, kSoftwareHeaderSize - 20)))
    {
        check.status = SoftwareImageStatus::BadHeader;
        return check;
    }
    // Comparing with the room left avoids a sum that could overflow: a 100-byte image allows a
    // body of up to 36. The subspan below depends on this.
    if (check.bodyLength > image.size() - kSoftwareHeaderSize)
    {
        check.status = SoftwareImageStatus::BodyTooLong;
        return check;
    }
    const auto body = image.subspan(kSoftwareHeaderSize, check.bodyLength);
    check.actualCrc = Crc32(body);
    if (check.actualCrc != check.storedCrc)
    {
        check.status = SoftwareImageStatus::CrcMismatch;
        return check;
    }
    // The CRC does not cover the padding, so it gets its own test. An image that ends with its
    // body has none and counts as Ok.
    check.status = AllZero(image.subspan(kSoftwareHeaderSize + check.bodyLength))
                       ? SoftwareImageStatus::Ok
                       : SoftwareImageStatus::PaddingNotZero;
    return check;
}

std::string DescribeSoftwareCheck(const SoftwareImageCheck& check)
{
    switch (check.status)
    {
    case SoftwareImageStatus::Ok:
        return "version " + VersionText(check.version) + ", " + std::to_string(check.bodyLength) +
               "-byte body, CRC-32 " + Hex(check.actualCrc) + " checks";
    case SoftwareImageStatus::TooShort:
        return "DAMAGED: shorter than the " + std::to_string(kSoftwareHeaderSize) + "-byte header";
    case SoftwareImageStatus::BadMagic:
        return "DAMAGED: the header does not start with \"LAPP\"";
    case SoftwareImageStatus::BadHeader:
        return "DAMAGED: the header's size, version or zero part is wrong";
    case SoftwareImageStatus::BodyTooLong:
        return "DAMAGED: the header announces a " + std::to_string(check.bodyLength) +
               "-byte body, which passes the end of the image";
    case SoftwareImageStatus::CrcMismatch:
        return "DAMAGED: CRC-32 of the body is " + Hex(check.actualCrc) + ", the header says " +
               Hex(check.storedCrc);
    case SoftwareImageStatus::PaddingNotZero:
        return "DAMAGED: bytes after the " + std::to_string(check.bodyLength) +
               "-byte body are not zero";
    }
    // Each status returns inside the switch; this is reached only by a value outside the
    // enumeration.
    return "DAMAGED";
}

} // namespace payloadformat
