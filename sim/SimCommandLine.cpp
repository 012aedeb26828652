/*
 * Turns the program's arguments into settings, and the settings into the setup of a single unit.
 * ParseSimCommandLine walks the arguments once, left to right, into a local SimCommandLine; --unit
 * moves a scope, so the position of an option decides whether it lands in the shared settings or
 * in one unit's entry in scoped. Rules that span several options are checked after the walk, where
 * their order no longer matters. UnitSetup then lays a unit's own entry over the shared settings.
 * SimUsage repeats limits and defaults as plain text, so a change to either needs the other
 * changed too.
 */
#include "SimCommandLine.h"

#include "GuidText.h"
#include "NumberText.h"

#include <algorithm>
#include <optional>

namespace
{

// Bounds the count given to --units and, less one, the index given to --unit: 64 units are
// numbered 0 to 63.
constexpr uint32_t kMaxUnits = 64;
constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxSerialLength = 64;
// Bounds what MakeFileEntries allocates: 100000 entries of 16 bytes are 1.6 MB, copied again for a
// unit when UnitSetup copies the shared config.
constexpr uint32_t kMaxFiles = 100000;

// One row of the table that ties an option to the fault it injects; what follows the option is
// left to ParseFaultRule.
struct FaultOption
{
    // Compared with the option after an inline value was cut off, so it holds the dashes but no
    // '=' and no value.
    const char* name;
    FaultKind kind;
};

// A new fault option needs a row here and a line in SimUsage; the parser finds it by search and
// has no branch per fault. The kind goes to ParseFaultRule too, because the value may take
// different forms, such as a count after --fail-write and milliseconds after --power-cut-at.
constexpr FaultOption kFaultOptions[] = {
    {"--fail-write", FaultKind::RefuseWrite},     {"--no-reply", FaultKind::NoReply},
    {"--wrong-command", FaultKind::WrongCommand}, {"--short-reply", FaultKind::ShortReply},
    {"--long-reply", FaultKind::LongReply},       {"--write-zero", FaultKind::WriteZero},
    {"--write-short", FaultKind::WriteShort},     {"--hang-at", FaultKind::Hang},
    {"--vanish-at", FaultKind::Vanish},           {"--corrupt", FaultKind::Corrupt},
    {"--power-cut-at", FaultKind::PowerCut},
};

// The name becomes a file name in the socket folder and, with several units, a folder below the
// dump folder. Without a slash, and with "." and ".." refused, it stays a single new entry in
// either.
bool IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..")
    {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c)
                       {
                           // The ranges are spelled out instead of using isalnum, whose answer
                           // depends on the locale and which is undefined for negative char
                           // values.
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
                       });
}

// A serial number people can type: 1-64 printable ASCII characters, no blank.
bool IsValidSerial(const std::string& serial)
{
    // Bytes from 0x80 up fail on either kind of char: where char is signed they are negative and
    // fail the first comparison, where it is unsigned they fail the second.
    return !serial.empty() && serial.size() <= kMaxSerialLength &&
           std::all_of(serial.begin(), serial.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

} // namespace

// Stops at the first bad argument. The work is done in a local copy, so result keeps its old
// contents on failure. --help sets a flag and does not end the walk, so a mistake elsewhere on the
// line still makes the parse fail.
bool ParseSimCommandLine(const std::vector<std::string>& arguments, SimCommandLine& result,
                         std::string& error)
{
    SimCommandLine parsed;
    std::optional<uint32_t> scope; // the unit of the last --unit
    // Optional rather than preset to 1, so that an explicit "--units 1" beside --name is still
    // noticed after the walk.
    std::optional<uint32_t> units;
    std::optional<uint32_t> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        // A copy, because it is shortened when it holds an inline value; arguments[i] keeps the
        // full text for the unknown-option message.
        std::string option = arguments[i];
        std::optional<std::string> inlineValue;
        const size_t equals = option.find('=');
        // Splits at the first '=' only, so a value may hold more of them. "--fail-write=3:2"
        // becomes "--fail-write" and "3:2". Short options are not split: "-v=1" stays whole and
        // ends up as unknown.
        if (option.rfind("--", 0) == 0 && equals != std::string::npos)
        {
            inlineValue = option.substr(equals + 1);
            option.resize(equals);
        }
        // The option's value: after '=' or the next argument.
        auto value = [&](std::string& text)
        {
            // An inline value counts even when it is empty, as in "--dir="; the branches that
            // cannot use an empty text refuse it themselves.
            if (inlineValue)
            {
                text = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
            {
                error = option + " needs a value";
                return false;
            }
            // Moves the loop's own index, captured by reference, so the value is not read again as
            // an option. It is taken as it stands, even if it begins with dashes; calling this
            // twice for one option would swallow a further argument.
            text = arguments[++i];
            return true;
        };
        auto number = [&](uint32_t minimum, uint32_t maximum, uint32_t& target)
        {
            std::string text;
            if (!value(text))
            {
                return false;
            }
            const auto given = ParseWord(text);
            // Text that does not parse gives an empty optional, which is tested first so that the
            // comparisons never read it. Both bounds are inclusive.
            if (!given || *given < minimum || *given > maximum)
            {
                error = option + ": '" + text + "' is not a number from " +
                        std::to_string(minimum) + " to " + std::to_string(maximum);
                return false;
            }
            target = *given;
            return true;
        };
        auto flag = [&](bool& target)
        {
            // Refuses "--boot=0" and the like; ignoring the value would switch on what the user
            // meant to switch off.
            if (inlineValue)
            {
                error = option + " takes no value";
                return false;
            }
            target = true;
            return true;
        };

        bool ok = true;
        // Looked up before the chain but used in its last branch but one, so an option with a
        // branch of its own would win over a row of the same name.
        const auto fault =
            std::find_if(std::begin(kFaultOptions), std::end(kFaultOptions),
                         [&](const FaultOption& candidate) { return option == candidate.name; });
        if (option == "-h" || option == "--help")
        {
            ok = flag(parsed.help);
        }
        else if (option == "-v" || option == "--verbose")
        {
            ok = flag(parsed.verbose);
        }
        else if (option == "--boot")
        {
            // Both arms are lvalues of type bool, so flag receives the chosen field itself and not
            // a copy.
            ok = flag(scope ? parsed.scoped[*scope].bootCode : parsed.unit.bootCode);
        }
        else if (option == "--serial" || option == "--no-serial")
        {
            std::string serial;
            if (option == "--serial")
            {
                ok = value(serial);
                if (ok && !IsValidSerial(serial))
                {
                    error = "--serial: '" + serial +
                            "' is not a serial number (1-64 printable characters, no blank)";
                    ok = false;
                }
            }
            else
            {
                // The result is thrown away; the call is there to refuse "--no-serial=X". The
                // empty serial is then stored, and as a set optional it differs from no serial
                // option at all.
                bool given = false;
                ok = flag(given);
            }
            (scope ? parsed.scoped[*scope].serial : parsed.serial) = serial;
        }
        else if (option == "--unit")
        {
            uint32_t index = 0;
            ok = number(0, kMaxUnits - 1, index);
            scope = index;
            // The bare subscript creates the entry even when no option follows. Without it
            // "--units 2 --unit 5" would pass, because the range check after the walk looks at the
            // keys of scoped.
            parsed.scoped[index];
        }
        else if (option == "--dir" || option == "--dump")
        {
            std::string text;
            ok = value(text);
            // An empty path already means "default folder" for folder and "no dump" for
            // dumpFolder, so an empty text would silently undo the option.
            if (ok && text.empty())
            {
                error = option + " needs a folder";
                ok = false;
            }
            (option == "--dir" ? parsed.folder : parsed.dumpFolder) = text;
        }
        else if (option == "--name")
        {
            std::string name;
            ok = value(name);
            if (ok && !IsValidName(name))
            {
                error = "--name: '" + name +
                        "' is not a unit name (1-64 letters, digits, '-', '_', '.')";
                ok = false;
            }
            // Two units of one name would claim the same socket path.
            if (ok &&
                std::find(parsed.names.begin(), parsed.names.end(), name) != parsed.names.end())
            {
                error = "--name: '" + name + "' is given twice";
                ok = false;
            }
            parsed.names.push_back(name);
        }
        else if (option == "--units")
        {
            uint32_t count = 0;
            ok = number(1, kMaxUnits, count);
            units = count;
        }
        else if (option == "--type" || option == "--version")
        {
            uint32_t word = 0;
            ok = number(0, UINT32_MAX, word);
            // Picks the field for both options; the two differ in nothing else, as each takes a
            // full 32-bit word.
            const bool type = option == "--type";
            if (scope)
            {
                (type ? parsed.scoped[*scope].machineType : parsed.scoped[*scope].softwareVersion) =
                    word;
            }
            else
            {
                (type ? parsed.unit.machineType : parsed.unit.softwareVersion) = word;
            }
        }
        else if (option == "--boot-version")
        {
            // Written to the shared unit without a look at scope, as are the file, sample and
            // interface-class options below: even after "--unit 1" they apply to every unit.
            ok = number(0, UINT32_MAX, parsed.unit.bootVersion);
        }
        else if (option == "--files")
        {
            uint32_t count = 0;
            ok = number(0, kMaxFiles, count);
            files = count;
        }
        else if (option == "--files-per-page")
        {
            // The same limits that the constructor of CSimulatedUnit clamps to; checking here
            // gives the user an error instead of a silently changed number.
            ok = number(1, CSimulatedUnit::kMaxFilesPerPage, parsed.unit.filesPerPage);
        }
        else if (option == "--sample-bytes")
        {
            ok = number(0, CSimulatedUnit::kMaxData, parsed.unit.sampleBytes);
        }
        else if (option == "--interface-class")
        {
            std::string text;
            ok = value(text);
            if (ok && !ParseGuidText(text, parsed.unit.interfaceClass))
            {
                error = "--interface-class: '" + text + "' is not a GUID";
                ok = false;
            }
        }
        else if (option == "--gadget")
        {
            ok = flag(parsed.gadget.enabled);
        }
        else if (option == "--full-speed")
        {
            ok = flag(parsed.gadget.fullSpeed);
        }
        else if (option == "--udc")
        {
            ok = value(parsed.gadget.controller);
        }
        else if (option == "--stall-at")
        {
            uint32_t packet = 0;
            // Starts at 1 because packets are numbered from 1.
            ok = number(1, UINT32_MAX, packet);
            parsed.gadget.stallAt = packet;
        }
        else if (fault != std::end(kFaultOptions))
        {
            std::string text;
            FaultRule rule;
            // The short circuit keeps the right message: when the value is missing, ParseFaultRule
            // does not run and "needs a value" stands. An invalid rule is still pushed below, but
            // into settings that are dropped.
            ok = value(text) && ParseFaultRule(fault->kind, text, rule, error);
            (scope ? parsed.scoped[*scope].faults : parsed.faults).push_back(rule);
        }
        else
        {
            error = "unknown option '" + arguments[i] + "'";
            ok = false;
        }
        // The one exit for a failed option. Branches may have stored half-checked values by now,
        // which does no harm since parsed is discarded.
        if (!ok)
        {
            return false;
        }
    }
    // From here on the rules need the whole line: --name may come before or after --units.
    if (units && !parsed.names.empty())
    {
        error = "give either --units or --name, not both";
        return false;
    }
    // These three mean nothing for a socket, so they are refused without --gadget rather than
    // ignored.
    const bool gadgetOnly = parsed.gadget.fullSpeed || !parsed.gadget.controller.empty() ||
                            parsed.gadget.stallAt.has_value();
    if (gadgetOnly && !parsed.gadget.enabled)
    {
        error = "--udc, --full-speed and --stall-at need --gadget";
        return false;
    }
    // The default names are not filled in yet, so both sources are looked at: more than one
    // --name, or a --units other than 1.
    if (parsed.gadget.enabled && (parsed.names.size() > 1 || units.value_or(1) != 1))
    {
        error = "--gadget serves one unit";
        return false;
    }
    // Must run before the check of the --unit indexes, which counts names. With "--units 3" it
    // gives unit0, unit1 and unit2; with neither option, unit0 alone.
    if (parsed.names.empty())
    {
        for (uint32_t n = 0; n < units.value_or(1); ++n)
        {
            parsed.names.push_back("unit" + std::to_string(n));
        }
    }
    // The map is sorted, so its last key is the highest index and one comparison covers the rest.
    // "--units 3 --unit 3" fails as 3 >= 3, and the message names 0 to 2. names has at least one
    // entry here, so size() - 1 cannot wrap.
    if (!parsed.scoped.empty() && parsed.scoped.rbegin()->first >= parsed.names.size())
    {
        error = "--unit " + std::to_string(parsed.scoped.rbegin()->first) +
                ": there are units 0 to " + std::to_string(parsed.names.size() - 1) + " only";
        return false;
    }
    // Built once, after the walk, so a repeated --files costs nothing and the last one counts.
    parsed.unit.files = MakeFileEntries(files.value_or(4));
    result = std::move(parsed);
    return true;
}

// The limits the usage text states.
static_assert(CSimulatedUnit::kMaxStoredBytes == uint64_t{256} << 20);
// Changing either constant stops the build here, a reminder that SimUsage writes out 256 MiB and
// 4096 by hand.
static_assert(CSimulatedUnit::kMaxRegions == 4096);

// Starts from copies of the shared settings, so calls for different units do not affect one
// another and options stays as parsed. An index past the names keeps the name the config came
// with.
SimUnitSetup UnitSetup(const SimCommandLine& options, uint32_t index)
{
    SimUnitSetup setup{options.unit, options.faults};
    if (index < options.names.size())
    {
        setup.config.name = options.names[index];
    }
    const auto scope = options.scoped.find(index);
    // Tests has_value and not the text: an empty serial is the outcome of --no-serial and must win
    // over the shared one.
    const bool ownSerial = scope != options.scoped.end() && scope->second.serial.has_value();
    // Own serial first, then the shared one, then the default. With "--serial A --unit 1
    // --no-serial", unit 0 has A and unit 1 has none. The default is made from the name, so the
    // name has to be set before this.
    setup.config.serial = ownSerial        ? *scope->second.serial
                          : options.serial ? *options.serial
                                           : DefaultSimSerial(setup.config.name);
    if (scope == options.scoped.end())
    {
        return setup;
    }
    // value_or keeps the shared word where the unit was given none of its own.
    setup.config.machineType = scope->second.machineType.value_or(setup.config.machineType);
    setup.config.softwareVersion =
        scope->second.softwareVersion.value_or(setup.config.softwareVersion);
    // A plain bool cannot tell "not given" from "off", so the two are joined: a unit can add
    // --boot but cannot take back a shared one.
    setup.config.bootCode = setup.config.bootCode || scope->second.bootCode;
    // Appended, not replaced: a unit suffers the shared faults as well as its own, with the shared
    // ones first in the list.
    setup.faults.insert(setup.faults.end(), scope->second.faults.begin(),
                        scope->second.faults.end());
    return setup;
}

std::string DefaultSimSerial(const std::string& name)
{
    return "SIM-" + name;
}

// Printed as it stands from a raw string literal, so line breaks and columns here are those the
// user sees. A closing parenthesis directly followed by a double quote would end the literal
// early.
std::string SimUsage()
{
    return R"(Usage: display-unit-sim [options]
Serves simulated display units on the simulator transport until stopped (SIGINT, SIGTERM,
SIGHUP); a second signal while the dump is being written ends the program at once.
When ready it prints one line: "ready:" and the socket path of every unit, space-separated.
One program at a time uses a unit; another is told that the unit is busy.

Where:
  --dir DIR            socket folder (default: $LUMO_SIM_DIR, else
                       $XDG_RUNTIME_DIR/lumo-display-units, else /tmp/lumo-display-units-UID);
                       created with mode 0700, refused when not private to you
  --name NAME          serve a unit named NAME (repeatable); the socket is DIR/NAME
  --units N            serve N units named unit0 .. unitN-1 (default 1, at most 64)

Identity and contents (the same for every unit, unless --unit says otherwise):
  --type N             machine type reported by Identify (default 2)
  --version WORD       software version word, e.g. 0x07001100 (the default)
  --boot               report that the unit runs its boot code
  --serial S           the serial number the unit gives (1-64 printable characters, no
                       blank; default: SIM- and the unit's name, e.g. SIM-unit0, the same
                       every time a unit of that name is served)
  --no-serial          the unit gives no serial number
  --boot-version WORD  the version word the boot code reports after a power cut (default
                       0x07001100, 7.11: at or above the update's minimum for type 2, and
                       not above the version it installs, so it updates the unit without
                       asking)
  --files N            entries in the file list (default 4)
  --files-per-page N   file entries per reply (default 8, at most 958)
  --sample-bytes N     bytes per sample reply (default 512, at most 15328)
  --interface-class GUID
                       the device-interface class the unit publishes (default: the display
                       unit's {202E68C5-5980-4A60-B761-77C4DE9D5DBF})

Memory. Each unit keeps at most 256 MiB in at most 4096 separate regions (a write that
touches or overlaps a region joins it); a write that would go past either limit stores
nothing and is answered with 0 bytes written.

Faults. WHEN is a packet number N (packets are numbered from 1 in the order the unit takes
them; a refused packet keeps its number) or cmd:C (every packet with command code C; for
--hang-at, --vanish-at and --power-cut-at the first one). Each option may be repeated; a
unit loses its power once.
  --fail-write WHEN[:K]  the write takes nothing, K times (default 1), then goes through
  --no-reply WHEN        the packet is taken and never answered
  --wrong-command WHEN   the reply carries the request's command code + 1
  --short-reply WHEN     the reply is cut to 16 bytes, shorter than a header
  --long-reply WHEN      the reply is one byte longer than its header says
  --write-zero WHEN      a memory write stores nothing and reports 0 bytes
  --write-short WHEN     a memory write stores the first half and reports that many
  --hang-at WHEN         from that packet on the unit takes and answers nothing
  --vanish-at WHEN       at that packet the unit is unplugged: its connections close and its
                         socket goes (the program keeps running, so --dump still has it)
  --corrupt WHEN         a memory write stores its bytes with the middle one inverted, and
                         reports every byte written
  --power-cut-at WHEN[:MS]
                         at that packet the unit loses its power: its connections close and
                         its socket goes, as with --vanish-at; MS milliseconds later (default
                         1000) it comes back at the same place with the memory it had stored.
                         It starts its application when the software region (0x00008000) was
                         never written, or holds an image whose 64-byte header and CRC-32 of
                         its body check (it then reports the image's version word); otherwise
                         it starts in its boot code: Identify reports the boot flag and the
                         --boot-version word. WHEN as after:WHEN: the power goes once that
                         packet is taken and answered (after:N of the last write: in the
                         pause that follows it). With --gadget the unit is unbound from
                         its controller and bound again

One unit alone:
  --unit K             --type, --version, --boot, --serial, --no-serial and the fault
                       options after it apply to unit K alone (0 is the first unit, in the
                       order of the names), until the next --unit; those before the first
                       --unit apply to every unit (one --serial for all: they share it).
                       e.g. --units 3 --unit 1 --type 1 --unit 2 --hang-at 40

A real USB device instead of a socket (root; configfs and FunctionFS, a USB device
controller: a board's OTG port, or dummy_hcd). It prints "ready: usb NAME on UDC" once bound.
  --gadget             serve the one unit as a USB gadget named NAME
  --udc NAME           the device controller to bind to (default: the first in /sys/class/udc)
  --full-speed         present the unit as a full-speed device (64-byte packets)
  --stall-at N         halt the bulk OUT endpoint once, before packet N; the unit then drops
                       what arrives until the host sends the reset request

Output:
  -v, --verbose        log one line per packet (to standard error; notices always go there)
  --dump DIR           on exit write what each unit received to DIR (DIR/NAME with several
                       units): region-XXXXXXXX.bin per contiguous memory region,
                       prewrite-ffffffff.bin for the pre-write, splash.png and
                       screen-orvo-200.png, -400.png, -600.png for the pictures it received,
                       and index.txt; the verdicts on the payloads (pictures, fonts, the
                       software image's CRC) go to index.txt and standard error; DIR must be
                       new or empty
  -h, --help           show this text

Exit status: 0 when stopped by a signal, 1 when serving or dumping failed, 2 for bad arguments.
)";
}
