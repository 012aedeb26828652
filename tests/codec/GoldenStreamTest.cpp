// Golden streams: the SHA-256 of the container of each generated input, as the literal codec
// wrote it when these were recorded. Both codecs must write exactly these containers and expand
// them back to the input.
#include "ArithmeticCompression.h"
#include "CodecRun.h"
#include "PayloadContainer.h"
#include "ReferenceArithmeticCompression.h"
#include "SampleData.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace sampledata;

// An input recipe with its recorded digest. make is a function, so building the table does not
// build the large inputs; each is made when its own test runs.
struct Golden
{
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    const char* sha256;
};

void PrintTo(const Golden& g, std::ostream* os)
{
    *os << g.name;
}

// Gives lower-case digits, the high half of each byte first, as the recorded digests are written.
std::string Sha256Hex(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    {
        // This text can equal no recorded digest, so a failed digest fails the test instead of
        // passing unnoticed.
        return "digest failed";
    }
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i)
    {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

// Puts a header holding the plain length, not the coded one, in front of the stream. The recorded
// digests cover both parts, so a change in the header format breaks them just as a change in the
// codec does.
std::vector<uint8_t> Container(const std::vector<uint8_t>& input, std::vector<uint8_t> stream)
{
    std::vector<uint8_t> container(payload::kHeaderSize);
    payload::WriteLength(container.data(), static_cast<uint32_t>(input.size()));
    container.insert(container.end(), stream.begin(), stream.end());
    return container;
}

std::vector<uint8_t> Runs()
{
    std::vector<uint8_t> runs;
    for (int i = 0; i < 400; ++i)
    {
        // Lengths run from 1 to 131: i = 1 gives 8, i = 18 gives 127, and i = 19 drops back to 3
        // because 133 % 131 is 2. The byte value wraps to 0 at i = 256, so neighbouring runs still
        // differ.
        runs.insert(runs.end(), static_cast<std::size_t>(1 + i * 7 % 131), static_cast<uint8_t>(i));
    }
    return runs;
}

// Text whose repeats sit at distances just inside and just past the window.
std::vector<uint8_t> FarRepeats()
{
    auto text = EnglishText(4030);
    // Copied out first, because a vector must not be given a range of its own elements to insert.
    const auto head = std::vector<uint8_t>(text.begin(), text.begin() + 200);
    // This copy starts at 4030, so it lies 4030 bytes after the original.
    text.insert(text.end(), head.begin(), head.end());
    const auto noise = RandomBytes(70, 5);
    text.insert(text.end(), noise.begin(), noise.end());
    // This one starts at 4030 + 200 + 70 = 4300. It is 4300 bytes from the original, but only 270
    // from the copy in between.
    text.insert(text.end(), head.begin(), head.end());
    return text;
}

// Takes the bytes by value, so the caller's vector is not changed. A size above the input's would
// add zero bytes at the end.
std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Several kinds of input are repeated at sizes just below, at and just above 60 and 4096. The
// generators are as much a part of each record as the codec: a single changed input byte changes
// the digest. A new row needs a unique name of letters, digits and underscores, and a digest taken
// from the literal codec's container.
std::vector<Golden> Table()
{
    return {
        {"text_59", [] { return EnglishText(59); },
         "e9e249cb8b423a373174b13b9f1bd56ee16d65db1ca107f9e342e7c50ffa91bf"},
        {"text_60", [] { return EnglishText(60); },
         "4d63b5db6da1904740ccd8fdc855cd414e8db42623ed910f33763e8cde2717c9"},
        {"text_61", [] { return EnglishText(61); },
         "2650827b40231c7e6f6a54f90b89439e6524bd50dfded742937c8a4962e35b28"},
        {"text_118", [] { return EnglishText(118); },
         "72a6c6e3ef3cc3cc99738f559c05f41e5b2f3b2f0b3a4d252aeeb55e3791aeb3"},
        {"text_119", [] { return EnglishText(119); },
         "4a9f35e2960b91429559b81e177da299e8588d4579be61f93c79e0b403de5fb1"},
        {"text_4095", [] { return EnglishText(4095); },
         "398dc880c6e9d5a5a1782aa7edad003f356915e782e961dd2dae707c103dd7a9"},
        {"text_4096", [] { return EnglishText(4096); },
         "24e5e5e63ef0e31fd659066dd899894003985bcd13a287cf79b20335103d8b4a"},
        {"text_4097", [] { return EnglishText(4097); },
         "babaedcb8bb6876222a3f0aba348c676c66201bef4df4953248d311d4142b8d2"},
        {"text_200000", [] { return EnglishText(200000); },
         "8a97cd7b8e9cf99ed2402a2487e9e2cd18eb46ed3cee534602a5310f17e13316"},
        {"random_59", [] { return RandomBytes(59, 59); },
         "752d12151ee697033c480d9e267336dd930003a170a5f6103fcbb93d81a36f22"},
        {"random_60", [] { return RandomBytes(60, 60); },
         "58cb774188c0e190bf8d73dc965df8a2ae8721c225593eccd9b7661d92134d3f"},
        {"random_61", [] { return RandomBytes(61, 61); },
         "0d03ec9979eecce458b3a96af3ec2856e6ca3144013ff9291989f92afe9d3f5b"},
        {"random_4095", [] { return RandomBytes(4095, 4095); },
         "ded2a1a44a70763c14f772912d159c5226d25448b3b2224d38cf303d13560abb"},
        {"random_4096", [] { return RandomBytes(4096, 4096); },
         "fd8e952843ca0d0314cd4247ee91dcec4159a2f3065288e58a34490c6b7b1cd1"},
        {"random_4097", [] { return RandomBytes(4097, 4097); },
         "fbec8742411fd19b3eeb8b503e33a60c581b58c46a1dd35e81d8a33c3468f8a2"},
        {"random_100000", [] { return RandomBytes(100000, 1); },
         "eb026babb12de3f03e168ac4d1d97af9590faa14104beca73f2bfe77a70ca6b4"},
        {"spaces_5", [] { return std::vector<uint8_t>(5, ' '); },
         "4fb65e0b4356c5f1083cb7895637e75690885b3533171d0c9bd82d7fe22fce74"},
        {"spaces_9000", [] { return std::vector<uint8_t>(9000, ' '); },
         "804ec75a97ad355390e56fe3aefb3b5a8347ed5a5c05066d41587b58dcd86b90"},
        {"zeros_59", [] { return std::vector<uint8_t>(59, 0); },
         "b355578ef424b4702082973ef32aa59b85a3ea403734deef20171e46c251ca33"},
        {"zeros_61", [] { return std::vector<uint8_t>(61, 0); },
         "8dccdcab593213c46d2ecc28e77e40d517b1f1d94e658502739fc39ccbe16a76"},
        {"zeros_4097", [] { return std::vector<uint8_t>(4097, 0); },
         "c6aac0091bd07bc1f30af985654cfe6c506d9175c53165e66626471de22820b4"},
        {"zeros_100000", [] { return std::vector<uint8_t>(100000, 0); },
         "c392e2fbaa3128d2c7950fafe6147e230508d078a8d6b16b8547a6ba22dd4290"},
        {"runs", Runs, "9d60186b07c1052aa26a233430d1d576c6b4b90f4d37e1e7df8d56bea4234e48"},
        {"far_repeats", FarRepeats,
         "4af0b7dcb598577a4140ba3d7822bd33a06dbab339b2f902e7cb328ab216eab1"},
        {"firmware_4096", [] { return FirmwareLike(4096); },
         "d4061a48e0b411efb064711d3084f570e362222e1f0bc012649feb1fdbee8722"},
        {"firmware_380672", [] { return FirmwareLike(380672); },
         "bab33938dcbaf2eaf5e5bbdd48f59dd2514545c471a718b6fe641e5deb58ae92"},
        {"picture_4097", [] { return Prefix(Picture565(), 4097); },
         "c563247d6fa13bf0527f1fc6005eecc1fdd10d4ae74e45c4052d5b1bbc6221d7"},
        {"picture_800x480", Picture565,
         "1b01e93cbf17331a9a7765693f005731a1370854fde186353704f73208fafecf"},
    };
}

class GoldenStream : public ::testing::TestWithParam<Golden>
{
};

// Each codec is held to the recorded digest on its own, and the message says which one went
// astray. Comparing them only with each other would miss a change made to both.
TEST_P(GoldenStream, BothCodecsWriteTheRecordedContainer)
{
    const Golden& g = GetParam();
    const auto input = g.make();
    const auto literal = CompressWith<reference::CReferenceArithmeticCompression>(input);
    EXPECT_EQ(Sha256Hex(Container(input, literal)), g.sha256) << "literal codec";
    const auto fast = CompressWith<CArithmeticCompression>(input);
    EXPECT_EQ(Sha256Hex(Container(input, fast)), g.sha256) << "product codec";

    // The length comes from the input itself, as the stream is passed to the codecs without its
    // header.
    const auto length = static_cast<uint32_t>(input.size());
    // Both codecs expand the literal codec's stream. When the two digests match, the product codec
    // wrote the same bytes, so its own stream needs no separate expansion.
    EXPECT_EQ(ExpandWith<reference::CReferenceArithmeticCompression>(literal, length), input);
    EXPECT_EQ(ExpandWith<CArithmeticCompression>(literal, length), input);
}

// Table() runs once when the tests are registered, and the name function makes each row show up
// under its own name in the results.
INSTANTIATE_TEST_SUITE_P(Inputs, GoldenStream, ::testing::ValuesIn(Table()),
                         [](const auto& info) { return info.param.name; });

} // namespace
