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
#include <mutex>

namespace
{

constexpr const char* kProgram = "display-unit-sim";

// Called from every thread that serves units: each line goes out whole.
void LogLine(const std::string& line)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    std::cerr << line << '\n' << std::flush;
}

sigset_t StopSignalSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// A descriptor that becomes readable when SIGINT, SIGTERM or SIGHUP arrives; the signals are
// blocked so that they reach only it.
CUniqueFd StopSignals()
{
    const sigset_t signals = StopSignalSet();
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
    {
        return {};
    }
    return CUniqueFd(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

// Takes the signal that stopped serving and lets the next one end the program at once, so a
// second signal cuts a long dump short.
void LetTheNextSignalEnd(int stopFd)
{
    // The signal is only taken off the queue: an empty queue or an error leaves nothing to do.
    signalfd_siginfo info{};
    if (::read(stopFd, &info, sizeof info) < 0)
    {
        info.ssi_signo = 0;
    }
    const sigset_t signals = StopSignalSet();
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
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
        std::cerr << kProgram << ": cannot watch for SIGINT, SIGTERM and SIGHUP\n";
        return 1;
    }

    std::vector<std::unique_ptr<CSimulatedUnit>> units;
    auto server = std::make_unique<CSimServer>(LogLine);
    for (uint32_t index = 0; index < options.names.size(); ++index)
    {
        SimUnitSetup setup = UnitSetup(options, index);
        const std::string name = setup.config.name;
        units.push_back(std::make_unique<CSimulatedUnit>(std::move(setup.config),
                                                         CFaultPlan(std::move(setup.faults))));
        units.back()->SetLog(LogLine, options.verbose ? CSimulatedUnit::LogSink(LogLine)
                                                      : CSimulatedUnit::LogSink());
        if (!server->AddUnit(folder / name, *units.back(), reason))
        {
            std::cerr << kProgram << ": " << reason << '\n';
            return 1;
        }
    }

    std::string ready = "ready:";
    for (const auto& path : server->SocketPaths())
    {
        ready += ' ';
        ready += path.string();
    }
    std::cout << ready << std::endl;

    server->Serve(stop.Get());
    server.reset(); // the sockets go before the dump: nobody can reach the units any more
    LetTheNextSignalEnd(stop.Get());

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
