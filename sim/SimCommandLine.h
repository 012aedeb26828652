// The command line of display-unit-sim.
#pragma once

#include "FaultPlan.h"
#include "SimulatedUnit.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SimCommandLine
{
    std::filesystem::path folder;     // empty: the default simulator folder
    std::vector<std::string> names;   // one unit per name
    SimUnitConfig unit;               // identity and contents shared by every unit
    std::vector<FaultRule> faults;    // given to every unit
    bool verbose = false;             // one line per packet
    std::filesystem::path dumpFolder; // empty: no dump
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

// The text of --help.
std::string SimUsage();
