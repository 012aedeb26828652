// lumo-update against one display-unit-sim serving 1, 2, 4, 8, 16 and 32 units (--all from two
// on): the wall time of a run (the two 1000 ms pauses of every attempt included), its ratio to
// one unit's, the CPU per exchange of both processes, and their peak memory (RSS). The number
// of exchanges of one update is counted once, from the packets a verbose simulator logs.
//
// BM_ListStoppedUnits: --list over 16, 20 and 64 units whose simulator has stopped (SIGSTOP),
// listed five times in a row: the later listings meet the connections the earlier ones left
// in the stopped simulator's queues. The mean and the longest listing are printed, and the
// fewest units a listing said did not answer (every one of them should be).
//
// --baseline=BUILD runs the lumo-update and display-unit-sim of another build folder (say, one of
// the previous version) beside this build's, size by size in the same run, and prints both.
#include "SimProcess.h"
#include "TestFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{

constexpr int64_t kUnitCounts[] = {1, 2, 4, 8, 16, 32};
constexpr int64_t kStoppedUnitCounts[] = {16, 20, 64};

struct Programs
{
    std::string name; // "this-build" or "baseline"
    std::string update;
    std::string sim;
};

double CpuSeconds(const rusage& usage)
{
    const auto seconds = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run
{
    int status = -1;
    double seconds = 0;
    rusage usage{};
};

// Runs lumo-update with args against the units of folder; its output goes to output (thrown
// away by default).
Run LumoUpdate(const std::string& program, const CTestFolder& folder,
               const std::vector<std::string>& options, const std::string& output = "/dev/null")
{
    std::vector<std::string> args = {"env",
                                     "LUMO_SIM_DIR=" + (folder / "units").string(),
                                     "HOME=" + folder.Path().string(),
                                     "XDG_DOCUMENTS_DIR=",
                                     "XDG_CONFIG_HOME=" + folder.Path().string(),
                                     program};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
    {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, "/usr/bin/env", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        return run;
    }
    int status = 0;
    // env replaces itself with lumo-update: these are lumo-update's figures.
    if (::wait4(pid, &status, 0, &run.usage) == pid && WIFEXITED(status))
    {
        run.status = WEXITSTATUS(status);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// A simulator serving units in a fresh folder.
struct ServedUnits
{
    // group: CSimProcess::Group::Own for a simulator to be stopped.
    bool Start(const Programs& programs, int64_t units, bool verbose,
               CSimProcess::Group group = CSimProcess::Group::Shared)
    {
        std::filesystem::create_directory(folder / "units");
        std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);
        std::vector<std::string> args = {"--dir", (folder / "units").string(), "--units",
                                         std::to_string(units)};
        if (verbose)
        {
            args.push_back("--verbose");
        }
        return sim.Start(programs.sim, args, group) && sim.FirstLine().rfind("ready:", 0) == 0;
    }

    CTestFolder folder;
    CSimProcess sim;
};

std::vector<std::string> UpdateOptions(int64_t units)
{
    return units == 1 ? std::vector<std::string>{} : std::vector<std::string>{"--all"};
}

// The exchanges of one unit's update: the packets a verbose simulator logs for it.
int64_t ExchangesPerUpdate(const Programs& programs)
{
    ServedUnits served;
    if (!served.Start(programs, 1, true) ||
        LumoUpdate(programs.update, served.folder, UpdateOptions(1)).status != 0)
    {
        return 0;
    }
    served.sim.Stop(SIGTERM);
    std::istringstream lines(served.sim.Errors());
    int64_t packets = 0;
    for (std::string line; std::getline(lines, line);)
    {
        packets += line.find(" seq ") != std::string::npos ? 1 : 0;
    }
    return packets;
}

struct Row
{
    double seconds = 0;     // mean wall time of a run
    double hostCpu = 0;     // lumo-update's CPU, all runs
    double simCpu = 0;      // display-unit-sim's CPU, its whole life
    double exchanges = 0;   // all runs
    double hostPeakMiB = 0; // the largest of the runs
    double simPeakMiB = 0;
};

std::map<std::string, std::map<int64_t, Row>> g_rows; // by programs, then units
std::map<std::string, int64_t> g_exchangesPerUpdate;

void BM_UpdateUnits(benchmark::State& state, const Programs& programs)
{
    const int64_t units = state.range(0);
    int64_t& perUpdate = g_exchangesPerUpdate[programs.name];
    if (perUpdate == 0)
    {
        perUpdate = ExchangesPerUpdate(programs);
    }
    ServedUnits served;
    if (perUpdate == 0 || !served.Start(programs, units, false))
    {
        state.SkipWithError("display-unit-sim did not start or serve one update");
        return;
    }
    Row row;
    double total = 0;
    for (auto _ : state)
    {
        const Run run = LumoUpdate(programs.update, served.folder, UpdateOptions(units));
        if (run.status != 0)
        {
            state.SkipWithError("the update failed");
            break;
        }
        state.SetIterationTime(run.seconds);
        total += run.seconds;
        row.hostCpu += CpuSeconds(run.usage);
        row.hostPeakMiB =
            std::max(row.hostPeakMiB, static_cast<double>(run.usage.ru_maxrss) / 1024.0);
    }
    served.sim.Stop(SIGTERM);
    const auto iterations = static_cast<double>(state.iterations());
    row.seconds = total / iterations;
    row.simCpu = CpuSeconds(served.sim.Usage());
    row.simPeakMiB = static_cast<double>(served.sim.Usage().ru_maxrss) / 1024.0;
    row.exchanges = iterations * static_cast<double>(units * perUpdate);
    g_rows[programs.name][units] = row;
    state.counters["units"] = static_cast<double>(units);
    state.counters["cpu_us_per_exchange"] = (row.hostCpu + row.simCpu) * 1e6 / row.exchanges;
}

struct ListingRow
{
    double meanSeconds = 0;
    double longestSeconds = 0;
    long fewestCounted = -1; // the fewest units a listing said did not answer (-1: none ran)
};

std::map<std::string, std::map<int64_t, ListingRow>> g_listings; // by programs, then units

// The number in the listing's last lines "<n> unit(s) did not answer."; 0 when there is none.
long CountedUnanswered(const std::string& text)
{
    const std::size_t end = text.find(" did not answer.");
    if (end == std::string::npos)
    {
        return 0;
    }
    const std::size_t begin = text.rfind('\n', end);
    return std::atol(text.c_str() + (begin == std::string::npos ? 0 : begin + 1));
}

void BM_ListStoppedUnits(benchmark::State& state, const Programs& programs)
{
    const int64_t units = state.range(0);
    ServedUnits served;
    if (!served.Start(programs, units, false, CSimProcess::Group::Own))
    {
        state.SkipWithError("display-unit-sim did not start");
        return;
    }
    served.sim.Signal(SIGSTOP);
    ListingRow row;
    for (auto _ : state)
    {
        const std::filesystem::path listed = served.folder / "listed.txt";
        const Run run = LumoUpdate(programs.update, served.folder, {"--list"}, listed);
        std::ifstream file(listed);
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        if (run.status != 0 || text.find("No display unit is present.") != std::string::npos)
        {
            std::fputs(text.c_str(), stderr);
            state.SkipWithError("the listing failed or saw no unit");
            break;
        }
        const long counted = CountedUnanswered(text);
        state.SetIterationTime(run.seconds);
        row.meanSeconds += run.seconds;
        row.longestSeconds = std::max(row.longestSeconds, run.seconds);
        row.fewestCounted = row.fewestCounted < 0 ? counted : std::min(row.fewestCounted, counted);
    }
    served.sim.Signal(SIGCONT);
    served.sim.Stop(SIGTERM);
    row.meanSeconds /= static_cast<double>(state.iterations());
    g_listings[programs.name][units] = row;
    state.counters["units"] = static_cast<double>(units);
}

std::string Load()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void PrintTable(const std::string& name, const std::map<int64_t, Row>& rows)
{
    if (rows.count(1) == 0 || rows.at(1).seconds <= 0)
    {
        return;
    }
    std::printf("\n%s: %lld exchanges per update\n", name.c_str(),
                static_cast<long long>(g_exchangesPerUpdate[name]));
    std::printf(
        "units  wall s  ratio  CPU us/exchange (host + sim)  peak MiB host  peak MiB sim\n");
    for (const auto& [units, row] : rows)
    {
        std::printf("%5lld  %6.2f  %5.2f  %6.1f (%5.1f + %5.1f)        %13.1f  %12.1f\n",
                    static_cast<long long>(units), row.seconds, row.seconds / rows.at(1).seconds,
                    (row.hostCpu + row.simCpu) * 1e6 / row.exchanges,
                    row.hostCpu * 1e6 / row.exchanges, row.simCpu * 1e6 / row.exchanges,
                    row.hostPeakMiB, row.simPeakMiB);
    }
}

void PrintListings(const std::string& name, const std::map<int64_t, ListingRow>& rows)
{
    if (rows.empty())
    {
        return;
    }
    std::printf("\n%s: --list over stopped units, five listings in a row\n", name.c_str());
    std::printf("units  mean s  longest s  fewest said not to answer\n");
    for (const auto& [units, row] : rows)
    {
        std::printf("%5lld  %6.2f  %9.2f  %25ld\n", static_cast<long long>(units), row.meanSeconds,
                    row.longestSeconds, row.fewestCounted);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<Programs> programs = {{"this-build", LUMO_UPDATE, DISPLAY_UNIT_SIM}};
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = "--baseline=";
        if (std::strncmp(argv[i], option.c_str(), option.size()) != 0)
        {
            std::fprintf(stderr, "depot_bench: unknown option %s (--baseline=BUILD_FOLDER)\n",
                         argv[i]);
            return 2;
        }
        const std::filesystem::path build = argv[i] + option.size();
        programs.push_back({"baseline", build / "cli/lumo-update", build / "sim/display-unit-sim"});
    }
    for (const int64_t units : kUnitCounts)
    {
        for (const Programs& each : programs)
        {
            benchmark::RegisterBenchmark(("BM_UpdateUnits/" + each.name).c_str(), BM_UpdateUnits,
                                         each)
                ->Arg(units)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(3);
        }
    }
    for (const int64_t units : kStoppedUnitCounts)
    {
        for (const Programs& each : programs)
        {
            benchmark::RegisterBenchmark(("BM_ListStoppedUnits/" + each.name).c_str(),
                                         BM_ListStoppedUnits, each)
                ->Arg(units)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(5);
        }
    }
    const std::string loadBefore = Load();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nload (1, 5, 15 min) before: %s, after: %s\n", loadBefore.c_str(),
                Load().c_str());
    for (const Programs& each : programs)
    {
        PrintTable(each.name, g_rows[each.name]);
        PrintListings(each.name, g_listings[each.name]);
    }
    return 0;
}
