/*
 * Builds sample inputs in memory: raw text bytes, random bytes, word text, a binary image and a
 * picture. The random ones draw from a std::mt19937 with a fixed or given seed, so repeated calls
 * return the same bytes. The text and binary builders append whole pieces until the size is
 * reached and then cut the surplus, while the picture is plain arithmetic on the pixel position.
 */
#include "SampleData.h"

#include <random>

namespace sampledata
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
        // Keeps the low 8 bits of one engine output per byte, so with equal seeds a shorter result
        // is a prefix of a longer one.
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
    while (text.size() < size)
    {
        text += kWords[gen() % std::size(kWords)];
        text += (gen() % 11 == 0) ? ".\n" : " ";
    }
    // The last word usually runs past size and is cut, perhaps in its middle.
    text.resize(size);
    return Bytes(text);
}

std::vector<uint8_t> FirmwareLike(std::size_t size)
{
    std::mt19937 gen(42);
    std::vector<uint8_t> out;
    out.reserve(size);
    auto word = [&out](uint32_t w)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Lowest byte first: 0xE3A00000 is stored as 00 00 A0 E3.
            out.push_back(static_cast<uint8_t>(w >> (8 * i)));
        }
    };
    static const uint32_t kOpcodes[] = {0xE92D4000, 0xE8BD8000, 0xE59F0000, 0xE3A00000,
                                        0xE1A00000, 0xEB000000, 0xE5900000, 0xE3500000};
    static const char* const kStrings[] = {"Machine ready", "Fan fault",   "Door open",
                                           "Temperature",   "Service due", "Calibrating"};
    while (out.size() < size)
    {
        // Values 3 to 7 all reach default, so five draws in eight give instructions.
        switch (gen() % 8)
        {
        case 0: // a jump table
            // Sixteen entries 0x40 apart: the last is base + 0x3C0.
            for (uint32_t i = 0, base = 0x00200000 + gen() % 0x40000; i < 16; ++i)
            {
                word(base + i * 0x40);
            }
            break;
        case 1: // strings
            for (int i = 0; i < 4; ++i)
            {
                const char* text = kStrings[gen() % std::size(kStrings)];
                // The + 1 copies the terminating zero too.
                out.insert(out.end(), text, text + std::char_traits<char>::length(text) + 1);
            }
            break;
        case 2: // alignment padding
            out.insert(out.end(), 16 + gen() % 48, 0);
            break;
        default: // a run of instructions with small immediates and register fields
            for (int i = 0; i < 24; ++i)
            {
                // The register goes to bits 12 to 15 and the immediate to the low 8 bits:
                // 0xE3A00000 with 3 and 0x41 gives 0xE3A03041.
                word(kOpcodes[gen() % std::size(kOpcodes)] | (gen() % 16) << 12 | gen() % 256);
            }
            break;
        }
    }
    out.resize(size);
    return out;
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
            // Integer division keeps the gradients inside their fields: x = 799 gives r = 30, y =
            // 479 gives g = 62.
            unsigned r = static_cast<unsigned>(x * 31 / kWidth);
            unsigned g = static_cast<unsigned>(y * 63 / kHeight);
            unsigned b = 12;
            if (y > 100 && y < 380 && x > 150 && x < 650) // a flat panel
            {
                r = 2;
                g = 8;
                b = 20;
            }
            // Tested after the panel so that the disc overrides it; the radius is 60 around (400,
            // 240).
            if ((x - 400) * (x - 400) + (y - 240) * (y - 240) < 60 * 60) // and a disc on it
            {
                r = 31;
                g = 50;
                b = 0;
            }
            // The fields are 5, 6 and 5 bits wide. The disc's 31, 50, 0 becomes 0xF800 | 0x0640 =
            // 0xFE40, stored as 40 FE.
            const auto pixel = static_cast<uint16_t>(r << 11 | g << 5 | b);
            out[i++] = static_cast<uint8_t>(pixel);
            out[i++] = static_cast<uint8_t>(pixel >> 8);
        }
    }
    return out;
}

} // namespace sampledata
