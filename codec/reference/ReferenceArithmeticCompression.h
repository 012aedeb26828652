// The literal payload codec: the stream format written down step by step, one bit and one
// table entry at a time, in the order the format defines them. The product links the fast codec
// of ArithmeticCompression.h; this one is the oracle that tests, fuzz targets and benchmarks
// hold the fast one against, byte for byte. Keep it plain: it is the readable statement of the
// rules, not something to optimise.
//
// Its promises are those of CArithmeticCompression (ArithmeticCompression.h), for any bytes and
// any sizes:
//  - No call allocates; all working state (about 74 KB) is inside the object.
//  - Every call starts from a full reset; nothing carries over between calls.
//  - Decompress never reads at or past source + sourceSize and stores at most length + 59 bytes
//    at dest, whatever the coded bytes are; it always ends. A stream written by Compress expands
//    to exactly its input, and the return value is then exactly length.
//  - Compress never stores at or past dest + destSize. When the coded stream does not fit it
//    stops and returns 0.
//  - A refused call (null pointer, zero size, or for Compress a destination below 4 bytes)
//    returns 0 and stores nothing.
#pragma once

#include <cstdint>

namespace reference
{

class CReferenceArithmeticCompression
{
public:
    CReferenceArithmeticCompression();
    virtual ~CReferenceArithmeticCompression();

    CReferenceArithmeticCompression(const CReferenceArithmeticCompression&) = delete;
    CReferenceArithmeticCompression& operator=(const CReferenceArithmeticCompression&) = delete;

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
    friend class CReferenceArithmeticCompressionProbe; // white-box access for the model tests

    static constexpr uint32_t kFirstWritePos = kWindowSize - kLongestMatch; // 4036
    static constexpr uint32_t kNoNode = kWindowSize;                        // 4096
    static constexpr uint32_t kTokenCodes = 314; // 256 literals + 58 match lengths
    static constexpr uint32_t kOffsetCodes = kWindowSize;
    static constexpr uint32_t kMaxTokenTotal = 0x7FFF;

    static constexpr uint32_t kQuarter = 0x8000;
    static constexpr uint32_t kHalf = 0x10000;
    static constexpr uint32_t kThreeQuarters = 0x18000;
    static constexpr uint32_t kFull = 0x20000;

    // Register and bit state reset shared by both directions.
    void ResetState(const uint8_t* source, uint8_t* dest);

    // Adaptive arithmetic coder (ArithmeticCoder.cpp).
    void InitModels();
    void UpdateTokenModel(uint32_t rank);
    uint32_t FindRank(uint32_t x) const;
    uint32_t FindOffset(uint32_t x) const;
    void PrimeDecoder();
    uint32_t DecodeToken();
    uint32_t DecodeOffset();
    uint32_t ReadBit();
    void EncodeToken(uint32_t code);
    void EncodeOffset(uint32_t code);
    void FinishEncoding();
    void EmitBit(uint32_t bit);
    void WriteBit(uint32_t bit);
    void PadLastByte();
    void EncodeInterval(uint32_t cumHigh, uint32_t cumLow, uint32_t total);
    void DecodeInterval(uint32_t cumHigh, uint32_t cumLow, uint32_t total);
    uint32_t DecodeTarget(uint32_t total) const;

    // Match finder (MatchFinder.cpp).
    void ClearTrees();
    void InsertString(int32_t r);
    void RemoveString(int32_t p);

    const uint8_t* m_Source;
    uint8_t* m_Dest;
    uint32_t m_TextCount;
    uint32_t m_CodeCount;
    uint32_t m_SourcePos;
    uint32_t m_OutCount;
    uint32_t m_SourceSize;
    uint32_t m_DestSize;
    uint8_t m_Ring[kWindowSize + kLongestMatch - 1];
    int32_t m_MatchOffset;
    int32_t m_MatchLength;
    int32_t m_Left[kWindowSize + 1];
    int32_t m_Right[kWindowSize + 257];
    int32_t m_Parent[kWindowSize + 1];
    uint32_t m_Low;
    uint32_t m_High;
    uint32_t m_Value;
    int32_t m_Pending;
    int32_t m_CodeToRank[kTokenCodes];
    int32_t m_RankToCode[kTokenCodes + 1];
    uint32_t m_RankFreq[kTokenCodes + 1];
    uint32_t m_RankCum[kTokenCodes + 1];
    uint32_t m_OffsetCum[kOffsetCodes + 1];
    uint32_t m_InByte;
    uint32_t m_InMask;
    uint32_t m_OutByte;
    uint32_t m_OutMask;
};

} // namespace reference
