#include "CommandLine.h"

std::optional<ConsoleOptions> ParseCommandLine(const std::vector<std::string>& args,
                                               std::string& error)
{
    ConsoleOptions options;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--list")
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
        else if (arg == "--version")
        {
            options.version = true;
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
    return options;
}

const char* ConsoleUsage()
{
    return "usage: lumo-update [--device PATH] [--yes]\n"
           "       lumo-update --list\n"
           "\n"
           "Updates the display unit of the machine: finds the first unit present (or the one\n"
           "at PATH), identifies it, checks that this update is meant for it, and writes the\n"
           "new software, fonts, screens and splash image into it.\n"
           "\n"
           "  --list         show the units present, with their type and version\n"
           "  --device PATH  update the unit at PATH (a path that --list shows)\n"
           "  --yes          agree to install an older version over a newer one without asking\n"
           "                 (without it, the question is asked on the terminal, and the answer\n"
           "                 is No when there is no terminal)\n"
           "  --version      show the program's version\n"
           "  --help         show this text\n"
           "\n"
           "Status texts go to standard output, messages with their captions to standard error.\n"
           "Every attempt is recorded in TQUpdate.log in your documents folder.\n"
           "Exit status: 0 when the unit was updated, otherwise the attempt's result code\n"
           "(1 no unit or payload, 2 no answer, 3 a write failed, 5 refused, 6 interrupted),\n"
           "64 for a wrong command line.\n"
           "\n"
           "Interrupted (Ctrl+C, SIGTERM, SIGHUP) while writing, it stops after the exchange in\n"
           "flight, records the failure and releases the unit, which must then be updated\n"
           "again; a second interrupt ends it at once.\n";
}
