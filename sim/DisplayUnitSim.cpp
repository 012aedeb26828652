// display-unit-sim: serves simulated display units on the simulator transport, or one as a USB
// gadget.
#include "MemoryDump.h"
#include "RunGadget.h"
#include "SimCommandLine.h"
#include "SimFolder.h"
#include "SimServer.h"
#include "SimulatedUnit.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

namespace
{

constexpr const char* kProgram = "display-unit-sim";

void LogLine(const std::string& line)
{
    std::cerr << line << '\n' << std::flush;
}

// A descriptor that becomes readable when SIGINT or SIGTERM arrives; the two signals are
// blocked so that they reach only it.
CUniqueFd StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
    {
        return {};
    }
    return CUniqueFd(signalfd(-1, &signals, SFD_CLOEXEC));
}

int Run(const SimCommandLine& options)
{
    const std::filesystem::path folder =
        options.folder.empty() ? DefaultSimFolder() : options.folder;
    std::string reason;
    if (!EnsurePrivateFolder(folder, ::getuid(), reason))
    {
        std::cerr << kProgram << ": " << reason << '\n';
        return 1;
    }
    const bool several = options.names.size() > 1;
    if (!options.dumpFolder.empty())
    {
        for (const std::string& name : options.names)
        {
            const auto target = several ? options.dumpFolder / name : options.dumpFolder;
            if (!PrepareDumpFolder(target, reason))
            {
                std::cerr << kProgram << ": --dump: " << reason << '\n';
                return 2;
            }
        }
    }

    CUniqueFd stop = StopSignals();
    if (!stop.IsValid())
    {
        std::cerr << kProgram << ": cannot watch for SIGINT and SIGTERM\n";
        return 1;
    }

    std::vector<std::unique_ptr<CSimulatedUnit>> units;
    CSimServer server(LogLine);
    for (const std::string& name : options.names)
    {
        SimUnitConfig config = options.unit;
        config.name = name;
        units.push_back(
            std::make_unique<CSimulatedUnit>(std::move(config), CFaultPlan(options.faults)));
        units.back()->SetLog(LogLine, options.verbose ? CSimulatedUnit::LogSink(LogLine)
                                                      : CSimulatedUnit::LogSink());
        if (!server.AddUnit(folder / name, *units.back(), reason))
        {
            std::cerr << kProgram << ": " << reason << '\n';
            return 1;
        }
    }

    std::string ready = "ready:";
    for (const auto& path : server.SocketPaths())
    {
        ready += ' ';
        ready += path.string();
    }
    std::cout << ready << std::endl;

    server.Serve(stop.Get());

    int status = 0;
    if (!options.dumpFolder.empty())
    {
        for (const auto& unit : units)
        {
            const auto target =
                several ? options.dumpFolder / unit->Config().name : options.dumpFolder;
            std::vector<std::string> verdicts;
            if (!WriteMemoryDump(*unit, target, verdicts, reason))
            {
                std::cerr << kProgram << ": --dump: " << reason << '\n';
                status = 1;
            }
            for (const std::string& verdict : verdicts)
            {
                LogLine(unit->Config().name + ": " + verdict);
            }
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    SimCommandLine options;
    std::string error;
    if (!ParseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error))
    {
        std::cerr << kProgram << ": " << error << " (see --help)\n";
        return 2;
    }
    if (options.help)
    {
        std::cout << SimUsage();
        return 0;
    }
    if (options.gadget.enabled)
    {
        const CUniqueFd stop = StopSignals();
        return RunGadget(options, stop.Get(), LogLine);
    }
    return Run(options);
}
