/*
 * Updates all the display units found, side by side, with one thread for each, and returns the
 * exit status made from their results. RunDepot lists the units, settles how a downgrade is to be
 * answered, starts the threads and joins them, then prints the table or the JSON and the report on
 * the log. The threads share the board, the arbiter and the payloads, while each is given its own
 * entry in rows and logProblems. All of these are locals, so the threads must be joined before the
 * function returns.
 */
#include "DepotRun.h"

#include "AppVersion.h"
#include "ConsoleMessageBox.h"
#include "DepotBoard.h"
#include "DepotLogReport.h"
#include "DepotTable.h"
#include "DisplayUnitIds.h"
#include "DocumentsFolder.h"
#include "DowngradeArbiter.h"
#include "ExpandedPayloads.h"
#include "Journal.h"
#include "JsonReport.h"
#include "LinkErrors.h"
#include "ListedUnitEnumerator.h"
#include "MachineCatalogue.h"
#include "Strings.h"
#include "SystemEnumerator.h"
#include "TerminalSize.h"
#include "UnitAttempt.h"
#include "UpdateBoxes.h"
#include "UpdateLog.h"
#include "UpdateSequence.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace
{

// The downgrade question of the run, put once on the terminal with the text of every unit it
// concerns.
bool AskOnTerminal(CDepotBoard& board, const std::vector<CDowngradeArbiter::Question>& questions)
{
    std::string text = "These units run a newer version than this update:";
    for (const auto& question : questions)
    {
        text += "\n" + question.unit + ":\n" + question.text;
    }
    // Attempts on other threads go on during the question, and their redrawing would overwrite it.
    // Resume must follow, or the board stays still for the rest of the run.
    board.Pause();
    CConsoleMessageBox box(stderr, stdin, true, CConsoleMessageBox::Answer::AskTerminal);
    // Any result but Yes counts as a no.
    const bool yes =
        box.Show(kWarningCaption, text, BoxIcon::Question, BoxButtons::YesNo) == BoxResult::Yes;
    board.Resume();
    return yes;
}

} // namespace

int RunDepot(const ConsoleOptions& options, IAttemptHistory* history)
{
    // With --json the table alone goes to standard output.
    std::FILE* out = options.json ? stderr : stdout;
    std::string version;
    GetAppVersionString(version);
    std::fprintf(out, "%s - Version:  %s\n", AFX_IDS_APP_TITLE, version.c_str());

    const auto lister = CreateSystemEnumerator();
    std::vector<PresentDevice> units;
    std::string reason;
    // A failed listing and an empty one both end the run here, before a thread is started.
    if (lister->List(kDisplayUnitInterfaceGuid, units, reason) != kLinkOk || units.empty())
    {
        std::fprintf(out, "%s\n",
                     units.empty() && reason.empty() ? "No display unit is present."
                                                     : reason.c_str());
        if (options.json)
        {
            // Whoever reads standard output still gets a JSON table, only without rows.
            std::fputs(DepotJson({}).c_str(), stdout);
        }
        return kUpdateNoLink;
    }

    const CLinkedPayloads linked;
    // Made once for all attempts; linked is declared first because payloads is built from it.
    const CExpandedPayloads payloads(linked, PlanResources(kAcceptedMachineTypes));

    std::vector<std::string> paths;
    for (const PresentDevice& unit : units)
    {
        paths.push_back(unit.path);
    }
    const bool terminal = ::isatty(fileno(out)) != 0;
    CDepotBoard board(out, terminal, paths, TerminalWidth(out));
    board.VerifiesWrites(options.verify);
    // Asking depends on standard input, while the board's drawing depends on out: either may be
    // redirected without the other.
    const bool canAsk = ::isatty(STDIN_FILENO) != 0;
    std::optional<bool> answer;
    std::string answerNote = " on the terminal.";
    // --yes comes first, so it also holds without a terminal. If neither case applies, answer
    // stays empty and the arbiter is left with the question callback.
    if (options.yes)
    {
        answer = true;
        answerNote = " (--yes).";
    }
    else if (!canAsk)
    {
        answer = false;
        answerNote = ": no terminal to ask on (use --yes to agree).";
    }
    CDowngradeArbiter arbiter(
        paths, answer, [&board](const auto& questions) { return AskOnTerminal(board, questions); });

    // Sized before the first thread starts and not resized afterwards, because the threads hold
    // references to the elements.
    std::vector<DepotRow> rows(units.size());
    std::vector<std::string> logProblems(units.size());
    OpenSlots openSlots(kOpensAtATime);
    std::vector<std::thread> attempts;
    // The values go by position, so their order has to follow UnitAttemptShared.
    const UnitAttemptShared shared{board,
                                   arbiter,
                                   answerNote,
                                   payloads,
                                   options.verify,
                                   kFrontEndAll,
                                   history,
                                   nullptr,
                                   OutputGoesToJournal(),
                                   options.ignorePower};
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        rows[i].unit = units[i].path;
        // i is copied because the loop changes it while threads run; the rest is captured by
        // reference.
        attempts.emplace_back(
            [&, i]
            {
                CListedUnitEnumerator unit(*lister, openSlots, units[i]);
                logProblems[i] = RunUnitAttempt(i, unit, shared, rows[i]);
            });
    }
    // rows and logProblems may be read only after these joins.
    for (std::thread& attempt : attempts)
    {
        attempt.join();
    }
    // Drawn once all results are in, so the table below follows the board's final state.
    board.Close();

    if (options.json)
    {
        std::fputs(DepotJson(rows).c_str(), stdout);
    }
    else
    {
        // On a terminal the table fits it, unless --wide asks for whole rows; asked again here,
        // as the terminal may have been resized during the run.
        const std::size_t width =
            terminal && !options.wide ? static_cast<std::size_t>(TerminalWidth(out)) : 0;
        // A width of 0, for --wide or when out is not a terminal, leaves the rows whole.
        std::fprintf(out, "\n%s", DepotTableText(rows, width).c_str());
    }
    ReportDepotLogs(out, paths, logProblems);
    std::fflush(stdout);
    return DepotExitStatus(rows);
}
