#include "CommandLine.h"

#include "HistoryQuery.h"
#include "NumberText.h"

namespace
{

// The three values of --read, checked: a 32-bit address, a length from 1 to kMaxReadLength
// that stays inside the address space, and a file name.
bool ParseRead(const std::vector<std::string>& args, std::size_t& i, ReadRequest& read,
               std::string& error)
{
    if (i + 3 >= args.size())
    {
        error = "--read needs ADDRESS LENGTH FILE";
        return false;
    }
    const auto address = ParseWord(args[i + 1]);
    const auto length = ParseWord(args[i + 2]);
    if (!address)
    {
        error = "--read: '" + args[i + 1] + "' is not an address (0 to 0xFFFFFFFF)";
        return false;
    }
    if (!length || *length == 0 || *length > kMaxReadLength)
    {
        error = "--read: '" + args[i + 2] + "' is not a length from 1 to " +
                std::to_string(kMaxReadLength);
        return false;
    }
    if (uint64_t{*address} + *length > (uint64_t{1} << 32))
    {
        error = "--read: " + args[i + 2] + " bytes from " + args[i + 1] +
                " pass the end of the unit's address space";
        return false;
    }
    if (args[i + 3].empty())
    {
        error = "--read needs a file to write";
        return false;
    }
    read = {*address, *length, args[i + 3]};
    i += 3;
    return true;
}

// The value after an option that takes one.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const char* what,
               std::string& value, std::string& error)
{
    if (i + 1 >= args.size() || args[i + 1].empty())
    {
        error = args[i] + " needs " + what;
        return false;
    }
    value = args[++i];
    return true;
}

} // namespace

std::optional<ConsoleOptions> ParseCommandLine(const std::vector<std::string>& args,
                                               std::string& error)
{
    ConsoleOptions options;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--list" || arg == "-l")
        {
            options.list = true;
        }
        else if (arg == "--yes" || arg == "-y")
        {
            options.yes = true;
        }
        else if (arg == "--help" || arg == "-h")
        {
            options.help = true;
        }
        else if (arg == "--version" || arg == "-V")
        {
            options.version = true;
        }
        else if (arg == "--all" || arg == "-a")
        {
            options.all = true;
        }
        else if (arg == "--watch")
        {
            options.watch = true;
        }
        else if (arg == "--verify")
        {
            options.verify = true;
        }
        else if (arg == "--json")
        {
            options.json = true;
        }
        else if (arg == "--history")
        {
            options.history = true;
        }
        else if (arg == "--csv")
        {
            options.csv = true;
        }
        else if (arg == "--since")
        {
            std::string date;
            if (!TakeValue(args, i, "a date (YYYY-MM-DD)", date, error))
            {
                return std::nullopt;
            }
            const auto since = ParseHistoryDate(date);
            if (!since)
            {
                error = "--since: '" + date +
                        "' is not a date: give YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], in UTC";
                return std::nullopt;
            }
            options.since = *since;
        }
        else if (arg == "--unit")
        {
            if (!TakeValue(args, i, "the path of a unit", options.unit, error))
            {
                return std::nullopt;
            }
        }
        else if (arg == "--report")
        {
            if (!TakeValue(args, i, "the name of the report's file", options.report, error))
            {
                return std::nullopt;
            }
        }
        else if (arg == "--history-server")
        {
            // Never quoted in a message: it might carry a password.
            if (!TakeValue(args, i, "a connection string", options.historyServer, error))
            {
                return std::nullopt;
            }
        }
        else if (arg == "--read")
        {
            ReadRequest read;
            if (!ParseRead(args, i, read, error))
            {
                return std::nullopt;
            }
            options.read = read;
        }
        else if (arg == "--capture-samples")
        {
            options.captureSamples = true;
        }
        else if (arg == "--overwrite")
        {
            options.overwrite = true;
        }
        else if (arg == "--find-file")
        {
            std::string text;
            if (!TakeValue(args, i, "the identifier of a file entry", text, error))
            {
                return std::nullopt;
            }
            options.findFile = ParseWord(text);
            if (!options.findFile)
            {
                error = "--find-file: '" + text + "' is not an identifier (0 to 0xFFFFFFFF)";
                return std::nullopt;
            }
        }
        else if (arg == "--device" || arg.rfind("--device=", 0) == 0)
        {
            std::string path;
            if (arg == "--device")
            {
                if (i + 1 >= args.size())
                {
                    error = "--device needs the path of a unit (see --list)";
                    return std::nullopt;
                }
                path = args[++i];
            }
            else
            {
                path = arg.substr(9);
            }
            if (path.empty())
            {
                error = "--device needs the path of a unit (see --list)";
                return std::nullopt;
            }
            options.device = path;
        }
        else
        {
            error = "unknown argument '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    const int actions = (options.list ? 1 : 0) + (options.all ? 1 : 0) + (options.read ? 1 : 0) +
                        (options.watch ? 1 : 0) + (options.history ? 1 : 0) +
                        (options.captureSamples ? 1 : 0) + (options.findFile ? 1 : 0);
    if (actions > 1)
    {
        error = "give one of --list, --all, --watch, --read, --history, --capture-samples and "
                "--find-file";
        return std::nullopt;
    }
    if (options.overwrite && !options.captureSamples)
    {
        error = "--overwrite goes with --capture-samples";
        return std::nullopt;
    }
    if ((options.captureSamples || options.findFile) &&
        (options.yes || options.verify || options.json || !options.historyServer.empty()))
    {
        error = "--capture-samples and --find-file take --device only";
        return std::nullopt;
    }
    if (options.watch && (!options.device.empty() || options.json))
    {
        error = "--watch updates every unit plugged in, with --yes and --verify only";
        return std::nullopt;
    }
    if (!options.history &&
        (!options.since.empty() || !options.unit.empty() || options.csv || !options.report.empty()))
    {
        error = "--since, --unit, --csv and --report go with --history";
        return std::nullopt;
    }
    if (options.history && (options.yes || options.verify || !options.device.empty()))
    {
        error = "--history only shows attempts: --yes, --verify and --device go with an update";
        return std::nullopt;
    }
    if ((options.json ? 1 : 0) + (options.csv ? 1 : 0) + (options.report.empty() ? 0 : 1) > 1)
    {
        error = "give one of --json, --csv and --report";
        return std::nullopt;
    }
    if (!options.historyServer.empty() && (options.list || options.read))
    {
        error = "--history-server goes with an update or --history";
        return std::nullopt;
    }
    if (options.all && !options.device.empty())
    {
        error = "--all updates every unit; --device names one";
        return std::nullopt;
    }
    if (options.json && !options.list && !options.all && !options.history)
    {
        error = "--json goes with --list, --all or --history";
        return std::nullopt;
    }
    if (options.verify && (options.list || options.read))
    {
        error = "--verify goes with an update";
        return std::nullopt;
    }
    return options;
}

CommandLineOutcome ReadCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                   std::FILE* err)
{
    std::string error;
    CommandLineOutcome outcome;
    outcome.options = ParseCommandLine(args, error);
    if (!outcome.options)
    {
        std::fprintf(err, "lumo-update: %s\n", error.c_str());
        outcome.exitStatus = kWrongCommandLineStatus;
    }
    else if (outcome.options->help)
    {
        std::fputs(ConsoleUsage(), out);
        outcome.options.reset();
    }
    return outcome;
}

const char* ConsoleUsage()
{
    return "usage: lumo-update [--device PATH] [--yes] [--verify] [--history-server CONNINFO]\n"
           "       lumo-update --all [--yes] [--verify] [--json] [--history-server CONNINFO]\n"
           "       lumo-update --watch [--yes] [--verify] [--history-server CONNINFO]\n"
           "       lumo-update --list [--json]\n"
           "       lumo-update [--device PATH] --read ADDRESS LENGTH FILE\n"
           "       lumo-update [--device PATH] --capture-samples [--overwrite]\n"
           "       lumo-update [--device PATH] --find-file ID\n"
           "       lumo-update --history [--since DATE] [--unit PATH]\n"
           "                         [--json | --csv | --report FILE]\n"
           "\n"
           "Updates the display unit of the machine: finds the first unit present (or the one\n"
           "at PATH), identifies it, checks that this update is meant for it, and writes the\n"
           "new software, fonts, screens and splash image into it.\n"
           "\n"
           "  -l, --list     show the units present, with their type and version; a unit that\n"
           "                 does not answer or cannot be opened is shown with why, after the\n"
           "                 units that answer (the first unit shown is the one an update takes)\n"
           "  --device PATH  update the unit at PATH (a path that --list shows)\n"
           "  -a, --all      update every unit present at the same time, each as a single\n"
           "                 update would, and end with a table of the results\n"
           "  --watch        a station: update every unit present, then each unit as it is\n"
           "                 plugged in, once per connection (unplug it and plug it back in to\n"
           "                 update it again), until interrupted; nobody is asked anything\n"
           "  -y, --yes      agree to install an older version over a newer one without asking\n"
           "                 (without it, the question is asked on the terminal, once for all\n"
           "                 the units it concerns with --all, and the answer is No when there\n"
           "                 is no terminal, or with --watch)\n"
           "  --verify       read every payload back after writing it and compare; a\n"
           "                 difference fails the update with result code 4\n"
           "  --json         with --list: the units as a JSON array; with --all: the table as\n"
           "                 JSON on standard output (progress then goes to standard error)\n"
           "  --read ADDRESS LENGTH FILE\n"
           "                 save LENGTH bytes of the unit's memory from ADDRESS (decimal or\n"
           "                 0x hexadecimal) in FILE, which is written whole or not at all\n"
           "  --capture-samples\n"
           "                 record the unit's sample data for its maker: channels 0, 1 and 2,\n"
           "                 cycle after cycle, into SamplesChan0.bin, SamplesChan1.bin and\n"
           "                 Cam.bin in the Samples folder of your documents folder, until a\n"
           "                 key, Ctrl+C or SIGTERM; refused when those files hold samples\n"
           "  --overwrite    with --capture-samples: empty the earlier sample files\n"
           "  --find-file ID show the unit's file entry with identifier ID (decimal or 0x\n"
           "                 hexadecimal): its 16 bytes, or that it has none\n"
           "  --history      show the recorded update attempts, newest first, as a table\n"
           "  --since DATE   with --history: the attempts started then or later (YYYY-MM-DD or\n"
           "                 YYYY-MM-DDTHH:MM[:SS], in UTC)\n"
           "  --unit PATH    with --history: the attempts on the unit at PATH\n"
           "  --csv          with --history: CSV instead of a table (--json: JSON)\n"
           "  --report FILE  with --history: write a report of the attempts to FILE, one\n"
           "                 HTML page with charts that needs no network: the totals and\n"
           "                 yields, the yield over time, the failures by cause, each\n"
           "                 station, the most recent failures and each unit's attempts\n"
           "  --history-server CONNINFO\n"
           "                 also send every attempt to the PostgreSQL database that a line\n"
           "                 of stations shares (libpq's \"host=... dbname=... sslmode=...\" or\n"
           "                 a postgresql:// URI, without a password: that comes from\n"
           "                 PGPASSFILE or ~/.pgpass); with --history, read the line's\n"
           "                 attempts from it. LUMO_HISTORY_SERVER does the same\n"
           "  -V, --version  show the program's version and the version this update installs\n"
           "  -h, --help     show this text\n"
           "\n"
           "Status texts go to standard output, messages with their captions to standard error.\n"
           "With --all and --watch both go to standard output (to standard error with --json),\n"
           "each line after its unit's path, or as one line per unit redrawn in place on a\n"
           "terminal.\n"
           "Every attempt is recorded in TQUpdate.log in your documents folder, and in the\n"
           "history ($XDG_STATE_HOME/lumo-update/history.sqlite3, by default under\n"
           "~/.local/state), which --history shows.\n"
           "Exit status: 0 when the unit was updated (with --all: every unit), otherwise the\n"
           "attempt's result code (with --all: that of the first unit that failed, in the\n"
           "order of --list; with --watch: of the first attempt that failed, 0 when every\n"
           "attempt succeeded): 1 no unit or payload, 2 no answer, 3 a write failed, 4 read back,\n"
           "a payload differs, 5 refused, 6 interrupted; 64 for a wrong command line. --read\n"
           "ends with 1 when no unit can be opened or the file cannot be written, 2 when the\n"
           "unit does not answer or gives fewer bytes than asked for. --capture-samples ends\n"
           "with 0 when stopped, 1 when no unit can be opened or the files cannot be made, 2\n"
           "when the unit does not answer; --find-file with 0 when the entry is there, 1, 2 as\n"
           "--read, and 3 when the unit has no such entry.\n"
           "\n"
           "Interrupted (Ctrl+C, SIGTERM, SIGHUP) while writing, it stops after the exchange in\n"
           "flight, records the failure and releases the unit, which must then be updated\n"
           "again; a second interrupt ends it at once. A station (--watch) then starts no\n"
           "further unit and ends when the attempts in flight have.\n";
}
