// The command line of display-unit-sim.
#pragma once

#include "FaultPlan.h"
#include "SimulatedUnit.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the options after "--unit K" set for unit K alone, on top of what every unit has.
struct SimUnitScope
{
    std::optional<uint32_t> machineType;
    std::optional<uint32_t> softwareVersion;
    bool bootCode = false;
    std::optional<std::string> serial; // --serial S, or empty for --no-serial
    std::vector<FaultRule> faults;
};

struct SimCommandLine
{
    std::filesystem::path folder;            // empty: the default simulator folder
    std::vector<std::string> names;          // one unit per name
    SimUnitConfig unit;                      // identity and contents shared by every unit
    std::vector<FaultRule> faults;           // given to every unit
    std::optional<std::string> serial;       // every unit's --serial (empty: --no-serial);
                                             // none given: DefaultSimSerial of its name
    std::map<uint32_t, SimUnitScope> scoped; // by unit index (0 = the first name)
    bool verbose = false;                    // one line per packet
    std::filesystem::path dumpFolder;        // empty: no dump
    bool help = false;

    // --gadget: the one unit is served as a USB device (configfs and FunctionFS) instead.
    struct Gadget
    {
        bool enabled = false;
        std::string controller;          // --udc NAME; empty: the first one present
        bool fullSpeed = false;          // --full-speed
        std::optional<uint32_t> stallAt; // --stall-at N
    } gadget;
};

// Parses the arguments after the program name. False with one line in error (without the
// program name) when they are not valid.
bool ParseSimCommandLine(const std::vector<std::string>& arguments, SimCommandLine& result,
                         std::string& error);

// The identity and faults of the unit at index: those of every unit, then its own.
struct SimUnitSetup
{
    SimUnitConfig config;
    std::vector<FaultRule> faults;
};
SimUnitSetup UnitSetup(const SimCommandLine& options, uint32_t index);

// The serial number of a unit named name when none is given: "SIM-" and the name, so that a unit
// keeps it every time it is served and units of different names differ.
std::string DefaultSimSerial(const std::string& name);

// The text of --help.
std::string SimUsage();
