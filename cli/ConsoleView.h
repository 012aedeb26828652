// The update's status texts and progress on a console: status texts as plain lines, progress as
// a bar redrawn in place on a terminal, and as one line per finished payload otherwise.
#pragma once

#include "UpdateView.h"

#include <cstdio>
#include <string>

class CConsoleView final : public IUpdateView
{
public:
    // out receives status texts and progress, err the cause of a failed connection and notes;
    // terminal chooses the redrawn bar over plain lines.
    CConsoleView(std::FILE* out, std::FILE* err, bool terminal)
        : m_out(out), m_err(err), m_terminal(terminal)
    {
    }

    void SetStatusText(const std::string& text) override;
    void ShowProgress(uint32_t step, uint32_t written, uint32_t total) override;
    // The reason as "Cause: ...", then what to do about that cause.
    void ShowConnectionProblem(uint32_t linkError, const std::string& reason) override;
    void ShowPreWriteNotTaken(uint32_t confirmed) override;
    // True once SIGINT, SIGTERM or SIGHUP has arrived (Interrupts.h).
    bool CancelRequested() override;
    // "Note: ..." on the error stream.
    void ShowNote(const std::string& text) override;
    // Nobody is asked: yes with --ignore-power (SetIgnorePower), else the warning and what to
    // do, and no.
    bool GoOnWithLowBattery(const std::string& warning) override;
    void EndDialog() override {}

    void SetIgnorePower(bool ignore) { m_ignorePower = ignore; }

    // Ends a bar still being drawn, so that what follows (on this stream or another one that
    // shares the terminal) starts on a line of its own.
    void FinishLine();

private:
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal;
    bool m_barOpen = false;
    bool m_ignorePower = false;
};

// What the console says about a low battery: the warning, then that the update goes on
// (ignorePower) or what to do instead.
std::string LowBatteryAnswer(const std::string& warning, bool ignorePower);

// Status texts carry the dialog's layout: leading and trailing line breaks that centre them.
// On a console only the lines with words are worth printing.
std::string StatusLines(const std::string& text);
