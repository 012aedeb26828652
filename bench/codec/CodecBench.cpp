// Codec throughput, the product codec beside the literal one, on the kinds of data the payloads
// hold and on the seven real payloads linked into this program. Rates are in MB/s of expanded
// bytes in both directions; the table at the end gives each case's ratio fast / literal.
#include "ArithmeticCompression.h"
#include "PayloadContainer.h"
#include "ReferenceArithmeticCompression.h"
#include "Resources.h"
#include "SampleData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// One set of data for all four benchmarks of a case: input is the expanded data, coded the stream
// that CArithmeticCompression makes of it, without the container header.
struct Case
{
    std::string name;
    std::vector<uint8_t> input;
    std::vector<uint8_t> coded;
};

template <class Codec> void Compress(benchmark::State& state, const Case* c)
{
    // The codec and the buffer are made outside the timed loop, so their allocation is not
    // measured and every iteration reuses them.
    auto codec = std::make_unique<Codec>();
    std::vector<uint8_t> out(c->input.size() * 2 + 64);
    uint32_t coded = 0;
    for (auto _ : state)
    {
        coded = codec->Compress(c->input.data(), static_cast<uint32_t>(c->input.size()), out.data(),
                                static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(coded);
    }
    // The expected length comes from CArithmeticCompression in MakeCase, so the literal codec has
    // to produce a stream of the same size. An error set here also keeps the rate out of the ratio
    // table.
    if (coded != c->coded.size())
    {
        state.SkipWithError("compress wrote another stream");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c->input.size()));
}

template <class Codec> void Decompress(benchmark::State& state, const Case* c)
{
    auto codec = std::make_unique<Codec>();
    const auto length = static_cast<uint32_t>(c->input.size());
    // The buffer has kMaxOverrun bytes beyond the expanded length. The comparison below covers the
    // input's length only, so whatever is in those extra bytes does not matter.
    std::vector<uint8_t> out(c->input.size() + CArithmeticCompression::kMaxOverrun);
    uint32_t n = 0;
    for (auto _ : state)
    {
        n = codec->Decompress(c->coded.data(), static_cast<uint32_t>(c->coded.size()), out.data(),
                              length);
        benchmark::DoNotOptimize(n);
    }
    // Checked once after the loop, outside the timing: the output of the last iteration is
    // compared. The length test comes first, so a short result fails without comparing bytes.
    if (n != length || !std::equal(c->input.begin(), c->input.end(), out.begin()))
    {
        state.SkipWithError("round trip differs");
    }
    // Counts expanded bytes, not coded ones, so that rates of both directions and of well and
    // badly compressible data can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c->input.size()));
}

Case MakeCase(std::string name, std::vector<uint8_t> input)
{
    CArithmeticCompression codec;
    auto container = payload::Pack(codec, input);
    // Pack puts a header before the stream, while the benchmarks call the codecs directly and need
    // the bare stream.
    container.erase(container.begin(), container.begin() + payload::kHeaderSize);
    return {std::move(name), std::move(input), std::move(container)};
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    cases.push_back(MakeCase("picture", sampledata::Picture565()));
    cases.push_back(MakeCase("firmware", sampledata::FirmwareLike(380672)));
    cases.push_back(MakeCase("text", sampledata::EnglishText(768000)));
    cases.push_back(MakeCase("random", sampledata::RandomBytes(768000, 11)));
    CArithmeticCompression codec;
    for (const uint16_t id : {146, 195, 196, 197, 198, 199, 144})
    {
        const ResourceHandle handle = FindResource(id);
        const uint8_t* bytes = LoadResource(handle);
        std::vector<uint8_t> expanded;
        // The null test must come first, since Unpack would otherwise be given a null pointer. A
        // payload that fails is reported and left out, and the other cases still run.
        if (bytes == nullptr || payload::Unpack(codec, {bytes, SizeofResource(handle)}, expanded) !=
                                    payload::Status::Ok)
        {
            std::fprintf(stderr, "payload %u is missing or damaged\n", id);
            continue;
        }
        cases.push_back(MakeCase("payload-" + std::to_string(id), std::move(expanded)));
    }
    return cases;
}

// Keeps each run's rate, then prints the side-by-side table.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class prints the usual console lines; the loop below only collects.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            // The library derives this counter from SetBytesProcessed. Dividing by 1e6 gives
            // decimal megabytes: 250000000 bytes per second is stored as 250. When a name is
            // reported more than once, the last rate stays.
            const auto rate = run.counters.find("bytes_per_second");
            if (!run.error_occurred && rate != run.counters.end())
            {
                m_Rates[run.benchmark_name()] = rate->second.value / 1e6;
            }
        }
    }

    void PrintTable(const std::vector<Case>& cases) const
    {
        std::printf("\n%-12s | %-31s | %-31s\n", "", "decode MB/s", "encode MB/s");
        std::printf("%-12s | %9s %9s %9s | %9s %9s %9s\n", "case", "fast", "literal", "ratio",
                    "fast", "literal", "ratio");
        for (const Case& c : cases)
        {
            std::printf("%-12s", c.name.c_str());
            for (const char* dir : {"decode", "encode"})
            {
                // These names must match the ones main registers, character for character. A
                // setting that extends the reported name, such as UseRealTime, would make the
                // lookup fail and the table show 0.0.
                const double fast = Rate(std::string(dir) + "/" + c.name + "/fast");
                const double literal = Rate(std::string(dir) + "/" + c.name + "/literal");
                // A rate of 300 against 60 prints as 5.00x. A missing literal rate is 0, and the
                // test avoids dividing by it.
                std::printf(" | %9.1f %9.1f %8.2fx", fast, literal,
                            literal > 0 ? fast / literal : 0.0);
            }
            std::printf("\n");
        }
    }

private:
    double Rate(const std::string& name) const
    {
        const auto it = m_Rates.find(name);
        return it == m_Rates.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> m_Rates;
};

} // namespace

int main(int argc, char** argv)
{
    using Fast = CArithmeticCompression;
    using Literal = reference::CReferenceArithmeticCompression;
    // The benchmarks keep pointers to these elements, so the vector must stay alive and unchanged
    // until the runs are over.
    const std::vector<Case> cases = Cases();
    for (const Case& c : cases)
    {
        benchmark::RegisterBenchmark(("decode/" + c.name + "/fast").c_str(), Decompress<Fast>, &c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + c.name + "/literal").c_str(), Decompress<Literal>,
                                     &c)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Case& c : cases)
    {
        benchmark::RegisterBenchmark(("encode/" + c.name + "/fast").c_str(), Compress<Fast>, &c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("encode/" + c.name + "/literal").c_str(), Compress<Literal>,
                                     &c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over ends the program before
    // a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(cases);
    benchmark::Shutdown();
    return 0;
}
