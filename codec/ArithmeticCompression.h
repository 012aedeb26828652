// The payload codec: LZ77 over a 4096-byte ring window whose tokens are coded by an adaptive
// arithmetic coder with a 17-bit interval.
//
// This is the fast rendering of the format. The literal one, step by step as the format is
// defined, is reference::CReferenceArithmeticCompression (codec/reference/); for every input and
// every size both write the same bytes and return the same values, refusals and damaged streams
// included. Tests, fuzz targets and benchmarks hold them side by side.
//
// Promises, for any bytes and any sizes the caller passes:
//  - No call allocates; all working state (about 97 KB) is inside the object.
//  - Every call starts from a full reset; nothing carries over between calls.
//  - Decompress never reads at or past source + sourceSize and stores at most length + 59 bytes
//    at dest, whatever the coded bytes are; it always ends. A stream written by Compress expands
//    to exactly its input, and the return value is then exactly length.
//  - Compress never stores at or past dest + destSize. When the coded stream does not fit it
//    stops and returns 0.
//  - A refused call (null pointer, zero size, or for Compress a destination below 4 bytes)
//    returns 0 and stores nothing.
//
// The coded stream carries no framing: no length, marker or checksum. Callers keep the expanded
// length beside it (see PayloadContainer.h).
#pragma once

#include "IntervalDecoder.h"
#include "IntervalEncoder.h"
#include "MatchFinder.h"
#include "TokenModel.h"

#include <cstdint>

class CArithmeticCompression
{
public:
    CArithmeticCompression();
    virtual ~CArithmeticCompression();

    CArithmeticCompression(const CArithmeticCompression&) = delete;
    CArithmeticCompression& operator=(const CArithmeticCompression&) = delete;

    // Expands the coded stream at source (sourceSize bytes) into dest, which must have room for
    // length + 59 bytes. Returns the number of bytes stored: length for a well-formed stream, up
    // to length + 59 for a damaged one, 0 when refused.
    uint32_t Decompress(const uint8_t* source, uint32_t sourceSize, uint8_t* dest, uint32_t length);

    // Codes sourceSize bytes at source into dest (capacity destSize). Returns the length of the
    // coded stream, or 0 when refused or when the stream would not fit in destSize.
    uint32_t Compress(const uint8_t* source, uint32_t sourceSize, uint8_t* dest, uint32_t destSize);

    static constexpr uint32_t kWindowSize = 4096;
    static constexpr uint32_t kLongestMatch = 60;
    static constexpr uint32_t kShortestMatch = 3;
    // A damaged stream can run a final match this far past the requested length.
    static constexpr uint32_t kMaxOverrun = kLongestMatch - 1;

private:
    // Where the fields of the literal codec (codec/reference/) went:
    //  - m_Source, m_SourceSize, m_SourcePos, m_InByte, m_InMask, and m_Low, m_High, m_Value:
    //    m_Decoder (IntervalDecoder.h). The byte and mask become a 64-bit buffer of bits read
    //    ahead with their count; past the end of the source it holds 0 bits.
    //  - m_Dest, m_DestSize, m_CodeCount, m_OutByte, m_OutMask, and m_Low, m_High, m_Pending:
    //    m_Encoder (IntervalEncoder.h). The byte and mask become a 64-bit buffer of bits not yet
    //    stored with their count; m_Dest set to null on overflow becomes a flag.
    //  - m_CodeToRank, m_RankToCode: m_Tokens (TokenModel.h), as 16-bit entries.
    //    m_RankFreq: m_Tokens, padded to 320 ranks. m_RankCum: m_Tokens keeps the total and
    //    prefix sums in two levels (before each block of 16 ranks, and within the block), from
    //    which cum(r) = total - prefix(r); it also gains the first rank of each frequency's run.
    //  - m_OffsetCum: offset_model::kTable (OffsetModel.h), one table for all objects, built at
    //    compile time, with a bucket index for the search.
    //  - m_Ring, m_MatchLength, m_MatchOffset (which holds the distance), m_Left, m_Right,
    //    m_Parent: m_Finder (MatchFinder.h), the links as 16-bit positions. Expanding needs no
    //    window: matches copy from dest, and from the window's start content in the first
    //    4096 bytes.
    //  - m_TextCount, m_OutCount: locals of Decompress (the count) and Compress (the lookahead).
    static constexpr uint32_t kFirstWritePos = kWindowSize - kLongestMatch; // 4036

    uint32_t DecodeToken();
    uint32_t DecodeOffset();
    void EncodeToken(uint32_t code);
    void EncodeOffset(uint32_t code);

    CIntervalDecoder m_Decoder;
    CIntervalEncoder m_Encoder;
    CTokenModel m_Tokens;
    CMatchFinder m_Finder;
};
