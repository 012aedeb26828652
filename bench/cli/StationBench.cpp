// lumo-update --watch as a production line runs it, against display-unit-sim units (one process
// each) plugged in and unplugged: how long the station takes to notice a new unit, and whether
// its memory, threads and open files stay flat over a few hundred attempts. Prints figures.
//
//   station_bench [ATTEMPTS]   (default 300; a multiple of the 10 units plugged in at a time)
#include "SimProcess.h"
#include "TestFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kUnitsAtATime = 10;

struct Figures
{
    long rssKiB = 0;
    std::size_t threads = 0;
    std::size_t files = 0;
};

// Reads the figures from the process's folder under /proc, so the process must still be running:
// iterating over a missing folder throws.
Figures FiguresOf(pid_t pid)
{
    Figures figures;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc / "status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind("VmRSS:", 0) == 0)
        {
            // Drops the six characters of "VmRSS:"; stol skips the blanks before the number and
            // stops at the unit behind it.
            figures.rssKiB = std::stol(line.substr(6));
        }
    }
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(proc / "task"))
    {
        ++figures.threads;
    }
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(proc / "fd"))
    {
        ++figures.files;
    }
    return figures;
}

// The station and the simulators meet in the units folder under m_folder. Members are destroyed in
// reverse order, so m_folder, declared first, outlives the process objects.
class CBench
{
public:
    bool Start()
    {
        std::filesystem::create_directory(m_folder / "units");
        std::filesystem::permissions(m_folder / "units", std::filesystem::perms::owner_all);
        // env sets the variables and then replaces itself with lumo-update under the same pid, so
        // Pid() and the signal in Stop() concern the station itself.
        return m_station.Start("/usr/bin/env",
                               {"LUMO_SIM_DIR=" + (m_folder / "units").string(),
                                "HOME=" + m_folder.Path().string(),
                                "XDG_DOCUMENTS_DIR=", "XDG_CONFIG_HOME=" + m_folder.Path().string(),
                                LUMO_UPDATE, "--watch"});
    }

    // Plugs the unit in; the moment its socket is served.
    Clock::time_point Plug(const std::string& name)
    {
        auto& sim = m_units[name];
        sim = std::make_unique<CSimProcess>();
        sim->Start(DISPLAY_UNIT_SIM, {"--dir", (m_folder / "units").string(), "--name", name});
        const std::string ready = sim->FirstLine();
        // Taken before the line is checked, so that the check does not shorten the measured delay.
        const auto served = Clock::now();
        if (ready.rfind("ready:", 0) != 0)
        {
            std::fprintf(stderr, "display-unit-sim did not start: %s\n", sim->Errors().c_str());
            std::exit(1);
        }
        return served;
    }

    void Unplug(const std::string& name)
    {
        // The name must be plugged in: at() throws for an unknown one.
        m_units.at(name)->Stop(SIGTERM);
        m_units.erase(name);
    }

    std::string Path(const std::string& name) const
    {
        return "sim:" + (m_folder / "units" / name).string();
    }

    // Reads the station's lines until line has come times times in all.
    void WaitFor(const std::string& line, int times = 1)
    {
        // Counts run over the station's whole life and are not reset, so a caller waiting for a
        // repeated line passes the total: in round 3 a unit's line must have come 3 times. Lines
        // read while waiting for another are counted too, so units may finish in any order.
        while (m_seen[line] < times)
        {
            const std::string next = m_station.NextLine();
            // An empty string is taken as the end of the station's output and ends the bench with
            // status 1.
            if (next.empty())
            {
                std::fprintf(stderr, "the station stopped before \"%s\"\n%s", line.c_str(),
                             m_station.Errors().c_str());
                std::exit(1);
            }
            ++m_seen[next];
        }
    }

    pid_t Pid() const { return m_station.Pid(); }

    int Stop() { return m_station.Stop(SIGINT); }

private:
    CTestFolder m_folder;
    CSimProcess m_station;
    std::map<std::string, std::unique_ptr<CSimProcess>> m_units;
    std::map<std::string, int> m_seen; // the station's lines, counted
};

// Appended to Path(); WaitFor compares whole lines, so this must match the station's text exactly,
// both blanks after "updated" included.
const char kUpdated[] = ": updated  Successfully updated the Vantor Plus Display.";

void Print(const char* when, const Figures& figures)
{
    std::printf("%-28s RSS %6ld KiB  threads %3zu  open files %3zu\n", when, figures.rssKiB,
                figures.threads, figures.files);
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is no number gives 0 and is raised to 10, so at least one round runs and the first
    // figures get filled in.
    const int attempts = argc > 1 ? std::max(kUnitsAtATime, std::atoi(argv[1])) : 300;
    CBench bench;
    if (!bench.Start())
    {
        std::fprintf(stderr, "lumo-update did not start\n");
        return 1;
    }
    // Waiting here keeps the station's start-up out of the first arrival's time.
    bench.WaitFor("Station: every display unit plugged in is updated (Ctrl+C to stop).");

    // Noticing: one unit at a time, from the moment its socket is served to the station's line.
    std::vector<double> notice;
    for (int i = 1; i <= 20; ++i)
    {
        const auto served = bench.Plug("notice");
        bench.WaitFor(bench.Path("notice") + ": arrived", i);
        // Measured before waiting for the update, so the delay covers the noticing alone.
        notice.push_back(std::chrono::duration<double, std::milli>(Clock::now() - served).count());
        bench.WaitFor(bench.Path("notice") + kUpdated, i);
        bench.Unplug("notice");
        // The same path is used again next time; the station must have seen it leave, or the new
        // unit might not count as an arrival.
        bench.WaitFor(bench.Path("notice") + ": left", i);
    }
    // Sorting puts the extremes at the ends; of 20 values, notice[10], the eleventh, serves as the
    // median.
    std::sort(notice.begin(), notice.end());
    std::printf("new unit noticed after (20 arrivals): min %.1f ms  median %.1f ms  max %.1f ms "
                "(goal: under 1000 ms)\n",
                notice.front(), notice[notice.size() / 2], notice.back());

    // Soak: rounds of kUnitsAtATime units plugged in, updated and unplugged.
    Figures start;
    const auto began = Clock::now();
    // A remainder is dropped: 305 attempts make 30 rounds, and the summary prints 300.
    const int rounds = attempts / kUnitsAtATime;
    for (int round = 1; round <= rounds; ++round)
    {
        for (int unit = 0; unit < kUnitsAtATime; ++unit)
        {
            bench.Plug("unit" + std::to_string(unit));
        }
        // All ten are plugged in before the first wait, so their updates can overlap.
        for (int unit = 0; unit < kUnitsAtATime; ++unit)
        {
            bench.WaitFor(bench.Path("unit" + std::to_string(unit)) + kUpdated, round);
        }
        for (int unit = 0; unit < kUnitsAtATime; ++unit)
        {
            bench.Unplug("unit" + std::to_string(unit));
        }
        for (int unit = 0; unit < kUnitsAtATime; ++unit)
        {
            bench.WaitFor(bench.Path("unit" + std::to_string(unit)) + ": left", round);
        }
        // The baseline comes after one full round, so what the station sets up once for its first
        // units does not look like growth. Both snapshots are taken with every unit gone, which
        // makes them comparable.
        if (round == 1)
        {
            start = FiguresOf(bench.Pid());
        }
    }
    // Has to come before Stop(), while the station's /proc folder still exists.
    const Figures end = FiguresOf(bench.Pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::printf("soak: %d attempts, %d units at a time, %.1f s\n", rounds * kUnitsAtATime,
                kUnitsAtATime, seconds);
    Print("after the first round:", start);
    Print("after the last round:", end);
    const int status = bench.Stop();
    std::printf("station ended with status %d\n", status);
    // Only the station's own status decides the result; the delays and figures are printed without
    // being judged.
    return status == 0 ? 0 : 1;
}
