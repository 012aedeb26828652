// Codec throughput on the kinds of data the payloads hold. Rates are in MB/s of expanded bytes
// (bytes_per_second counts the uncompressed size in both directions).
#include "ArithmeticCompression.h"
#include "PayloadContainer.h"
#include "SampleData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

enum Kind
{
    kPicture,
    kFirmware,
    kText,
    kRandom,
};

const std::vector<uint8_t>& Data(Kind kind)
{
    static const std::vector<uint8_t> picture = sampledata::Picture565();
    static const std::vector<uint8_t> firmware = sampledata::FirmwareLike(380672);
    static const std::vector<uint8_t> text = sampledata::EnglishText(768000);
    static const std::vector<uint8_t> random = sampledata::RandomBytes(768000, 11);
    switch (kind)
    {
    case kPicture:
        return picture;
    case kFirmware:
        return firmware;
    case kText:
        return text;
    case kRandom:
        break;
    }
    return random;
}

void SetLabel(benchmark::State& state, const std::vector<uint8_t>& input, std::size_t coded)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["input_bytes"] = static_cast<double>(input.size());
    state.counters["coded_bytes"] = static_cast<double>(coded);
}

void BM_Compress(benchmark::State& state)
{
    const auto& input = Data(static_cast<Kind>(state.range(0)));
    auto codec = std::make_unique<CArithmeticCompression>();
    std::vector<uint8_t> out(input.size() * 2 + 64);
    uint32_t coded = 0;
    for (auto _ : state)
    {
        coded = codec->Compress(input.data(), static_cast<uint32_t>(input.size()), out.data(),
                                static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(coded);
    }
    if (coded == 0)
    {
        state.SkipWithError("compress failed");
    }
    SetLabel(state, input, coded);
}

void BM_Decompress(benchmark::State& state)
{
    const auto& input = Data(static_cast<Kind>(state.range(0)));
    auto codec = std::make_unique<CArithmeticCompression>();
    const auto container = payload::Pack(*codec, input);
    const uint8_t* stream = container.data() + payload::kHeaderSize;
    const auto streamSize = static_cast<uint32_t>(container.size() - payload::kHeaderSize);
    std::vector<uint8_t> out(input.size() + 256);
    for (auto _ : state)
    {
        const uint32_t n =
            codec->Decompress(stream, streamSize, out.data(), static_cast<uint32_t>(input.size()));
        benchmark::DoNotOptimize(n);
    }
    if (!std::equal(input.begin(), input.end(), out.begin()))
    {
        state.SkipWithError("round trip differs");
    }
    SetLabel(state, input, streamSize);
}

void Kinds(benchmark::internal::Benchmark* b)
{
    b->ArgName("data");
    for (int kind : {kPicture, kFirmware, kText, kRandom})
    {
        b->Arg(kind);
    }
    b->Unit(benchmark::kMillisecond);
}

} // namespace

// data: 0 = 800x480 RGB565 picture (768000 B), 1 = firmware-like binary (380672 B),
//       2 = English text (768000 B), 3 = random bytes (768000 B)
BENCHMARK(BM_Decompress)->Apply(Kinds);
BENCHMARK(BM_Compress)->Apply(Kinds);

BENCHMARK_MAIN();
