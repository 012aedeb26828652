/*
 * Builds repeatable inputs for codec tests and compresses them in one call. The random and text
 * inputs draw straight from std::mt19937, whose sequence the standard fixes for a given seed, and
 * avoid the library distributions, whose results may differ between implementations. The picture
 * is pure integer arithmetic, so it is repeatable too.
 */
#include "CodecTestData.h"

#include "ArithmeticCompression.h"

#include <random>

namespace codectest
{

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<uint8_t> RandomBytes(std::size_t size, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out)
    {
        b = static_cast<uint8_t>(gen());
    }
    return out;
}

std::vector<uint8_t> EnglishText(std::size_t size)
{
    static const char* const kWords[] = {
        "the",    "machine", "display", "unit",   "update", "software", "service", "screen",
        "font",   "cable",   "connect", "before", "after",  "power",    "memory",  "version",
        "writes", "reads",   "a",       "of",     "to",     "and",      "is",      "with"};
    std::mt19937 gen(7);
    std::string text;
    // The loop may overshoot, and the cut below can fall inside a word. With the fixed seed, a
    // shorter text is a prefix of a longer one.
    while (text.size() < size)
    {
        text += kWords[gen() % std::size(kWords)];
        text += (gen() % 11 == 0) ? ".\n" : " ";
    }
    text.resize(size);
    return Bytes(text);
}

std::vector<uint8_t> Picture565()
{
    constexpr int kWidth = 800;
    constexpr int kHeight = 480;
    std::vector<uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 2);
    std::size_t i = 0;
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            // Integer division keeps each channel in its field: at x = 799 red is 30, at y = 479
            // green is 62.
            unsigned r = static_cast<unsigned>(x * 31 / kWidth);
            unsigned g = static_cast<unsigned>(y * 63 / kHeight);
            unsigned b = 12;
            if (y > 100 && y < 380 && x > 150 && x < 650) // a flat panel
            {
                r = 2;
                g = 8;
                b = 20;
            }
            if ((x - 400) * (x - 400) + (y - 240) * (y - 240) < 60 * 60) // and a disc on it
            {
                r = 31;
                g = 50;
                b = 0;
            }
            // Stored low byte first: a disc pixel is 0xFE40 and becomes 40 FE.
            const auto pixel = static_cast<uint16_t>(r << 11 | g << 5 | b);
            out[i++] = static_cast<uint8_t>(pixel);
            out[i++] = static_cast<uint8_t>(pixel >> 8);
        }
    }
    return out;
}

std::vector<uint8_t> CompressAll(const std::vector<uint8_t>& input)
{
    CArithmeticCompression codec;
    std::vector<uint8_t> coded(input.size() * 2 + 64);
    const uint32_t n = codec.Compress(input.data(), static_cast<uint32_t>(input.size()),
                                      coded.data(), static_cast<uint32_t>(coded.size()));
    // A result of 0 from the codec leaves an empty vector.
    coded.resize(n);
    return coded;
}

} // namespace codectest
