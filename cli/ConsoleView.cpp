/*
 * Shows the progress of one update on a console, as a single line redrawn in place on a terminal
 * and as plain lines otherwise. ShowProgress and ShowUnitSilent store the latest state, and
 * DrawLocked turns it into the line, a silence taking the place of the bar. m_lineOpen says that
 * the cursor stands on an unfinished line, which has to be ended before other text is printed. The
 * methods whose names end in Locked expect m_lock to be held; FinishLine takes it itself, so it
 * must not be called with the lock held.
 */
#include "ConsoleView.h"

#include "ConsoleCadence.h"
#include "FailureHints.h"
#include "FormatText.h"
#include "Interrupts.h"
#include "MessageLines.h"
#include "PayloadPlan.h"
#include "ProgressBar.h"
#include "Strings.h"
#include "TerminalSize.h"
#include "TextFit.h"

#include <algorithm>

namespace
{

// The silence in words, in fewer than width columns.
std::string SilenceText(int seconds, int width)
{
    const std::string text = FormatText(IDS_UNIT_SILENT, seconds);
    // The size must stay below the width: at width 60 a text of 59 bytes is used, one of 60 is
    // not.
    if (static_cast<int>(text.size()) < width)
    {
        return text;
    }
    // The shorter wording is cut when even that is too long. Without the floor of 0, a width of 0
    // would turn -1 into a huge size.
    return CutText(FormatText("Waiting for the unit to answer: %d s", seconds),
                   static_cast<std::size_t>(std::max(width - 1, 0)));
}

} // namespace

CConsoleView::CConsoleView(std::FILE* out, std::FILE* err, bool terminal, uint64_t planBytes)
    : m_out(out), m_err(err), m_terminal(terminal),
      m_width(std::max(TerminalWidth(out, 80), kNarrowestTerminal))
{
    // The plan's written and total bytes give DrawLocked the share of the whole update that the
    // bar shows.
    m_plan.Start(planBytes);
}

void CConsoleView::SetStatusText(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // The open line is ended even when the text turns out to hold nothing but line breaks.
    FinishLineLocked();
    const std::string lines = StatusLines(text);
    if (!lines.empty())
    {
        PutMessage(m_out, lines);
        std::fflush(m_out);
    }
}

void CConsoleView::ShowProgress(uint32_t step, uint32_t written, uint32_t total)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    const char* what = PayloadStepName(step);
    // The plan is updated before the early returns below, so chunks that are not drawn still
    // count.
    m_plan.Update(step, written);
    if (!m_terminal)
    {
        // Plain output gets one line per payload, at its last chunk; an empty payload (0 of 0)
        // counts as finished too.
        if (written == total)
        {
            std::fprintf(m_out, "  %s: %u bytes written\n", what, total);
            std::fflush(m_out);
        }
        return;
    }
    m_what = what;
    m_written = written;
    m_total = total;
    // Bytes written end a silence; otherwise DrawLocked would go on showing the wait instead of
    // the bar.
    m_silent = 0;
    const auto now = std::chrono::steady_clock::now();
    const bool resized = TerminalResized();
    if (resized)
    {
        AskWidthLocked();
    }
    // A chunk is skipped only when a line is already open, was drawn less than kRedrawEvery ago,
    // and is neither the last one nor met by a resize. m_behind lets FinishLineLocked make up for
    // it.
    if (written != total && m_lineOpen && now - m_lastDraw < kRedrawEvery && !resized)
    {
        m_behind = true;
        return;
    }
    m_lastDraw = now;
    DrawLocked();
    if (written == total)
    {
        // The full bar stays on its own line, and the next payload opens a new one.
        FinishLineLocked();
    }
}

void CConsoleView::ShowUnitSilent(int seconds)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // Compared before m_silent is overwritten below.
    const bool changed = seconds != m_silent;
    if (m_terminal && changed && seconds == 0 && m_silent > 0 && m_lineOpen)
    {
        // The wait is over: the line that counted it stays, and what comes next starts below.
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_lineOpen = false;
    }
    m_silent = seconds;
    if (m_terminal)
    {
        // A resize while nothing else moves is drawn at the next look.
        const bool resized = m_lineOpen && TerminalResized();
        if (resized)
        {
            AskWidthLocked();
        }
        // A silence that ends (5, then 0) brings the bar back only if a payload was under way;
        // with m_what null there is nothing to draw.
        if ((changed && (seconds > 0 || m_what != nullptr)) || resized)
        {
            DrawLocked();
        }
        return;
    }
    // Repeated calls with the same count print nothing, and SilenceSaidPlainly picks which of the
    // others are worth a line.
    if (changed && SilenceSaidPlainly(seconds))
    {
        std::fprintf(m_out, "%s\n", FormatText(IDS_UNIT_SILENT, seconds).c_str());
        std::fflush(m_out);
    }
}

void CConsoleView::AskWidthLocked()
{
    m_width = std::max(TerminalWidth(m_out, m_width), kNarrowestTerminal);
    // A terminal made narrower than the line drawn breaks it into rows, the cursor on the last:
    // back up to the first, and what follows it goes when the line is drawn again.
    const int up = m_lineOpen ? m_drawnColumns / m_width : 0;
    // For example, 95 columns drawn and a width of 40 now make rows of 40, 40 and 15: 95 / 40 = 2
    // rows up.
    if (up > 0)
    {
        std::fprintf(m_out, "\r\x1b[%dA\x1b[J", up);
    }
    // Capped so that a second call before the next drawing does not move up again: 95 becomes 39,
    // and 39 / 40 is 0.
    m_drawnColumns = std::min(m_drawnColumns, m_width - 1);
}

void CConsoleView::DrawLocked()
{
    // The width is settled before the text is made, because both kinds of text are fitted to
    // m_width.
    if (TerminalResized() || !m_lineOpen)
    {
        AskWidthLocked();
    }
    std::string text;
    if (m_silent > 0)
    {
        text = SilenceText(m_silent, m_width);
    }
    else if (m_what != nullptr)
    {
        const uint64_t all = m_plan.Total();
        // The share of the whole plan, such as 1000 of 4000 bytes = 0.25. Without a plan it is the
        // payload's own share, and an empty payload counts as done, which avoids 0 / 0.
        const double part = all == 0
                                ? (m_total == 0 ? 1.0 : static_cast<double>(m_written) / m_total)
                                : static_cast<double>(m_plan.Written()) / static_cast<double>(all);
        text = ProgressBarText(m_width, part, m_what, m_written, m_total);
    }
    else
    {
        // Nothing to show any more (the unit answered before a payload began): the line goes.
        if (m_lineOpen)
        {
            std::fputs("\r\x1b[K", m_out);
            std::fflush(m_out);
            m_lineOpen = false;
        }
        return;
    }
    // Back to the line's start, the new text, and the rest of the old one wiped.
    std::fprintf(m_out, "\r%s\x1b[K", text.c_str());
    std::fflush(m_out);
    // Kept for AskWidthLocked, which works out from it how many rows the line breaks into.
    m_drawnColumns = static_cast<int>(DisplayWidth(text));
    m_lineOpen = true;
    m_behind = false;
}

void CConsoleView::ShowConnectionProblem(uint32_t linkError, const std::string& reason)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // The bar is on m_out and the cause on m_err; where both share a terminal, the cause would
    // otherwise start in the middle of the bar.
    FinishLineLocked();
    if (!reason.empty())
    {
        PutMessage(m_err, "Cause: " + reason);
    }
    PutMessage(m_err, WhatToDoAboutConnection(linkError));
    std::fflush(m_err);
}

void CConsoleView::ShowPreWriteNotTaken(uint32_t confirmed)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    FinishLineLocked();
    PutMessage(m_err,
               "Note: the unit did not take the 8-byte write to 0xFFFFFFFF before the splash "
               "screen (it confirmed " +
                   std::to_string(confirmed) +
                   " bytes); older units refuse it, and the update goes on.");
    std::fflush(m_err);
}

void CConsoleView::ShowIdentified(uint32_t /*machineType*/, uint32_t version, bool /*bootCode*/)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // Only the version is kept, for IdentifiedVersion; nothing is printed.
    m_version = version;
}

std::optional<uint32_t> CConsoleView::IdentifiedVersion() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_version;
}

void CConsoleView::ShowNote(const std::string& text)
{
    FinishLine();
    PutMessage(m_err, "Note: " + text);
    std::fflush(m_err);
}

bool CConsoleView::GoOnWithLowBattery(const std::string& warning)
{
    FinishLine();
    // The text and the returned answer come from the same flag, so what is said matches what is
    // done.
    PutMessage(m_err, LowBatteryAnswer(warning, m_ignorePower));
    std::fflush(m_err);
    return m_ignorePower;
}

std::string LowBatteryAnswer(const std::string& warning, bool ignorePower)
{
    return (ignorePower ? "Warning: " : "Error: ") + warning +
           (ignorePower ? "\nGoing on all the same (--ignore-power)."
                        : "\nNot updated. Connect the charger and start the update again, or "
                          "give --ignore-power to update on battery all the same.");
}

bool CConsoleView::CancelRequested()
{
    return InterruptRequested();
}

void CConsoleView::FinishLine()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    FinishLineLocked();
}

void CConsoleView::FinishLineLocked()
{
    if (m_lineOpen)
    {
        // A chunk held back by ShowProgress is drawn now, so that the line left behind shows the
        // last count. During a silence the line shows the wait instead.
        if (m_behind && m_silent == 0)
        {
            DrawLocked();
        }
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_lineOpen = false;
    }
    // Cleared even when no line was open; otherwise a later change in the silence would draw the
    // bar of an old payload again.
    m_what = nullptr;
    m_silent = 0;
}

std::string StatusLines(const std::string& text)
{
    // Only the outer line breaks go: in "\n\nDone.\n" first is 2 and last is 6, which leaves the 5
    // characters of "Done.". Inner breaks and spaces stay.
    const auto first = text.find_first_not_of('\n');
    if (first == std::string::npos)
    {
        return {};
    }
    const auto last = text.find_last_not_of('\n');
    return text.substr(first, last - first + 1);
}
