// A whole update against the in-process simulated unit, with the real payloads linked into the
// benchmark as they are into the program: wall and CPU time, expanded bytes written per second,
// and the process's peak memory.
#include "InProcessUnits.h"
#include "MachineCatalogue.h"
#include "PayloadContainer.h"
#include "SimulatedUnit.h"
#include "UpdateSequence.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{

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
    const CLinkedPayloads payloads;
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
    uint64_t expanded = 0;
    for (const uint16_t id : {146, 195, 196, 197, 198, 199, 144})
    {
        const auto container = payloads.Find(id);
        expanded += container ? payload::ReadLength(container->data()) : 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expanded));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["expanded_bytes"] = static_cast<double>(expanded);
}

} // namespace

// Real time and CPU time both: the update is single-threaded, so they should be close.
BENCHMARK(BM_WholeUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
