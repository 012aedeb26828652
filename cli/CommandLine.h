// The console front end's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ConsoleOptions
{
    bool list = false;    // --list: show the units present and stop
    bool yes = false;     // --yes: agree to a downgrade without asking
    bool help = false;    // --help
    bool version = false; // --version
    std::string device;   // --device PATH: update this unit instead of the first
};

// Parses the arguments after the program name. On a mistake returns nothing and sets error to
// one line.
std::optional<ConsoleOptions> ParseCommandLine(const std::vector<std::string>& args,
                                               std::string& error);

// The --help text.
const char* ConsoleUsage();
