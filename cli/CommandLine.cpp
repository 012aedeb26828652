/*
 * Turns the program's arguments into a ConsoleOptions, or into one line of text that says what is
 * wrong with them. ParseCommandLine goes through the arguments once, left to right, with an index
 * that the helpers TakeValue and ParseRead move past the values they take; after the loop a series
 * of checks refuses options that do not go together. A mistake travels as an empty optional with
 * the error string set, and parsing stops at the first one. ReadCommandLine wraps this for the
 * program: it prints the mistake or the usage and settles the exit status.
 */
#include "CommandLine.h"

#include "HistoryQuery.h"
#include "NumberText.h"

#include <charconv>

namespace
{

// The three values of --read, checked: a 32-bit address, a length from 1 to kMaxReadLength
// that stays inside the address space, and a file name.
bool ParseRead(const std::vector<std::string>& args, std::size_t& i, ReadRequest& read,
               std::string& error)
{
    // i stands on --read itself, so the last value is at i + 3. With four arguments and i at 0, 3
    // >= 4 is false and the three values are there; with three arguments, 3 >= 3 ends it here,
    // before args[i + 1] to args[i + 3] are read.
    if (i + 3 >= args.size())
    {
        error = "--read needs ADDRESS LENGTH FILE";
        return false;
    }
    const auto address = ParseWord(args[i + 1]);
    const auto length = ParseWord(args[i + 2]);
    // Address 0 is valid: this tests for a missing value, not for zero.
    if (!address)
    {
        error = "--read: '" + args[i + 1] + "' is not an address (0 to 0xFFFFFFFF)";
        return false;
    }
    // A missing value is tested first, since *length may be read only when there is one. The limit
    // itself is accepted: 256U << 20 is 268435456, which passes, and 268435457 does not.
    if (!length || *length == 0 || *length > kMaxReadLength)
    {
        error = "--read: '" + args[i + 2] + "' is not a length from 1 to " +
                std::to_string(kMaxReadLength);
        return false;
    }
    // The sum is made in 64 bits, because in 32 it would wrap round to a small number and pass.
    // The end may equal 2^32: 16 bytes from 0xFFFFFFF0 end exactly there and are accepted, 17 are
    // refused.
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
    // Leaves i on the FILE value; the loop in ParseCommandLine then steps to the argument after
    // it.
    i += 3;
    return true;
}

// The unit that text names for option; nothing, with error set, when it names none.
std::optional<UnitSelector> SelectorFor(const std::string& option, const std::string& text,
                                        std::string& error)
{
    // The reason is collected in a string of its own so that the option's name can go before it;
    // error is left alone when text does name a unit.
    std::string wrong;
    std::optional<UnitSelector> selector = ParseUnitSelector(text, wrong);
    if (!selector)
    {
        error = option + ": " + wrong;
    }
    return selector;
}

// The value after an option that takes one.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const char* what,
               std::string& value, std::string& error)
{
    // The bound is tested before args[i + 1] is read. An empty argument counts as missing, but one
    // that looks like an option does not: in "--since --json" the value is --json, and it is up to
    // the caller to judge it.
    if (i + 1 >= args.size() || args[i + 1].empty())
    {
        error = args[i] + " needs " + what;
        return false;
    }
    // Moves i onto the value, so that the caller's loop goes on after it. On the failing path i
    // still points at the option, whose text the message uses.
    value = args[++i];
    return true;
}

} // namespace

// One pass over args fills options, then the combinations are checked in a fixed order, and the
// first mistake found is the one reported. As the checks run after the loop, the order in which
// options are given does not matter to them. A repeated --device, --read or --report keeps the
// last value, while --only adds up. Neither --help nor --version cuts the parsing short, so a
// mistake elsewhere on the line still counts.
std::optional<ConsoleOptions> ParseCommandLine(const std::vector<std::string>& args,
                                               std::string& error)
{
    ConsoleOptions options;
    // Each turn begins on an option. The branches that take values advance i themselves, so the
    // increment here only has to step over one argument.
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        // Bound to the element and not to whatever i points at: after TakeValue has moved i, arg
        // is still the option's own text, which the --only branch passes on for its message.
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
        else if (arg == "--quiet" || arg == "-q")
        {
            options.quiet = true;
        }
        else if (arg == "--ignore-power")
        {
            options.ignorePower = true;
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
            // The text is not empty by now, since TakeValue refuses that. Only a value that
            // ParseHistoryDate accepts reaches the filter.
            const auto since = ParseHistoryDate(date);
            if (!since)
            {
                error = "--since: '" + date +
                        "' is not a date: give YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], in UTC";
                return std::nullopt;
            }
            options.historyFilter.since = *since;
        }
        else if (arg == "--unit")
        {
            // The text is kept as typed in options.unit, and the same text is then handed to
            // ParseHistoryUnit together with the filter, so the report's wording and the search
            // come from one value.
            if (!TakeValue(args, i, "a unit's path or serial:SERIAL", options.unit, error))
            {
                return std::nullopt;
            }
            if (!ParseHistoryUnit(options.unit, options.historyFilter))
            {
                error = "--unit needs a unit's path or serial:SERIAL";
                return std::nullopt;
            }
        }
        else if (arg == "--limit")
        {
            std::string count;
            if (!TakeValue(args, i, "a number of attempts", count, error))
            {
                return std::nullopt;
            }
            // from_chars writes straight into the filter through this reference. A text that is no
            // number leaves limit as it was, but the whole parse is given up then.
            std::size_t& limit = options.historyFilter.limit;
            const auto [end, failure] =
                std::from_chars(count.data(), count.data() + count.size(), limit);
            // The end must be reached, or "10x" would pass as 10. For an unsigned type from_chars
            // takes no sign, so "-1" fails as no number, and one too large for size_t fails as out
            // of range. 0 is read without failure and so needs its own test.
            if (count.empty() || failure != std::errc() || end != count.data() + count.size() ||
                limit == 0)
            {
                error = "--limit: '" + count + "' is not a number of attempts (1 or more)";
                return std::nullopt;
            }
        }
        else if (arg == "--result")
        {
            std::string outcome;
            if (!TakeValue(args, i, "an outcome", outcome, error))
            {
                return std::nullopt;
            }
            // The filter goes along with the word because a word can cover several result codes:
            // the usage text gives failed as 1-4 and 6.
            if (!ParseHistoryOutcome(outcome, options.historyFilter))
            {
                error = "--result: '" + outcome +
                        "' is not an outcome: give updated, failed, refused, unfinished or a "
                        "result code";
                return std::nullopt;
            }
        }
        else if (arg == "--wide")
        {
            options.wide = true;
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
        else if (arg == "--only")
        {
            std::string text;
            if (!TakeValue(args, i, "a unit's path, port chain or serial:SN", text, error))
            {
                return std::nullopt;
            }
            const auto selector = SelectorFor(arg, text, error);
            if (!selector)
            {
                return std::nullopt;
            }
            // Adds to the list where other options overwrite their value, so "--only A --only B"
            // keeps both. A unit given twice stands in the list twice.
            options.only.push_back(*selector);
        }
        else if (arg == "--read")
        {
            ReadRequest read;
            if (!ParseRead(args, i, read, error))
            {
                return std::nullopt;
            }
            // Giving the optional a value is also what marks --read as the chosen action in the
            // count after the loop.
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
            // Tests whether there is a value, not what it is: identifier 0 is valid. The later
            // checks on findFile work the same way.
            if (!options.findFile)
            {
                error = "--find-file: '" + text + "' is not an identifier (0 to 0xFFFFFFFF)";
                return std::nullopt;
            }
        }
        else if (arg == "--device" || arg.rfind("--device=", 0) == 0)
        {
            // Two spellings lead here, "--device PATH" and "--device=PATH". rfind with position 0
            // can match only at the start, which makes it a test for the prefix; "--devices" fits
            // neither and ends as an unknown argument.
            std::string path;
            if (arg == "--device")
            {
                // Only the bound is checked here; an empty value is caught below, together with
                // that of the other spelling.
                if (i + 1 >= args.size())
                {
                    error = "--device needs the path of a unit (see --list)";
                    return std::nullopt;
                }
                path = args[++i];
            }
            else
            {
                // 9 is the length of "--device=" with its equals sign: "--device=1-4.2" gives
                // "1-4.2", and "--device=" alone gives an empty path, which is refused just below.
                path = arg.substr(9);
            }
            if (path.empty())
            {
                error = "--device needs the path of a unit (see --list)";
                return std::nullopt;
            }
            // The option's name is written out instead of passing arg, which in the "=" spelling
            // holds the value as well and would put it into the message's prefix.
            options.device = SelectorFor("--device", path, error);
            if (!options.device)
            {
                return std::nullopt;
            }
        }
        else
        {
            // Apart from "--device=", arguments are compared whole. A bare word, joined short
            // options such as "-lq", and an equals sign after another option, as in "--limit=5",
            // therefore end here.
            error = "unknown argument '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    // Counts the actions chosen: 0 means the update of a single unit, and "--list --all" gives 2
    // and is refused. The optionals count by holding a value, so "--find-file 0" counts as 1. A
    // new action has to be added here, or it could be combined with the others.
    const int actions = (options.list ? 1 : 0) + (options.all ? 1 : 0) + (options.read ? 1 : 0) +
                        (options.watch ? 1 : 0) + (options.history ? 1 : 0) +
                        (options.captureSamples ? 1 : 0) + (options.findFile ? 1 : 0);
    if (actions > 1)
    {
        error = "give one of --list, --all, --watch, --read, --history, --capture-samples and "
                "--find-file";
        return std::nullopt;
    }
    // The single update is the case with no action counted, so any counted action rules --quiet
    // out, --all and --watch included.
    if (options.quiet && (actions != 0 || options.json))
    {
        error = "--quiet goes with a single update (without --json)";
        return std::nullopt;
    }
    if (options.overwrite && !options.captureSamples)
    {
        error = "--overwrite goes with --capture-samples";
        return std::nullopt;
    }
    // Only the options that no other check covers are tested. A second action was refused by the
    // count and --quiet just after it; --wide, --only, --ignore-power and the options that go with
    // --history are refused by the checks below.
    if ((options.captureSamples || options.findFile) &&
        (options.yes || options.verify || options.json || !options.historyServer.empty()))
    {
        error = "--capture-samples and --find-file take --device only";
        return std::nullopt;
    }
    if (options.watch && options.device)
    {
        error = "--watch updates every unit plugged in (--only chooses some), --device names one";
        return std::nullopt;
    }
    // Each --only adds an entry, so an empty list means that the option was not given.
    if (!options.only.empty() && !options.watch)
    {
        error = "--only goes with --watch";
        return std::nullopt;
    }
    // The options that choose attempts leave no flags of their own, so the filter itself is asked
    // whether it holds a choice. --csv and --report shape the output instead and are tested apart
    // from it.
    if (!options.history &&
        (!options.historyFilter.Unfiltered() || options.csv || !options.report.empty()))
    {
        error = "--since, --unit, --limit, --result, --csv and --report go with --history";
        return std::nullopt;
    }
    // --history-server is absent from this test on purpose: with --history it names the database
    // that the attempts are read from. --ignore-power is refused with --history further down.
    if (options.history && (options.yes || options.verify || options.device))
    {
        error = "--history only shows attempts: --yes, --verify and --device go with an update";
        return std::nullopt;
    }
    // Each output format adds 1, and none at all is fine too. "--history --json --csv" gives 2 and
    // is refused. By now --csv and --report can only be here together with --history.
    if ((options.json ? 1 : 0) + (options.csv ? 1 : 0) + (options.report.empty() ? 0 : 1) > 1)
    {
        error = "give one of --json, --csv and --report";
        return std::nullopt;
    }
    // --capture-samples and --find-file were refused with a server above, so of the actions that
    // record or read no attempts only these two are left to test.
    if (!options.historyServer.empty() && (options.list || options.read))
    {
        error = "--history-server goes with an update or --history";
        return std::nullopt;
    }
    if (options.all && options.device)
    {
        error = "--all updates every unit; --device names one";
        return std::nullopt;
    }
    if (options.json && options.read)
    {
        error = "--json goes with an update, --list, --all, --watch or --history";
        return std::nullopt;
    }
    // The three actions named are the ones whose tables --wide affects, so a single update,
    // --watch and the remaining actions are refused with it.
    if (options.wide && !options.list && !options.all && !options.history)
    {
        error = "--wide goes with --list, --all or --history";
        return std::nullopt;
    }
    // --history, --capture-samples and --find-file have already been refused with --verify, which
    // leaves these two.
    if (options.verify && (options.list || options.read))
    {
        error = "--verify goes with an update";
        return std::nullopt;
    }
    // No earlier check looks at --ignore-power, so every action that does not write a unit has to
    // be listed. What remains is the single update, --all and --watch.
    if (options.ignorePower && (options.list || options.read || options.history ||
                                options.captureSamples || options.findFile))
    {
        error = "--ignore-power goes with an update";
        return std::nullopt;
    }
    // help and version are plain flags in the result, for the caller to act on.
    return options;
}

// A mistake goes before --help: "--help --nonsense" prints the mistake on err and not the usage,
// since ParseCommandLine then gives no options. --version is not handled here and goes on to the
// caller in the options.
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
        // fputs prints the text as it stands. The usage holds percent signs ("10 %"), which a
        // printf format would read as conversions.
        std::fputs(ConsoleUsage(), out);
        // Dropping the options is what tells the caller to end. exitStatus keeps its initial 0,
        // which sets this case apart from a mistake's 64.
        outcome.options.reset();
    }
    return outcome;
}

// Returns a string literal, so the pointer stays valid for the whole run, and the caller must
// neither free it nor write to it.
const char* ConsoleUsage()
{
    // Adjacent literals are joined with nothing between them, so each line needs its own newline
    // at the end. Values set elsewhere are typed by hand here, such as the 64 that is
    // kWrongCommandLineStatus: a change to an option, to a check in ParseCommandLine or to a
    // status has to be made in this text as well.
    return "usage: lumo-update [--device PATH|serial:SN] [--yes] [--verify] [--ignore-power]\n"
           "                   [--quiet | --json] [--history-server CONNINFO]\n"
           "       lumo-update --all [--yes] [--verify] [--ignore-power] [--json | --wide]\n"
           "                   [--history-server CONNINFO]\n"
           "       lumo-update --watch [--only PATH|serial:SN]... [--yes] [--verify]\n"
           "                   [--ignore-power] [--json] [--history-server CONNINFO]\n"
           "       lumo-update --list [--json | --wide]\n"
           "       lumo-update [--device PATH] --read ADDRESS LENGTH FILE\n"
           "       lumo-update [--device PATH] --capture-samples [--overwrite]\n"
           "       lumo-update [--device PATH] --find-file ID\n"
           "       lumo-update --history [--since DATE] [--unit PATH|serial:SN] [--limit N]\n"
           "                         [--result OUTCOME] [--json | --csv | --wide | --report FILE]\n"
           "\n"
           "Updates the display unit of the machine: finds the first unit present (or the one\n"
           "at PATH), identifies it, checks that this update is meant for it, and writes the\n"
           "new software, fonts, screens and splash image into it.\n"
           "\n"
           "  -l, --list     show the units present, one row each as it answers: path, serial\n"
           "                 number, type, version, and ready or why not (a unit that does not\n"
           "                 answer or cannot be opened comes after the units that answer);\n"
           "                 a last line names the unit an update without --device takes\n"
           "  --device PATH  update the unit at PATH (a path that --list shows)\n"
           "  --device serial:SN\n"
           "                 update the unit whose serial number is SN, wherever it is plugged\n"
           "                 in; none or more than one with it is refused (exit status 1)\n"
           "  -a, --all      update every unit present at the same time, each as a single\n"
           "                 update would, and end with a table of the results (its time is\n"
           "                 the history's: from an attempt's start to its outcome)\n"
           "  --watch        a station: update every unit present, then each unit as it is\n"
           "                 plugged in, once per connection (unplug it and plug it back in to\n"
           "                 update it again), until interrupted; nobody is asked anything\n"
           "  --only PATH|serial:SN\n"
           "                 with --watch: serve only the units that match (repeatable): a path\n"
           "                 as --list shows it, a USB port chain (1-4.2), a socket path, or a\n"
           "                 serial number; the others are shown as ignored\n"
           "  -y, --yes      agree to install an older version over a newer one without asking\n"
           "                 (without it, the question is asked on the terminal, once for all\n"
           "                 the units it concerns with --all, and the answer is No when there\n"
           "                 is no terminal, or with --watch)\n"
           "  --verify       read every payload back after writing it and compare; a\n"
           "                 difference fails the update with result code 4\n"
           "  -q, --quiet    with a single update: show only its result and the errors (on\n"
           "                 standard error), no status texts, progress or the log's name\n"
           "  --ignore-power write the unit even when the computer runs on its battery below\n"
           "                 10 %; without it such an update is refused with result code 5\n"
           "                 (with --all and --watch: every attempt), and the charger is to\n"
           "                 be connected\n"
           "  --json         with --list: the units as a JSON array; with --all: the table as\n"
           "                 JSON on standard output; with an update or --watch: one JSON\n"
           "                 object per line for each event (docs/json-events.md); the texts\n"
           "                 for people then go to standard error\n"
           "  --wide         with --list, --all and --history: whole rows on a terminal too\n"
           "                 (a terminal's tables are otherwise fitted to its width: paths\n"
           "                 without the folder they share, long texts cut with \"…\")\n"
           "  --read ADDRESS LENGTH FILE\n"
           "                 save LENGTH bytes of the unit's memory from ADDRESS (decimal or\n"
           "                 0x hexadecimal) in FILE, which is written whole or not at all;\n"
           "                 FILE - writes them to standard output (never to a terminal)\n"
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
           "  --unit UNIT    with --history: the attempts on one unit: serial:SN those on\n"
           "                 the unit with serial number SN at whatever path it was, path:PATH\n"
           "                 those made at PATH; any other UNIT is a serial number when some\n"
           "                 attempt holds it as one, else a path\n"
           "  --limit N      with --history: the newest N attempts that match\n"
           "  --result OUTCOME\n"
           "                 with --history: the attempts that ended so: updated (0), failed\n"
           "                 (1-4 and 6: not written, not confirmed or stopped), refused (5),\n"
           "                 unfinished (still running or killed), or a result code\n"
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
           "~/.local/state), which --history shows. When standard output or standard error\n"
           "is the systemd journal, each attempt's result is also a journal entry of its own\n"
           "(priority info updated, warning refused, error failed; fields LUMO_UNIT_PATH,\n"
           "LUMO_SERIAL, LUMO_RESULT, LUMO_ATTEMPT_ID).\n"
           "Exit status: 0 when the unit was updated (with --all: every unit), otherwise the\n"
           "attempt's result code (with --all: that of the first unit that failed, in the\n"
           "order of --list; with --watch: of the first attempt that failed, 0 when every\n"
           "attempt succeeded): 1 no unit or payload, 2 no answer, 3 a write failed, 4 read back,\n"
           "a payload differs, 5 refused (not this machine's update, too old, a downgrade\n"
           "declined, or a low battery), 6 interrupted; 64 for a wrong command line. --read\n"
           "ends with 1 when no unit can be opened or the file cannot be written, 2 when the\n"
           "unit does not answer or gives fewer bytes than asked for. --capture-samples ends\n"
           "with 0 when stopped, 1 when no unit can be opened or the files cannot be made, 2\n"
           "when the unit does not answer; --find-file with 0 when the entry is there, 1, 2 as\n"
           "--read, and 3 when the unit has no such entry.\n"
           "\n"
           "Interrupted (Ctrl+C, SIGTERM, SIGHUP) while writing, it stops after the exchange in\n"
           "flight, records the failure and releases the unit, which must then be updated\n"
           "again; a second interrupt ends it at once. A station (--watch) then starts no\n"
           "further unit and ends when the attempts in flight have.\n"
           "\n"
           "Before the first write the power daemon is asked what feeds the computer: on its\n"
           "battery below 10 % the update is refused (see --ignore-power); on its battery above\n"
           "that it goes on and says so once. The machine is kept from shutting down,\n"
           "sleeping or idling, and the lid and the power keys from acting, while the unit is\n"
           "written.\n";
}
