/*
 * Takes one simulated unit from the parsed options to an exit status. The dump folder is prepared
 * before anything is set up, the gadget is made, bound and served in an inner scope, and the
 * packet counts and the dump are read once that scope has ended. The unit is declared outside the
 * scope because the server only refers to it and the dump still needs it.
 */
#include "RunGadget.h"

#include "ConfigfsGadget.h"
#include "GadgetServer.h"
#include "MemoryDump.h"
#include "SimulatedUnit.h"

#include <iostream>

int RunGadget(const SimCommandLine& options, int stopFd,
              const std::function<void(const std::string&)>& log)
{
    const std::string& name = options.names.front();
    std::string reason;
    if (!options.dumpFolder.empty() && !PrepareDumpFolder(options.dumpFolder, reason))
    {
        log("display-unit-sim: --dump: " + reason);
        return 2;
    }
    SimUnitSetup setup = UnitSetup(options, 0);
    // Copied out first: the next line moves setup.config into the unit, and the gadget settings
    // still need the serial.
    const std::string serial = setup.config.serial;
    CSimulatedUnit unit(std::move(setup.config), CFaultPlan(std::move(setup.faults)));
    unit.SetLog(log, options.verbose ? CSimulatedUnit::LogSink(log) : CSimulatedUnit::LogSink());

    int status = 0;
    {
        // Declared before the server, which keeps a reference to it, so it is destroyed after it.
        CConfigfsGadget gadget;
        GadgetSettings settings;
        settings.name = name;
        settings.controller = options.gadget.controller;
        settings.fullSpeedOnly = options.gadget.fullSpeed;
        settings.serialNumber = serial;
        CGadgetServer server(unit, gadget, options.gadget.stallAt, log);
        // The || stops at the first step that fails, so reason belongs to that step.
        if (!gadget.Make(settings, reason) || !server.Open(unit.InterfaceClass(), reason) ||
            !gadget.Bind(reason))
        {
            log("display-unit-sim: " + reason);
            return 1;
        }
        std::cout << "ready: usb " << name << " on " << gadget.Controller() << std::endl;
        server.Serve(stopFd);
    }
    log(name + ": " + std::to_string(unit.PacketsTaken()) + " packets taken, " +
        std::to_string(unit.Resets()) + " resets");

    if (!options.dumpFolder.empty())
    {
        std::vector<std::string> verdicts;
        if (!WriteMemoryDump(unit, options.dumpFolder, verdicts, reason))
        {
            log("display-unit-sim: --dump: " + reason);
            status = 1;
        }
        for (const std::string& verdict : verdicts)
        {
            log(name + ": " + verdict);
        }
    }
    return status;
}
