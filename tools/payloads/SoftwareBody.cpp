/*
 * Turns a software description into one self-contained block of bytes: a directory followed by
 * code, string and sine sections. MakeSoftwareBody builds the three sections separately and then
 * appends them, filling each directory entry from the body's size at that moment. The code section
 * is pseudo-random but fixed by the seed, since CGenerator is the sole source of variation and
 * MakeCode draws from it in a fixed order. Adding, removing or reordering a draw therefore changes
 * the generated code from that point on.
 */
#include "SoftwareBody.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{

// xorshift32: small, fast and the same everywhere.
class CGenerator
{
public:
    // A state of 0 would stay 0 through every shift and xor, so seed 0 is swapped for a fixed
    // non-zero constant.
    explicit CGenerator(std::uint32_t seed) : m_state(seed != 0 ? seed : 0x9E3779B9U) {}
    std::uint32_t Next()
    {
        // Each line works on the result of the one before, so the order of the three shifts is
        // part of the sequence.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // The bound must not be 0. The result runs from 0 to bound - 1.
    std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

private:
    std::uint32_t m_state;
};

enum Opcode : std::uint32_t
{
    kEnter = 0x01, // save registers, frame of imm bytes
    kLeave = 0x02, // restore registers and return
    kLoad = 0x08,  // ra = [rb + imm]
    kStore = 0x09, // [rb + imm] = ra
    kMoveImm = 0x0C,
    kAdd = 0x10,
    kAddImm = 0x11,
    kSub = 0x12,
    kAnd = 0x14,
    kOrImm = 0x15,
    kShift = 0x16,
    kCompare = 0x18,
    kBranchEq = 0x20, // relative, in words
    kBranchNe = 0x21,
    kBranch = 0x22,
    kCall = 0x24, // imm: routine number
};

std::uint32_t Word(std::uint32_t op, std::uint32_t ra, std::uint32_t rb, std::uint32_t imm)
{
    // Registers and immediate are masked to their fields, but op is not, so an opcode must stay
    // below 64. For example, Word(kLoad, 3, 31, 8) gives 0x207F0008.
    return op << 26 | (ra & 0x1FU) << 21 | (rb & 0x1FU) << 16 | (imm & 0xFFFFU);
}

// Returns exactly the requested number of words: whole routines are added until fewer than 4 words
// remain, and those are filled with zeros.
std::vector<std::uint32_t> MakeCode(std::uint32_t seed, std::uint32_t words)
{
    CGenerator gen(seed);
    std::vector<std::uint32_t> code;
    code.reserve(words);
    std::uint32_t routines = 0;
    while (code.size() < words)
    {
        const std::uint32_t room = words - static_cast<std::uint32_t>(code.size());
        if (room < 4)
        {
            code.insert(code.end(), room, 0); // alignment fill
            break;
        }
        // A routine takes 8 to 63 words, cut to the room that is left. As room is at least 4 here,
        // even the shortest has its enter word, two body words and its leave word.
        const std::uint32_t length = std::min(room, 8 + gen.Below(56));
        // The frame is a multiple of 8 from 8 to 64 bytes. Loads and stores below pick a word
        // inside it: a frame of 24 allows offsets 0, 4 and so on up to 20.
        const std::uint32_t frame = 8 * (1 + gen.Below(8));
        code.push_back(Word(kEnter, 4 + gen.Below(8), 31, frame));
        for (std::uint32_t i = 1; i + 1 < length; ++i)
        {
            // Each draw is a statement of its own, so that every compiler takes them in the
            // same order and the code comes out the same.
            const std::uint32_t ra = gen.Below(12);
            const std::uint32_t rb = gen.Below(12);
            const std::uint32_t kind = gen.Below(12);
            const std::uint32_t choice = gen.Below(2);
            // Drawn for every kind, even those that do not use it, so each body word consumes the
            // same five draws.
            const std::uint32_t value = gen.Next();
            const std::uint32_t left = length - 1 - i;
            switch (kind)
            {
            case 0:
            case 1:
                code.push_back(Word(kLoad, ra, 31, 4 * (value % (frame / 4))));
                break;
            case 2:
                code.push_back(Word(kStore, ra, 31, 4 * (value % (frame / 4))));
                break;
            case 3:
                code.push_back(Word(kMoveImm, ra, 0, value % 256));
                break;
            case 4:
                code.push_back(Word(kAdd, ra, rb, rb));
                break;
            case 5:
                code.push_back(Word(kAddImm, ra, ra, 1 + value % 16));
                break;
            case 6:
                code.push_back(Word(choice == 0 ? kSub : kAnd, ra, rb, 0));
                break;
            case 7:
                code.push_back(Word(choice == 0 ? kOrImm : kShift, ra, rb, value % 32));
                break;
            case 8:
                code.push_back(Word(kCompare, ra, rb, 0));
                break;
            case 9:
            case 10:
                // Relies on the three branch opcodes being consecutive. The opcode comes from the
                // whole value and the distance from its bits 8 and up; the distance is at least 1,
                // so branches go forward.
                code.push_back(Word(kBranchEq + value % 3, 0, 0, 1 + (value >> 8) % (left + 1)));
                break;
            default:
                // Only finished routines are counted, so the number is below the current routine's
                // own. In the first routine the count is still 0, and the test avoids a remainder
                // by zero.
                code.push_back(Word(kCall, 0, 0, routines == 0 ? 0 : value % routines));
                break;
            }
        }
        code.push_back(Word(kLeave, 0, 31, frame));
        ++routines;
    }
    return code;
}

std::vector<std::uint8_t> MakeStrings(const SoftwareDescription& description)
{
    // The longest text, "version FF.FF", takes 14 bytes with its NUL, so it fits and is not cut.
    char version[32];
    std::snprintf(version, sizeof version, "version %X.%02X", description.version >> 24,
                  (description.version >> 8) & 0xFFU);
    // The + 1 copies the terminating NUL too, which separates this text from the next.
    std::vector<std::uint8_t> out(version, version + std::char_traits<char>::length(version) + 1);
    for (const std::string& text : description.strings)
    {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

// Sine values in whole numbers, so that no compiler or maths library can change a bit of them:
// sin x is taken as 4 x (180 - x) / (40500 - x (180 - x)) for x in degrees from 0 to 180, which
// is within 0.2 % of it, and negated for the second half of the wave.
std::vector<std::uint8_t> MakeSineTable()
{
    std::vector<std::uint8_t> out(256 * 2);
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        const std::int64_t t = i % 128;               // x = t * 180 / 128
        // The product needs 64 bits once it is scaled by 4 x 32767 below.
        const std::int64_t p = 32400 * t * (128 - t); // x (180 - x), times 16384
        const std::int64_t den = 40500LL * 16384 - p;
        // Adding half the divisor rounds to nearest; this works because the sign is applied only
        // afterwards. At i = 64, p is 132710400 and den is 530841600, a ratio of one quarter,
        // which gives the peak of 32767.
        const std::int64_t magnitude = (4 * 32767 * p + den / 2) / den;
        const auto value = static_cast<std::int16_t>(i < 128 ? magnitude : -magnitude);
        StoreLe16(&out[i * 2], static_cast<std::uint16_t>(value));
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> MakeSoftwareBody(const SoftwareDescription& description)
{
    struct Section
    {
        char tag[4];
        std::vector<std::uint8_t> bytes;
    };
    // The order here is the order in the directory and in the body.
    Section sections[3] = {{{'C', 'O', 'D', 'E'}, {}},
                           {{'S', 'T', 'R', 'S'}, MakeStrings(description)},
                           {{'D', 'A', 'T', 'A'}, MakeSineTable()}};
    for (const std::uint32_t word : MakeCode(description.seed, description.codeBytes / 4))
    {
        std::uint8_t bytes[4];
        StoreLe32(bytes, word);
        sections[0].bytes.insert(sections[0].bytes.end(), bytes, bytes + 4);
    }

    constexpr std::uint32_t kDirectory = 4 + 3 * 12;
    std::vector<std::uint8_t> body(kDirectory, 0);
    StoreLe32(&body[0], 3);
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Appending the section may move the body's storage, so the pointer is taken afresh on
        // each pass and the entry is completed before the insert.
        std::uint8_t* entry = &body[4 + i * 12];
        std::copy(sections[i].tag, sections[i].tag + 4, entry);
        // The size before the append is the section's offset: 40 for the first, and 300040 for the
        // second when the code is 300000 bytes.
        StoreLe32(entry + 4, static_cast<std::uint32_t>(body.size()));
        StoreLe32(entry + 8, static_cast<std::uint32_t>(sections[i].bytes.size()));
        body.insert(body.end(), sections[i].bytes.begin(), sections[i].bytes.end());
    }
    return body;
}
