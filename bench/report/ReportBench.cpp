// What the line's report costs. Goals: over 100,000 attempts read from the local history, the
// page is written in under two seconds and is under 2 MB; over 1,000,000 attempts given one at
// a time it completes, in memory that does not grow with the attempts (peak_rss_MB: the
// process's peak resident memory during the run, reset before it).
#include "LineReportFile.h"
#include "TestFolder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace
{

constexpr const char* kCauses[] = {
    "Sending Orvo 200 Screen to Vantor Plus Display...\nThe unit did not confirm a chunk.",
    "Unable to communicate with your machine.  Error Code 5",
    "Improper Machine Type.  This update is not for Vantor Plus Display!",
    "The update was interrupted before it was complete.\nThe display unit must be updated again.",
};

// Attempt n of a line of eight stations over about a year: units attempted about 1.3 times
// each (units of them in all), one in eight attempts failing for one of four causes.
AttemptRecord LineAttempt(uint64_t n, uint64_t units)
{
    AttemptRecord record;
    record.attemptId = "00000000-0000-4000-8000-" + std::to_string(100000000000ULL + n);
    record.revision = 3;
    const uint64_t minute = n * 525600 / 1000000; // a year of minutes over a million attempts
    const uint64_t day = minute / 1440;
    const uint64_t month = day * 12 / 365;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-%02llu-%02lluT%02llu:%02llu:00.000Z",
                  static_cast<unsigned long long>(month + 1),
                  static_cast<unsigned long long>(day % 28 + 1),
                  static_cast<unsigned long long>(minute / 60 % 24),
                  static_cast<unsigned long long>(minute % 60));
    record.startedAt = stamp;
    record.endedAt = stamp;
    record.host = "line-" + std::to_string(n % 8);
    record.programVersion = "7.11";
    record.frontEnd = kFrontEndWatch;
    const uint64_t unit = (n * 10 / 13) % units;
    record.unitPath = "sim:/run/line/unit" + std::to_string(unit);
    record.serial = "LV-" + std::to_string(unit);
    record.machineType = 2;
    record.versionBefore = 0x07000500;
    const bool failed = n % 8 == 3;
    record.resultCode = failed ? static_cast<int32_t>(3 + n / 8 % 4) : 0;
    record.resultText =
        failed ? kCauses[n / 8 % 4] : "Successfully updated the Vantor Plus Display.";
    record.bytesWritten = failed ? n % 7 * 65536 : 3931904;
    record.durationMs = 28000 + n % 5000;
    return record;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMemoryMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmHWM:", 0) == 0)
        {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

constexpr uint64_t kHistoryAttempts = 100000;

const std::filesystem::path& FullHistory()
{
    static const CTestFolder folder;
    static const std::filesystem::path file = [&]
    {
        const auto path = folder / "history.sqlite3";
        CLocalHistory history(path, true);
        for (uint64_t n = 0; n < kHistoryAttempts; ++n)
        {
            AttemptRecord record = LineAttempt(n * 10, kHistoryAttempts * 10 / 13);
            history.Record(record);
        }
        return path;
    }();
    return file;
}

// lumo-update --history --report: read from the local history, made, written to a file.
void BM_ReportOf100000AttemptsFromTheHistory(benchmark::State& state)
{
    HistoryOptions options;
    options.file = FullHistory();
    const CTestFolder out;
    const auto page = out / "report.html";
    for (auto _ : state)
    {
        CLineReport report({LineReportSource(options), "", "", UtcTimestamp()});
        std::string error;
        if (!AddHistoryToReport(options, {}, report, error) ||
            !WriteLineReportFile(report, page, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        if (report.Attempts() != kHistoryAttempts)
        {
            state.SkipWithError("not every attempt was read");
            return;
        }
    }
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(page)) / 1024.0;
}
BENCHMARK(BM_ReportOf100000AttemptsFromTheHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Attempts given one at a time (as a streaming read gives them), on a line whose units number
// state.range(1): the memory is that of the report's bounded parts and one small tally per unit.
void BM_ReportOfAttemptsOneAtATime(benchmark::State& state)
{
    const auto attempts = static_cast<uint64_t>(state.range(0));
    const auto units = static_cast<uint64_t>(state.range(1));
    std::size_t bytes = 0;
    double peak = 0;
    for (auto _ : state)
    {
        ResetPeakMemory();
        CLineReport report({"the benchmark", "", "", UtcTimestamp()});
        for (uint64_t n = 0; n < attempts; ++n)
        {
            report.Add(LineAttempt(attempts - 1 - n, units)); // newest first
        }
        std::ostringstream page;
        report.WriteHtml(page);
        bytes = page.str().size();
        peak = PeakMemoryMB();
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["file_KB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["units"] = static_cast<double>(units);
}
BENCHMARK(BM_ReportOfAttemptsOneAtATime)
    ->Args({100000, 10000})
    ->Args({1000000, 10000})
    ->Args({100000, 76923})
    ->Args({1000000, 769230})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
