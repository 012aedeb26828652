// What the update history costs: everything it adds to one attempt (the id, the host and the
// three records the sequence stores, each a transaction of the local database), and the
// reading behind lumo-update --history --unit PATH (opening the database included) over
// 100,000 recorded attempts. Goals: under 5 ms and under 100 ms.
#include "AttemptRecorder.h"
#include "History.h"
#include "TestFolder.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_HistoryShareOfOneAttempt(benchmark::State& state)
{
    const CTestFolder folder;
    HistoryOptions options;
    options.file = folder / "history.sqlite3";
    CHistory history(options);
    for (auto _ : state)
    {
        CAttemptRecorder recorder(&history, kFrontEndConsole);
        recorder.Started();
        recorder.SetUnit("usb:1-4.2:1.0");
        recorder.Identified(2, 0x07000500, false);
        recorder.Finished(0, "Successfully updated the Vantor Plus Display.", 3931904, false,
                          0x07001100);
    }
    if (!history.NewProblems().empty())
    {
        state.SkipWithError("the history could not be written");
    }
}
BENCHMARK(BM_HistoryShareOfOneAttempt)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kAttempts = 100000;
constexpr int kUnits = 1000;

// kAttempts finished attempts on kUnits units, made once for every run of the benchmark.
const std::filesystem::path& FullHistory()
{
    static const CTestFolder folder;
    static const std::filesystem::path file = [&]
    {
        const auto path = folder / "history.sqlite3";
        CLocalHistory history(path, true);
        for (int n = 0; n < kAttempts; ++n)
        {
            AttemptRecord record;
            record.attemptId = NewAttemptId();
            record.revision = 3;
            record.startedAt = "2026-" + std::to_string(10 + n / 40000) + "-" +
                               std::to_string(10 + (n / 2000) % 20) + "T10:00:00.000Z";
            record.endedAt = record.startedAt;
            record.host = "bench";
            record.programVersion = "7.11";
            record.frontEnd = kFrontEndAll;
            record.unitPath = "sim:/run/units/unit" + std::to_string(n % kUnits);
            record.resultCode = 0;
            record.resultText = "Successfully updated the Vantor Plus Display.";
            history.Record(record);
        }
        return path;
    }();
    return file;
}

void BM_HistoryOfOneUnit(benchmark::State& state)
{
    HistoryOptions options;
    options.file = FullHistory();
    HistoryFilter filter;
    filter.unit = "sim:/run/units/unit417";
    std::vector<AttemptRecord> records;
    for (auto _ : state)
    {
        std::string error;
        if (!ReadHistory(options, filter, records, error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["attempts_in_history"] = kAttempts;
    state.counters["attempts_found"] = static_cast<double>(records.size());
}
BENCHMARK(BM_HistoryOfOneUnit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
