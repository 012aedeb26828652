#include "ConsoleView.h"

#include "FailureHints.h"
#include "Interrupts.h"
#include "PayloadPlan.h"
#include "ProgressBar.h"

void CConsoleView::SetStatusText(const std::string& text)
{
    FinishLine();
    const std::string lines = StatusLines(text);
    if (!lines.empty())
    {
        std::fprintf(m_out, "%s\n", lines.c_str());
        std::fflush(m_out);
    }
}

void CConsoleView::ShowProgress(uint32_t step, uint32_t written, uint32_t total)
{
    const char* what = PayloadStepName(step);
    if (!m_terminal)
    {
        if (written == total)
        {
            std::fprintf(m_out, "  %s: %u bytes written\n", what, total);
            std::fflush(m_out);
        }
        return;
    }
    std::fprintf(m_out, "\r  %s", ProgressBarText(what, written, total).c_str());
    m_barOpen = true;
    if (written == total)
    {
        FinishLine();
    }
    std::fflush(m_out);
}

void CConsoleView::ShowConnectionProblem(uint32_t linkError, const std::string& reason)
{
    FinishLine();
    if (!reason.empty())
    {
        std::fprintf(m_err, "Cause: %s\n", reason.c_str());
    }
    std::fprintf(m_err, "%s\n", WhatToDoAboutConnection(linkError).c_str());
    std::fflush(m_err);
}

void CConsoleView::ShowPreWriteNotTaken(uint32_t confirmed)
{
    FinishLine();
    std::fprintf(m_err,
                 "Note: the unit did not take the 8-byte write to 0xFFFFFFFF before the splash "
                 "screen (it confirmed %u bytes); older units refuse it, and the update goes on.\n",
                 confirmed);
    std::fflush(m_err);
}

void CConsoleView::ShowNote(const std::string& text)
{
    FinishLine();
    std::fprintf(m_err, "Note: %s\n", text.c_str());
    std::fflush(m_err);
}

bool CConsoleView::GoOnWithLowBattery(const std::string& warning)
{
    FinishLine();
    std::fprintf(m_err, "%s\n", LowBatteryAnswer(warning, m_ignorePower).c_str());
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
    if (m_barOpen)
    {
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_barOpen = false;
    }
}

std::string StatusLines(const std::string& text)
{
    const auto first = text.find_first_not_of('\n');
    if (first == std::string::npos)
    {
        return {};
    }
    const auto last = text.find_last_not_of('\n');
    return text.substr(first, last - first + 1);
}
