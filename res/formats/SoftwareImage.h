// The application software payload: a 64-byte header, the body it describes, zeros up to the
// payload's length. All fields little-endian.
//
//    0  4  magic "LAPP"
//    4  4  header size: 64
//    8  4  version word of the software (0x07001100 shows as 7.11)
//   12  4  body length: the bytes from offset 64 on that the CRC covers
//   16  4  CRC-32 of the body (zlib's crc32)
//   20 44  zero
// The bytes after the body, up to the end of the payload, are zero.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace payloadformat
{

constexpr char kSoftwareMagic[4] = {'L', 'A', 'P', 'P'};
constexpr std::uint32_t kSoftwareHeaderSize = 64;

// The image of body at version, padded with zeros to exactly length bytes. False, with one line
// in problem and out left empty, when the version is 0 or the body does not fit.
bool MakeSoftwareImage(std::uint32_t version, std::span<const std::uint8_t> body,
                       std::uint32_t length, std::vector<std::uint8_t>& out, std::string& problem);

enum class SoftwareImageStatus
{
    Ok,
    TooShort,       // fewer bytes than the header
    BadMagic,       // not "LAPP"
    BadHeader,      // a header size other than 64, no version, or bytes in its zero part
    BodyTooLong,    // the body length passes the end of the image
    CrcMismatch,    // the body is not what the header's CRC says
    PaddingNotZero, // bytes after the body
};

struct SoftwareImageCheck
{
    SoftwareImageStatus status = SoftwareImageStatus::TooShort;
    std::uint32_t version = 0;
    std::uint32_t bodyLength = 0;
    std::uint32_t storedCrc = 0; // from the header
    std::uint32_t actualCrc = 0; // of the body as it is (when the body fits)
};

// Checks an image: header, body length, CRC, padding.
SoftwareImageCheck CheckSoftwareImage(std::span<const std::uint8_t> image);

// One line about the result: "version 7.11 (0x07001100), 302176-byte body, CRC-32 0x1a2b3c4d
// checks" or what is wrong.
std::string DescribeSoftwareCheck(const SoftwareImageCheck& check);

} // namespace payloadformat
