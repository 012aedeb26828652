// The payload container: a 4-byte little-endian expanded length, then the coded stream of
// CArithmeticCompression up to the end of the container. Every reader and writer of containers
// goes through these functions.
#pragma once

#include "ArithmeticCompression.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace payload
{

constexpr std::size_t kHeaderSize = 4;

// The most bytes an honest stream can expand to per coded byte. The cheapest token the
// compressor writes is a 60-byte match at distance 1: about 9.2 bits, or some 52 expanded bytes
// per coded byte. A header that claims more than this (plus a small allowance for the stream's
// closing bits) was not written by the compressor.
constexpr std::uint64_t kMaxExpansionPerCodedByte = 64;
constexpr std::uint64_t kExpansionAllowance = 64;

enum class Status
{
    Ok,
    TooShort,          // fewer than the 4 header bytes
    TooLarge,          // the coded stream does not fit a 32-bit size
    ImplausibleLength, // the header claims more than the coded stream can hold
    Damaged,           // the stream did not expand to exactly the claimed length
};

// One line that says what went wrong, for people.
const char* Describe(Status status);

struct View
{
    std::uint32_t expandedLength = 0;
    const std::uint8_t* stream = nullptr;
    std::uint32_t streamSize = 0;
};

// Splits a container into its header and stream; checks sizes and the length bound.
Status Parse(std::span<const std::uint8_t> container, View& view);

// True when expandedLength can be the honest output of a streamSize-byte stream.
bool IsPlausibleLength(std::uint32_t expandedLength, std::uint64_t streamSize);

// Makes a container of input. Inputs of 4 GiB or more cannot be described by the header and
// give an empty vector.
std::vector<std::uint8_t> Pack(CArithmeticCompression& codec, std::span<const std::uint8_t> input);

// Expands a container into out (exactly expandedLength bytes on success; out is left empty on
// any failure).
Status Unpack(CArithmeticCompression& codec, std::span<const std::uint8_t> container,
              std::vector<std::uint8_t>& out);

std::uint32_t ReadLength(const std::uint8_t* header);
void WriteLength(std::uint8_t* header, std::uint32_t length);

} // namespace payload
