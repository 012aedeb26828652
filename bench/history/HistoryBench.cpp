// What the update history costs: everything it adds to one attempt (the id, the host and the
// three records the sequence stores, each a transaction of the local database); the reading
// behind lumo-update --history --unit PATH over 100,000 recorded attempts (goals: under 5 ms
// and under 100 ms); lumo-update --history as a table, CSV and JSON over 10^4, 10^5 and 10^6
// attempts, run as the real program with its output thrown away, with its time and its peak
// memory (the child's maxrss; goals at 10^6: about 3 s and under 50 MB each); and the records
// a second that the relay sends to a PostgreSQL server of its own, in batches and one
// statement a record. Last, the JSON writer alone over 100,000 records in memory, beside the
// literal one it is checked against (an object of the JSON library's per record), and the
// ratio of the two.
#include "AttemptRecorder.h"
#include "FormatText.h"
#include "History.h"
#include "HistoryReport.h"
#include "PostgresServer.h"
#include "TestFolder.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>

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

constexpr int kUnits = 1000;

// A history of attempts finished attempts on kUnits units (each with a serial number),
// made once per size for every run of the benchmark: the schema by the program, the rows in
// one transaction, as a year of a line's stations would leave them.
const std::filesystem::path& FullHistory(int attempts)
{
    static const CTestFolder folder;
    static std::map<int, std::filesystem::path> made;
    auto& file = made[attempts];
    if (!file.empty())
    {
        return file;
    }
    const auto path = folder / std::to_string(attempts) / "lumo-update" / "history.sqlite3";
    {
        CLocalHistory history(path, true); // the schema, as the program makes it
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
        std::to_string(attempts) +
        ") INSERT INTO attempts (attempt_id, revision, sent_revision, started_at, ended_at, host,"
        " program_version, front_end, unit_path, usb_bus, usb_ports, serial, machine_type,"
        " version_before, boot_code, version_written, result_code, result_text, bytes_written,"
        " verified, duration_ms)"
        " SELECT printf('00000000-0000-4000-8000-%012d', i), 3, 3,"
        " strftime('%Y-%m-%dT%H:%M:%S.000Z', 1790000000 + i * 30, 'unixepoch'),"
        " strftime('%Y-%m-%dT%H:%M:%S.000Z', 1790000020 + i * 30, 'unixepoch'),"
        " 'station-' || (i % 20), '7.11', 'lumo-update --watch',"
        " 'usb:1-4.' || (i % " +
        std::to_string(kUnits) +
        ") || ':1.0', 1,"
        " '4.' || (i % " +
        std::to_string(kUnits) + "), printf('SN-%06d', i % " + std::to_string(kUnits) +
        "), 2, 117441792, 0, 117444864,"
        " CASE WHEN i % 50 = 0 THEN 3 ELSE 0 END,"
        " CASE WHEN i % 50 = 0 THEN 'Written 1984 bytes, then a write failed.'"
        " ELSE 'Successfully updated the Vantor Plus Display.' END,"
        " 3931904, i % 2, 21000 FROM n";
    char* error = nullptr;
    if (sqlite3_exec(db, ("BEGIN;" + sql + ";COMMIT").c_str(), nullptr, nullptr, &error) !=
        SQLITE_OK)
    {
        std::fprintf(stderr, "history_bench: %s\n", error);
        sqlite3_free(error);
    }
    sqlite3_close(db);
    file = path;
    return file;
}

void BM_HistoryOfOneUnit(benchmark::State& state)
{
    HistoryOptions options;
    options.file = FullHistory(100000);
    HistoryFilter filter;
    filter.unit = "usb:1-4.417:1.0";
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
    state.counters["attempts_in_history"] = 100000;
    state.counters["attempts_found"] = static_cast<double>(records.size());
}
BENCHMARK(BM_HistoryOfOneUnit)->Unit(benchmark::kMillisecond)->UseRealTime();

// lumo-update --history with format's options over a history of range(0) attempts, its
// standard output thrown away; maxrss_mb is the child's peak resident memory.
void BM_HistoryOutput(benchmark::State& state, const char* format)
{
    const auto& file = FullHistory(static_cast<int>(state.range(0)));
    const std::string state_home = file.parent_path().parent_path().string();
    double peakMb = 0;
    for (auto _ : state)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
            ::unsetenv("LUMO_HISTORY_SERVER");
            if (format[0] == '\0')
            {
                ::execl(LUMO_UPDATE, LUMO_UPDATE, "--history", nullptr);
            }
            else
            {
                ::execl(LUMO_UPDATE, LUMO_UPDATE, "--history", format, nullptr);
            }
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("lumo-update --history failed");
            break;
        }
        peakMb = std::max(peakMb, static_cast<double>(usage.ru_maxrss) / 1024);
    }
    state.counters["attempts"] = static_cast<double>(state.range(0));
    state.counters["maxrss_mb"] = peakMb;
}
BENCHMARK_CAPTURE(BM_HistoryOutput, table, "")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HistoryOutput, csv, "--csv")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HistoryOutput, json, "--json")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The relay's road to a server: range(0) unsent records sent in batches (as the relay does)
// or one statement each, through a server of the benchmark's own.
void BM_RelayToServer(benchmark::State& state, bool batched)
{
    static CPostgresServer* server = []
    {
        auto* made = new CPostgresServer();
        std::string error;
        if (!made->Start(error))
        {
            std::fprintf(stderr, "history_bench: %s\n", error.c_str());
        }
        return made;
    }();
    ServerConnInfo info;
    std::string error;
    ParseServerConnInfo(server->ConnInfo(), info, error);
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        server->Query("DROP TABLE IF EXISTS lumo_update_history;"
                      "DROP TABLE IF EXISTS lumo_update_history_schema");
        const CTestFolder folder;
        CLocalHistory outbox(folder / "h.sqlite3", true);
        for (int n = 0; n < count; ++n)
        {
            AttemptRecord record;
            record.attemptId = FormatText("00000000-0000-4000-8000-%012d", n);
            record.revision = 3;
            record.startedAt = "2026-12-16T10:00:00.000Z";
            record.endedAt = "2026-12-16T10:00:20.000Z";
            record.host = "bench";
            record.programVersion = "7.11";
            record.frontEnd = kFrontEndWatch;
            record.unitPath = "usb:1-4.2:1.0";
            record.serial = "SN-" + std::to_string(n % 100);
            record.resultCode = 0;
            record.resultText = "Successfully updated the Vantor Plus Display.";
            outbox.Record(record);
        }
        CServerHistory history(info);
        if (!history.Connect(error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        state.ResumeTiming();
        bool sent = true;
        if (batched)
        {
            sent = CHistoryRelay::SendOutbox(outbox, history, error);
        }
        else
        {
            // The same road, but a statement for every record.
            std::vector<AttemptRecord> batch;
            while (sent && outbox.Unsent(500, batch) && !batch.empty())
            {
                for (const AttemptRecord& record : batch)
                {
                    sent = sent && history.Send({record}, error);
                }
                sent = sent && outbox.MarkSent(batch);
            }
        }
        if (!sent)
        {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_RelayToServer, batched, true)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_RelayToServer, one_statement_a_record, false)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Seconds per run of each JSON writer, for the ratio printed at the end.
std::map<bool, double> g_writerSeconds;

void BM_HistoryJsonWriter(benchmark::State& state, bool literal)
{
    std::vector<AttemptRecord> records(100000);
    for (std::size_t n = 0; n < records.size(); ++n)
    {
        AttemptRecord& record = records[n];
        record.attemptId = FormatText("00000000-0000-4000-8000-%012zu", n);
        record.startedAt = "2026-12-16T10:00:00.000Z";
        record.endedAt = "2026-12-16T10:00:20.000Z";
        record.host = "station-" + std::to_string(n % 20);
        record.programVersion = "7.11";
        record.frontEnd = kFrontEndWatch;
        record.unitPath = "usb:1-4." + std::to_string(n % kUnits) + ":1.0";
        record.usbBus = 1;
        record.usbPorts = "4." + std::to_string(n % kUnits);
        record.serial = FormatText("SN-%06zu", n % kUnits);
        record.machineType = 2;
        record.versionBefore = 0x07000500;
        record.bootCode = false;
        record.versionWritten = 0x07000B00;
        record.resultCode = 0;
        record.resultText = "Successfully updated the Vantor Plus Display.";
        record.bytesWritten = 3931904;
        record.verified = n % 2 == 0;
        record.durationMs = 21000;
    }
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const auto writer = literal ? NewHistoryJsonObjectWriter() : NewHistoryJsonWriter();
        const std::string out = WriteAll(*writer, records);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    g_writerSeconds[literal] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK_CAPTURE(BM_HistoryJsonWriter, fast, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HistoryJsonWriter, literal, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_writerSeconds.size() == 2)
    {
        std::printf("JSON writer over 100,000 records: fast %.1f ms, literal %.1f ms, "
                    "ratio %.2f\n",
                    g_writerSeconds[false] * 1000, g_writerSeconds[true] * 1000,
                    g_writerSeconds[true] / g_writerSeconds[false]);
    }
    return 0;
}
