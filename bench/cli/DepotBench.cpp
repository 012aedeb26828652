// lumo-update --all against one display-unit-sim serving 8 units, and a single unit's update,
// in the same run: wall time of each (the two 1000 ms pauses of every attempt included), the
// ratio of the two, and the peak memory (RSS) of the lumo-update process.
#include "SimProcess.h"
#include "TestFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace
{

// The defaults describe a failed run: status stays -1 when the spawn fails or a signal ends the
// process, and BM_UpdateUnits takes every status but 0 as a failure.
struct Run
{
    int status = -1;
    double seconds = 0;
    double peakMiB = 0;
};

// Runs lumo-update with args against the units of folder; its output is thrown away.
Run LumoUpdate(const CTestFolder& folder, const std::vector<std::string>& options)
{
    // env adds the NAME=value arguments to the environment it inherits and runs the first argument
    // that is not one, so LUMO_UPDATE must follow the assignments and the options must follow it.
    std::vector<std::string> args = {"env",
                                     "LUMO_SIM_DIR=" + (folder / "units").string(),
                                     "HOME=" + folder.Path().string(),
                                     "XDG_DOCUMENTS_DIR=",
                                     "XDG_CONFIG_HOME=" + folder.Path().string(),
                                     LUMO_UPDATE};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // posix_spawn wants pointers to writable characters, ended by a null pointer. These point into
    // the strings of args, so args must not grow or change from here on.
    for (std::string& arg : args)
    {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    // The time runs from before the spawn until wait4 has returned, so starting env and the
    // program is part of it.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, "/usr/bin/env", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number directly, and on failure there is no child to wait for.
    if (spawned != 0)
    {
        return run;
    }
    int status = 0;
    rusage usage{};
    // env runs lumo-update in its own process: this is lumo-update's own peak, not the sim's.
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
    {
        run.status = WEXITSTATUS(status);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux gives ru_maxrss in KiB: 51200 becomes 50 MiB.
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

// Filled by BM_UpdateUnits and read by main once the benchmarks have run.
std::map<int64_t, double> g_meanSeconds; // by number of units

void BM_UpdateUnits(benchmark::State& state)
{
    const int64_t units = state.range(0);
    CTestFolder folder;
    std::filesystem::create_directory(folder / "units");
    std::filesystem::permissions(folder / "units", std::filesystem::perms::owner_all);
    // Declared after folder and so destroyed before it, on the early return as well: the folder
    // outlasts the simulator that serves from it.
    CSimProcess sim;
    if (!sim.Start(DISPLAY_UNIT_SIM,
                   {"--dir", (folder / "units").string(), "--units", std::to_string(units)}) ||
        sim.FirstLine().rfind("ready:", 0) != 0)
    {
        state.SkipWithError("display-unit-sim did not start");
        return;
    }
    // One unit is updated by the plain command, so the ratio compares --all with an ordinary
    // single update.
    const std::vector<std::string> options =
        units == 1 ? std::vector<std::string>{} : std::vector<std::string>{"--all"};
    double total = 0;
    double peak = 0;
    for (auto _ : state)
    {
        const Run run = LumoUpdate(folder, options);
        if (run.status != 0)
        {
            state.SkipWithError("the update failed");
            break;
        }
        // The benchmark is registered with UseManualTime, so this value is the time reported; the
        // work is done in a child process, whose CPU time the benchmark's own clock would miss.
        state.SetIterationTime(run.seconds);
        total += run.seconds;
        peak = std::max(peak, run.peakMiB);
    }
    sim.Stop(SIGTERM);
    const double mean = total / static_cast<double>(state.iterations());
    g_meanSeconds[units] = mean;
    state.counters["units"] = static_cast<double>(units);
    state.counters["peak_rss_MiB"] = peak;
    // A mean of 4.0 s for 8 units gives 0.5 s per unit.
    state.counters["s_per_unit"] = mean / static_cast<double>(units);
}

} // namespace

BENCHMARK(BM_UpdateUnits)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter can leave out either size, and then there is no ratio to print. With 4.5
    // s for eight units and 3.0 s for one, the ratio is 1.50.
    if (g_meanSeconds.count(1) != 0 && g_meanSeconds.count(8) != 0 && g_meanSeconds[1] > 0)
    {
        std::printf("8 units with --all: %.2f s; one unit: %.2f s; ratio %.2f (goal: at most "
                    "1.5)\n",
                    g_meanSeconds[8], g_meanSeconds[1], g_meanSeconds[8] / g_meanSeconds[1]);
    }
    return 0;
}
