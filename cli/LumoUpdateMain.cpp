// lumo-update: the update for service scripts and machines without a display. One attempt,
// exactly as the dialog runs it, with the same texts, log and result codes.
#include "AppVersion.h"
#include "AttemptJournal.h"
#include "ChosenDeviceEnumerator.h"
#include "CommandLine.h"
#include "ConsoleMessageBox.h"
#include "ConsoleView.h"
#include "DepotRun.h"
#include "DiagnosticCommands.h"
#include "HistoryCommand.h"
#include "Interrupts.h"
#include "Journal.h"
#include "JsonEvents.h"
#include "JsonReport.h"
#include "LogSpool.h"
#include "MachineCatalogue.h"
#include "PlanProgress.h"
#include "PresentUnits.h"
#include "PrintableText.h"
#include "ReadMemoryCommand.h"
#include "StationRun.h"
#include "StopSignals.h"
#include "Strings.h"
#include "SystemEnumerator.h"
#include "TerminalSize.h"
#include "UnitAnswerWatch.h"
#include "UnitListTable.h"
#include "UnitSurvey.h"
#include "UpdateLog.h"
#include "UpdateSequence.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Prints each unit as soon as it has answered, so a slow unit holds up no other.
int ListUnits(bool wide)
{
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    CUnitListTable table(stdout,
                         terminal && !wide ? static_cast<std::size_t>(TerminalWidth(stdout)) : 0);
    const std::unique_ptr<IDeviceEnumerator> system = CreateSystemEnumerator();
    CListedToTable units(*system, table);
    std::size_t shown = 0;
    unsigned silent = 0;
    // Rows come as units answer; an update takes the first of the enumerator's list.
    std::optional<PresentUnit> first;
    std::string reason;
    const uint32_t error = ListPresentUnits(
        units,
        [&shown, &table, &silent, &first](const PresentUnit& unit)
        {
            table.Row(unit);
            ++shown;
            silent += unit.unanswered ? 1 : 0;
            if (!first || unit.index < first->index)
            {
                first = unit;
            }
        },
        reason);
    if (error != 0)
    {
        std::printf("%s\n", reason.c_str());
        return 1;
    }
    if (shown == 0)
    {
        std::printf("No display unit is present.\n");
    }
    if (silent != 0)
    {
        std::printf("%u unit%s did not answer.\n", silent, silent == 1 ? "" : "s");
    }
    if (shown > 1 && first && first->state == PresentUnit::State::Identified)
    {
        std::printf("An update without --device takes %s.\n", PrintableText(first->path).c_str());
    }
    return 0;
}

// Where the attempt is recorded, or why it is not (in full).
void ReportLog(const CUpdateLog& log, std::FILE* out)
{
    if (!log.Problem().empty())
    {
        std::fprintf(stderr, "Log: the attempt is not recorded in full (%s)\n",
                     log.Problem().c_str());
        return;
    }
    const auto folder = DocumentsFolder();
    if (!folder.empty())
    {
        std::fprintf(out, "Log: %s\n", (folder / CUpdateLog::kFileName).c_str());
    }
}

int ListUnitsJson()
{
    const std::unique_ptr<IDeviceEnumerator> enumerator = CreateSystemEnumerator();
    std::vector<UnitRecord> records;
    std::string reason;
    if (SurveyUnits(*enumerator, records, reason) != 0)
    {
        std::fprintf(stderr, "lumo-update: %s\n", reason.c_str());
        return 1;
    }
    std::fputs(UnitsJson(records).c_str(), stdout);
    return 0;
}

// "lumo-update 7.0.11.0 (update 7.11)": the package's four version numbers, read from the
// program's own version block as the caption's are (0.0.0.0 when it cannot be read), and the
// software version this update installs.
void PrintVersion()
{
    uint32_t high = 0;
    uint32_t low = 0;
    if (!GetAppVersionInfo(&high, &low))
    {
        high = 0;
        low = 0;
    }
    const uint32_t installs = g_UpdateContents[0].uiVersion;
    std::printf("lumo-update %u.%u.%u.%u (update %s)\n", high >> 16, high & 0xFFFFu, low >> 16,
                low & 0xFFFFu, VersionText(installs).c_str());
}

// The units an attempt may take: the one --device names, or every unit system offers.
class CUnitsOffered
{
public:
    CUnitsOffered(IDeviceEnumerator& system, const std::optional<UnitSelector>& device)
        : m_system(system)
    {
        if (device)
        {
            m_chosen.emplace(system, *device);
        }
    }

    IDeviceEnumerator& Units() { return m_chosen ? *m_chosen : m_system; }

private:
    IDeviceEnumerator& m_system;
    std::optional<CChosenDeviceEnumerator> m_chosen;
};

} // namespace

int main(int argc, char** argv)
{
    const CommandLineOutcome command =
        ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    if (!command.options)
    {
        return command.exitStatus;
    }
    const auto& options = command.options;
    std::string version;
    GetAppVersionString(version);
    if (options->version)
    {
        PrintVersion();
        return 0;
    }
    if (options->list)
    {
        return options->json ? ListUnitsJson() : ListUnits(options->wide);
    }
    HistoryOptions historyOptions;
    if (std::string error; !HistoryOptionsFor(*options, historyOptions, error))
    {
        std::fprintf(stderr, "lumo-update: %s\n", error.c_str());
        return kWrongCommandLineStatus;
    }
    if (options->history)
    {
        return RunHistoryCommand(*options, historyOptions);
    }
    if (options->read || options->captureSamples || options->findFile)
    {
        auto system = CreateSystemEnumerator();
        CUnitsOffered offered(*system, options->device);
        IDeviceEnumerator& units = offered.Units();
        if (options->captureSamples)
        {
            return RunCaptureSamples(units, options->overwrite, stdout, stderr);
        }
        if (options->findFile)
        {
            return RunFindFile(units, *options->findFile, stdout, stderr);
        }
        // Bytes on standard output: the progress and the closing line go to standard error.
        const bool toOutput = options->read->file == kStandardOutputName;
        std::FILE* out = toOutput ? stderr : stdout;
        return RunReadMemory(*options->read, units, out, stderr, ::isatty(fileno(out)) != 0,
                             ::isatty(STDOUT_FILENO) != 0);
    }
    // Lines of attempts that a killed run left in their spools go into the log first.
    for (const std::string& note : RecoverLogSpools(DocumentsFolder()).notes)
    {
        std::fprintf(stderr, "Log: %s\n", note.c_str());
    }
    // Every attempt is recorded; records still unsent to a shared server go now.
    CHistory history(historyOptions);

    // From here on a unit may be written: a signal stops it between exchanges, and a closed
    // output never ends it.
    InstallInterruptHandlers();
    WatchTerminalResize();
    if (options->all)
    {
        const int status = RunDepot(*options, &history);
        history.Finish();
        PrintHistoryProblems(history, stderr);
        return status;
    }
    if (options->watch)
    {
        const int status = RunStation(*options, &history);
        history.Finish();
        PrintHistoryProblems(history, stderr);
        return status;
    }
    // With --json the events alone go to standard output; the texts for people to standard error.
    // With --quiet the status texts, the progress and the log's name go nowhere: what is left is
    // the result (the message that ends the attempt) and the errors, on standard error.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> nowhere(
        options->quiet ? std::fopen("/dev/null", "w") : nullptr, &std::fclose);
    std::FILE* out = nowhere ? nowhere.get() : options->json ? stderr : stdout;
    CLinkedPayloads payloads;
    CConsoleView view(out, stderr, ::isatty(fileno(out)) != 0,
                      PlanBytes(kAcceptedMachineTypes, payloads));
    view.SetIgnorePower(options->ignorePower);
    CConsoleMessageBox box(stderr, stdin, ::isatty(STDIN_FILENO) != 0,
                           options->yes ? CConsoleMessageBox::Answer::AlwaysYes
                                        : CConsoleMessageBox::Answer::AskTerminal,
                           &view);
    std::optional<CJsonEventStream> events;
    std::optional<CJsonEventView> eventView;
    const std::string attemptId = NewAttemptId();
    if (options->json)
    {
        events.emplace(stdout, kFrontEndConsole);
        eventView.emplace(view, *events, attemptId, true);
    }
    CUpdateLog log(AFX_IDS_APP_TITLE);
    CSystemSleeper sleeper;
    auto system = CreateSystemEnumerator();
    CUnitsOffered offered(*system, options->device);
    // Every exchange with the unit is timed: one that waits says so.
    CExchangeClock clock;
    CWatchedEnumerator units(offered.Units(), clock);
    const CSilenceWatch watch(clock, [&view](int seconds) { view.ShowUnitSilent(seconds); });

    std::fprintf(out, "%s - Version:  %s\n", AFX_IDS_APP_TITLE, version.c_str());
    UpdateSettings settings{kAcceptedMachineTypes, "", AFX_IDS_APP_TITLE};
    settings.bVerify = options->verify;
    settings.strFrontEnd = kFrontEndConsole;
    settings.strAttemptId = attemptId;
    IUpdateView& shown = eventView ? static_cast<IUpdateView&>(*eventView) : view;
    UpdateServices services{shown, box, log, sleeper, units, payloads, &history};
    services.power = [] { return ReadPowerState(); };
    AttemptRecord ended;
    const int32_t result = RunUpdateAttempt(settings, services, ended);
    if (OutputGoesToJournal())
    {
        JournalAttempt(ended);
    }
    view.FinishLine();
    ReportLog(log, out);
    history.Finish();
    PrintHistoryProblems(history, stderr);
    // Stopped at its question, the program ends as the signal would have ended it.
    return box.Interrupted() ? 128 + StopSignalNumber() : result;
}
