// The console front end's command line.
#pragma once

#include "HistoryQuery.h"
#include "UnitSelector.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// --read ADDRESS LENGTH FILE: save LENGTH bytes of the unit's memory from ADDRESS in FILE ("-":
// standard output).
struct ReadRequest
{
    uint32_t address = 0;
    uint32_t length = 0;
    std::string file;
};

struct ConsoleOptions
{
    bool list = false;        // --list: show the units present and stop
    bool yes = false;         // --yes: agree to a downgrade without asking
    bool help = false;        // --help
    bool version = false;     // --version
    bool all = false;         // --all: update every unit present at once
    bool watch = false;       // --watch: a station, updating each unit as it is plugged in
    bool verify = false;      // --verify: read every written payload back and compare
    bool ignorePower = false; // --ignore-power: write on a low battery all the same
    bool quiet = false;       // --quiet: only the result and the errors of a single update
    bool json = false; // --json: JSON for scripts (--list, --all, --history; an update's events)
    std::optional<UnitSelector> device; // --device PATH|serial:SN: this unit, not the first
    std::vector<UnitSelector>
        only; // --only PATH|serial:SN (repeatable): the units a station serves
    std::optional<ReadRequest> read;
    bool captureSamples = false;      // --capture-samples: record the unit's sample data
    bool overwrite = false;           // --overwrite: a capture may empty earlier sample files
    std::optional<uint32_t> findFile; // --find-file ID: show the unit's file entry ID
    bool history = false;             // --history: show the recorded attempts and stop
    // --since DATE, --unit PATH|serial:SN, --limit N and --result OUTCOME: the attempts that
    // --history reads.
    HistoryFilter historyFilter;
    std::string unit;          // --unit as given, which a report names
    bool csv = false;          // --csv: --history as CSV
    bool wide = false;         // --wide: whole rows on a terminal too
    std::string report;        // --report FILE: --history as an HTML report in FILE
    std::string historyServer; // --history-server CONNINFO, as given (checked when opened)
};

// The most bytes --read saves in one go.
constexpr uint32_t kMaxReadLength = 256U << 20;

// Parses the arguments after the program name. On a mistake returns nothing and sets error to
// one line.
std::optional<ConsoleOptions> ParseCommandLine(const std::vector<std::string>& args,
                                               std::string& error);

// The --help text.
const char* ConsoleUsage();

// The exit status of a run that a wrong command line stops: apart from an update's result
// codes (0-6), so that a script tells its own mistake from a unit's failure.
constexpr int kWrongCommandLineStatus = 64;

// The command line as the program meets it: the options of a run that goes on, or the exit
// status of a run that the command line alone ends (then without options): after a mistake
// kWrongCommandLineStatus, with "lumo-update: <what is wrong>" on err; after --help 0, with
// the usage on out.
struct CommandLineOutcome
{
    std::optional<ConsoleOptions> options;
    int exitStatus = 0;
};
CommandLineOutcome ReadCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                   std::FILE* err);
