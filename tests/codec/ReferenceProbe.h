// White-box access to the literal codec for tests: its model tables, its bit writer, and the
// tokens a coded stream holds.
#pragma once

#include "ReferenceArithmeticCompression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

// One token of a coded stream: a literal (length 1, value the byte) or a match (length 3-60,
// value its distance 1-4096).
struct Token
{
    uint32_t length;
    uint32_t value;

    bool operator==(const Token&) const = default;
};

inline Token Lit(char c)
{
    return {1, static_cast<uint8_t>(c)};
}

inline Token Match(uint32_t length, uint32_t distance)
{
    return {length, distance};
}

inline void PrintTo(const Token& t, std::ostream* os)
{
    if (t.length == 1)
    {
        *os << "Lit(" << t.value << ")";
    }
    else
    {
        *os << "Match(" << t.length << ", " << t.value << ")";
    }
}

namespace reference
{

class CReferenceArithmeticCompressionProbe
{
public:
    CReferenceArithmeticCompressionProbe()
        : m_Codec(std::make_unique<CReferenceArithmeticCompression>())
    {
        m_Codec->InitModels();
    }

    const auto& RankCum() const { return m_Codec->m_RankCum; }
    const auto& RankFreq() const { return m_Codec->m_RankFreq; }
    const auto& CodeToRank() const { return m_Codec->m_CodeToRank; }
    const auto& RankToCode() const { return m_Codec->m_RankToCode; }
    const auto& OffsetCum() const { return m_Codec->m_OffsetCum; }
    uint32_t RankOf(uint32_t code) const { return static_cast<uint32_t>(CodeToRank()[code]); }
    void Update(uint32_t rank) { m_Codec->UpdateTokenModel(rank); }
    uint32_t FindRank(uint32_t x) const { return m_Codec->FindRank(x); }
    uint32_t FindOffset(uint32_t x) const { return m_Codec->FindOffset(x); }

    // Sets up the bit writer over dest, as Compress does.
    void StartWriting(uint8_t* dest, uint32_t capacity)
    {
        m_Codec->ResetState(nullptr, dest);
        m_Codec->m_DestSize = capacity;
    }
    void WriteBit(uint32_t bit) { m_Codec->WriteBit(bit); }
    void PadLastByte() { m_Codec->PadLastByte(); }
    uint32_t CodeCount() const { return m_Codec->m_CodeCount; }

    // The stream that codes tokens as Compress codes its choices, whatever they are: also
    // matches that no compressor of ours chooses, such as those that reach before the first
    // byte into the window's start content.
    std::vector<uint8_t> Code(const std::vector<Token>& tokens)
    {
        auto& m = *m_Codec;
        std::vector<uint8_t> stream(tokens.size() * 8 + 16);
        m.ResetState(nullptr, stream.data());
        m.m_DestSize = static_cast<uint32_t>(stream.size());
        m.InitModels();
        for (const Token& t : tokens)
        {
            if (t.length == 1)
            {
                m.EncodeToken(t.value);
                continue;
            }
            m.EncodeToken(t.length + 253);
            m.EncodeOffset(t.value - 1);
        }
        m.FinishEncoding();
        stream.resize(m.m_CodeCount);
        return stream;
    }

    // The tokens of a coded stream, read with the literal decoder: what a compressor chose.
    std::vector<Token> Tokens(const std::vector<uint8_t>& stream, uint32_t length)
    {
        auto& m = *m_Codec;
        m.ResetState(stream.data(), nullptr);
        m.m_SourceSize = static_cast<uint32_t>(stream.size());
        m.PrimeDecoder();
        m.InitModels();
        std::vector<Token> tokens;
        for (uint32_t count = 0; count < length;)
        {
            const uint32_t code = m.DecodeToken();
            if (code < 256)
            {
                tokens.push_back({1, code});
                ++count;
                continue;
            }
            tokens.push_back({code - 253, m.DecodeOffset() + 1});
            count += code - 253;
        }
        return tokens;
    }

    // Checks the model's invariants: frequencies fall with rank and never drop below 1, the
    // cumulative table matches them, and the two maps are inverse.
    ::testing::AssertionResult Consistent() const
    {
        const auto& m = *m_Codec;
        uint32_t sum = 0;
        for (uint32_t r = 314; r >= 1; --r)
        {
            if (m.m_RankCum[r] != sum)
                return ::testing::AssertionFailure() << "cum mismatch at rank " << r;
            sum += m.m_RankFreq[r];
            if (m.m_RankFreq[r] < 1 || (r > 1 && m.m_RankFreq[r] > m.m_RankFreq[r - 1]))
                return ::testing::AssertionFailure() << "frequency order broken at rank " << r;
            if (m.m_CodeToRank[m.m_RankToCode[r]] != static_cast<int32_t>(r))
                return ::testing::AssertionFailure() << "maps disagree at rank " << r;
        }
        if (m.m_RankCum[0] != sum || m.m_RankFreq[0] != 0)
            return ::testing::AssertionFailure() << "total or sentinel wrong";
        if (sum > 0x7FFF)
            return ::testing::AssertionFailure() << "total above 32767: " << sum;
        return ::testing::AssertionSuccess();
    }

private:
    std::unique_ptr<CReferenceArithmeticCompression> m_Codec;
};

} // namespace reference
