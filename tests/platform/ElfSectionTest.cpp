// Finding a named section in ELF files of every kind, and refusing damaged ones.
#include "ElfSection.h"
#include "ElfImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using elftest::CElfImage;
using elftest::HeaderField;
using elftest::ImagePlan;
using elftest::SectionField;

// Built from the iterator pair, so each character becomes one byte and no terminating zero is
// added: "code" gives 4 bytes.
std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Three sections; the wanted one (index 3) in the middle, its name not the last of the table.
ImagePlan ThreeSections()
{
    // In the finished image .text gets index 2, lumo_version 3 and .data 4, because the null
    // section and the name table take 0 and 1. The tests below rely on these numbers when they
    // look into CElfImage::offsets.
    ImagePlan plan;
    plan.sections = {{".text", Bytes("code")},
                     {"lumo_version", Bytes("the wanted bytes")},
                     {".data", Bytes("data")}};
    return plan;
}

// Runs the reader over bytes in memory. The source lives only for this call, so a test may change
// or drop its bytes afterwards; place carries the answer out and has meaning only with
// ElfStatus::Found.
ElfStatus Find(const std::vector<std::uint8_t>& bytes, const std::string& name,
               ElfSectionPlace& place)
{
    CMemoryByteSource source(bytes);
    return FindElfSection(source, name, place);
}

// Goes through all eight combinations of class, byte order and numbering with the same three
// sections, so a field read with the wrong width or order shows up as a wrong status or place.
TEST(ElfSection, FindsTheSectionInEveryClassByteOrderAndNumbering)
{
    for (const bool is64 : {false, true})
    {
        for (const bool bigEndian : {false, true})
        {
            for (const bool extended : {false, true})
            {
                ImagePlan plan = ThreeSections();
                plan.is64 = is64;
                plan.bigEndian = bigEndian;
                plan.extendedNumbering = extended;
                const CElfImage image(plan);
                // An ASSERT ends the whole test at its first failure, so the trace is what tells
                // which of the eight combinations was being tried.
                SCOPED_TRACE(testing::Message() << "64-bit " << is64 << ", big-endian " << bigEndian
                                                << ", extended " << extended);

                ElfSectionPlace place;
                ASSERT_EQ(Find(image.bytes, "lumo_version", place), ElfStatus::Found);
                EXPECT_EQ(place.offset, image.offsets[3]);
                // Must hold before the text is compared, since the next check reads 16 bytes from
                // the place found.
                ASSERT_EQ(place.size, 16U);
                EXPECT_EQ(std::string(image.bytes.begin() + static_cast<long>(place.offset),
                                      image.bytes.begin() + static_cast<long>(place.offset + 16)),
                          "the wanted bytes");

                // The same place is used again on purpose: a second search has to replace both
                // values. This section is also the last in the table, so the search has to reach
                // the final entry.
                ASSERT_EQ(Find(image.bytes, ".data", place), ElfStatus::Found);
                EXPECT_EQ(place.offset, image.offsets[4]);
                EXPECT_EQ(place.size, 4U);
            }
        }
    }
}

// The type decides what is passed over, not the size: a kNobits section is skipped even when its
// name fits, while an ordinary section of zero bytes is still found, with size 0.
TEST(ElfSection, NamesMatchWholeAndSectionsWithoutBytesArePassedOver)
{
    struct Case
    {
        const char* why;
        std::vector<elftest::SectionPlan> sections;
        ElfStatus status;
        // Counted as in the file, so the first section given is 2. It stays 0 and unread where
        // nothing is to be found.
        std::size_t index; // of the section found
    };
    const Case cases[] = {
        {"a prefix of the name", {{"lumo_versio", Bytes("x")}}, ElfStatus::NoSection, 0},
        {"the name and more", {{"lumo_version2", Bytes("x")}}, ElfStatus::NoSection, 0},
        {"another case", {{"LUMO_VERSION", Bytes("x")}}, ElfStatus::NoSection, 0},
        {"no bytes in the file",
         {{"lumo_version", Bytes("x"), elftest::kNobits}},
         ElfStatus::NoSection,
         0},
        {"the first with bytes",
         {{"lumo_version", Bytes("nobits"), elftest::kNobits},
          {"lumo_version", Bytes("first")},
          {"lumo_version", Bytes("second")}},
         ElfStatus::Found,
         3},
        {"an empty section", {{"lumo_version", {}}}, ElfStatus::Found, 2},
    };
    for (const Case& c : cases)
    {
        ImagePlan plan;
        plan.sections = c.sections;
        const CElfImage image(plan);
        ElfSectionPlace place;
        EXPECT_EQ(Find(image.bytes, "lumo_version", place), c.status) << c.why;
        if (c.status == ElfStatus::Found)
        {
            EXPECT_EQ(place.offset, image.offsets[c.index]) << c.why;
            // Takes off the null section and the name table to get back to the plan. For "the
            // first with bytes", index 3 means sections[1], whose text "first" has 5 bytes; both
            // other candidates have 6, so the size also tells them apart.
            EXPECT_EQ(place.size, c.sections[c.index - 2].bytes.size()) << c.why;
        }
    }
}

TEST(ElfSection, RefusesFilesThatAreNotElfOrAreDamaged)
{
    // Eight below 2 to the 64th, so a bounds check that simply adds wraps round to a small number:
    // huge + 64 gives 56, which would seem to lie inside the file.
    const std::uint64_t huge = 0xFFFFFFFFFFFFFFF8ULL;
    struct Case
    {
        const char* why;
        bool is64;
        // Gets the finished image and may change its bytes directly or through Set, which keeps to
        // the file's own class and byte order.
        std::function<void(CElfImage&)> damage;
        ElfStatus status;
    };
    const Case cases[] = {
        {"empty file", true, [](CElfImage& e) { e.bytes.clear(); }, ElfStatus::NotElf},
        {"text", true, [](CElfImage& e) { e.bytes = Bytes("#!/bin/sh\necho hello\n"); },
         ElfStatus::NotElf},
        {"wrong magic", true, [](CElfImage& e) { e.bytes[1] = 'e'; }, ElfStatus::NotElf},
        {"unknown class", true, [](CElfImage& e) { e.bytes[4] = 3; }, ElfStatus::NotElf},
        {"unknown byte order", true, [](CElfImage& e) { e.bytes[5] = 0; }, ElfStatus::NotElf},
        {"unknown version", true, [](CElfImage& e) { e.bytes[6] = 2; }, ElfStatus::NotElf},
        {"cut inside the file header", true, [](CElfImage& e) { e.bytes.resize(40); },
         ElfStatus::Damaged},
        {"cut inside the 32-bit file header", false, [](CElfImage& e) { e.bytes.resize(51); },
         ElfStatus::Damaged},
        {"cut inside the section table", true,
         [](CElfImage& e) { e.bytes.resize(e.bytes.size() - 1); }, ElfStatus::Damaged},
        {"cut inside the 32-bit section table", false,
         [](CElfImage& e) { e.bytes.resize(e.bytes.size() - 1); }, ElfStatus::Damaged},
        {"table past the end", true,
         [](CElfImage& e) { e.Set(HeaderField::ShOff, e.bytes.size()); }, ElfStatus::Damaged},
        {"table offset wraps around", true, [=](CElfImage& e) { e.Set(HeaderField::ShOff, huge); },
         ElfStatus::Damaged},
        {"wrong entry size", true, [](CElfImage& e) { e.Set(HeaderField::ShEntSize, 40); },
         ElfStatus::Damaged},
        {"more sections than the file holds", true,
         [](CElfImage& e) { e.Set(HeaderField::ShNum, 0xFFFE); }, ElfStatus::Damaged},
        {"name table index past the sections", true,
         [](CElfImage& e) { e.Set(HeaderField::ShStrNdx, 5); }, ElfStatus::Damaged},
        {"name table past the end", true,
         [](CElfImage& e) { e.Set(1, SectionField::Offset, e.bytes.size()); }, ElfStatus::Damaged},
        {"name table size wraps around", true,
         [=](CElfImage& e) { e.Set(1, SectionField::Size, huge); }, ElfStatus::Damaged},
        {"name table without bytes", true,
         [](CElfImage& e) { e.Set(1, SectionField::Type, elftest::kNobits); }, ElfStatus::Damaged},
        {"name offset past the name table", true,
         [](CElfImage& e) { e.Set(2, SectionField::Name, e.Get(1, SectionField::Size)); },
         ElfStatus::Damaged},
        {"section past the end", true,
         [](CElfImage& e) { e.Set(3, SectionField::Offset, e.bytes.size() - 15); },
         ElfStatus::Damaged},
        {"32-bit section past the end", false,
         [](CElfImage& e) { e.Set(3, SectionField::Size, e.bytes.size()); }, ElfStatus::Damaged},
        {"section size wraps around", true,
         [=](CElfImage& e) { e.Set(3, SectionField::Size, huge); }, ElfStatus::Damaged},
        {"extended count larger than the file", true,
         [](CElfImage& e)
         {
             // A count of 0 sends the reader to the size field of section 0 for the real number,
             // so both fields have to be set. At 64 bytes an entry, 0xFFFFFFFF sections would need
             // about 256 GiB.
             e.Set(HeaderField::ShNum, 0);
             e.Set(0, SectionField::Size, 0xFFFFFFFF);
         },
         ElfStatus::Damaged},
        {"no section table", true, [](CElfImage& e) { e.Set(HeaderField::ShOff, 0); },
         ElfStatus::NoSection},
        {"no name table", true, [](CElfImage& e) { e.Set(HeaderField::ShStrNdx, 0); },
         ElfStatus::NoSection},
        {"name without its terminating zero", true,
         [](CElfImage& e) { e.Set(1, SectionField::Size, e.Get(3, SectionField::Name) + 12); },
         ElfStatus::NoSection},
    };
    for (const Case& c : cases)
    {
        ImagePlan plan;
        plan.is64 = c.is64;
        plan.sections = {{".text", Bytes("code")}, {"lumo_version", Bytes("the wanted bytes")}};
        // Built anew for each case, so no damage carries over into the next one.
        CElfImage image(plan);
        c.damage(image);
        // Start values that no search would give here, so that any write to place during a refused
        // search can be noticed.
        ElfSectionPlace place{1, 2};
        EXPECT_EQ(Find(image.bytes, "lumo_version", place), c.status) << c.why;
        EXPECT_EQ(place.offset, 1U) << c.why;
        EXPECT_EQ(place.size, 2U) << c.why;
    }
}

// A file whose reads fail although its size says the bytes are there.
class CFailingSource final : public IByteSource
{
public:
    explicit CFailingSource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        // Lets through only the first seven bytes, which hold the magic, class, byte order and
        // version. Everything else fails, so a reader can recognise the file as ELF but get no
        // further.
        return offset == 0 && out.size() <= 7 && CMemoryByteSource(m_bytes).ReadAt(offset, out);
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

TEST(ElfSection, ReportsAFailedReadAsSuch)
{
    // The source keeps its own bytes, since the image they come from is gone at the end of this
    // statement.
    CFailingSource source(CElfImage(ThreeSections()).bytes);
    ElfSectionPlace place;
    // Size() still gives the full length, so the bounds checks have nothing to object to. The
    // failure must therefore come out as ReadError and not be taken for a damaged file.
    EXPECT_EQ(FindElfSection(source, "lumo_version", place), ElfStatus::ReadError);
}

} // namespace
