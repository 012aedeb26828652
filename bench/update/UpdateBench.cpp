// A whole update against the in-process simulated unit, with payloads of the real lengths:
// wall and CPU time, expanded bytes written per second, and the process's peak memory.
#include "ArithmeticCompression.h"
#include "InProcessUnits.h"
#include "MachineCatalogue.h"
#include "PayloadContainer.h"
#include "SampleData.h"
#include "SimulatedUnit.h"
#include "UpdateSequence.h"

#include <benchmark/benchmark.h>

#include <map>
#include <sys/resource.h>

namespace
{

class CPayloads final : public IPayloadSource
{
public:
    CPayloads()
    {
        CArithmeticCompression codec;
        const std::map<uint16_t, std::vector<uint8_t>> expanded = {
            {146, Splash()},
            {195, sampledata::FirmwareLike(310016)},
            {196, sampledata::FirmwareLike(168960)},
            {197, sampledata::Picture565()},
            {198, sampledata::Picture565()},
            {199, sampledata::Picture565()},
            {144, sampledata::FirmwareLike(380672)},
        };
        for (const auto& [id, bytes] : expanded)
        {
            m_containers[id] = payload::Pack(codec, bytes);
            m_expandedBytes += bytes.size();
        }
    }
    std::optional<std::span<const uint8_t>> Find(uint16_t id) const override
    {
        const auto it = m_containers.find(id);
        if (it == m_containers.end())
        {
            return std::nullopt;
        }
        return std::span<const uint8_t>(it->second);
    }
    uint64_t ExpandedBytes() const { return m_expandedBytes; }

private:
    static std::vector<uint8_t> Splash()
    {
        std::vector<uint8_t> bytes(256, 0);
        const auto picture = sampledata::Picture565();
        bytes.insert(bytes.end(), picture.begin(), picture.end());
        return bytes;
    }
    std::map<uint16_t, std::vector<uint8_t>> m_containers;
    uint64_t m_expandedBytes = 0;
};

class CQuiet final : public IUpdateView, public IMessageBox, public IUpdateLogSink, public ISleeper
{
public:
    void SetStatusText(const std::string&) override {}
    void EndDialog() override {}
    BoxResult Show(const std::string&, const std::string&, BoxIcon, BoxButtons) override
    {
        return BoxResult::Ok;
    }
    bool IsOpen() const override { return false; }
    void OpenLog() override {}
    void WriteLog(std::string_view) override {}
    void CloseLog() override {}
    void Sleep(std::chrono::milliseconds) override {}
};

void BM_WholeUpdate(benchmark::State& state)
{
    static const CPayloads payloads;
    CQuiet quiet;
    int32_t result = 0;
    for (auto _ : state)
    {
        CSimulatedUnit unit(SimUnitConfig{});
        CInProcessEnumerator units;
        units.Add("unit0", unit);
        const UpdateSettings settings{kAcceptedMachineTypes, "", "bench"};
        const UpdateServices services{quiet, quiet, quiet, quiet, units, payloads};
        result = RunUpdateAttempt(settings, services);
    }
    if (result != 0)
    {
        state.SkipWithError("the update failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payloads.ExpandedBytes()));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["expanded_bytes"] = static_cast<double>(payloads.ExpandedBytes());
}

} // namespace

// Real time and CPU time both: the update is single-threaded, so they should be close.
BENCHMARK(BM_WholeUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
