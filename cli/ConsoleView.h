// The update's status texts and progress on a console: status texts as plain lines; progress of
// the whole update as one line redrawn in place on a terminal (fitted to the terminal's width,
// asked again after a resize), and as one line per finished payload otherwise; and, while the
// unit does not answer, how long it has been waited for.
//
// The silence report may come from another thread than the update's; the view draws one line
// at a time.
#pragma once

#include "PlanProgress.h"
#include "UpdateView.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

class CConsoleView final : public IUpdateView
{
public:
    // out receives status texts and progress, err the cause of a failed connection and notes;
    // terminal chooses the redrawn line over plain lines. planBytes is what the whole update
    // writes (PlanBytes), which the line's percentage is of.
    CConsoleView(std::FILE* out, std::FILE* err, bool terminal, uint64_t planBytes = 0);

    void SetStatusText(const std::string& text) override;
    void ShowProgress(uint32_t step, uint32_t written, uint32_t total) override;
    // The reason as "Cause: ...", then what to do about that cause.
    void ShowConnectionProblem(uint32_t linkError, const std::string& reason) override;
    void ShowPreWriteNotTaken(uint32_t confirmed) override;
    void ShowIdentified(uint32_t machineType, uint32_t version, bool bootCode) override;
    // True once SIGINT, SIGTERM or SIGHUP has arrived (Interrupts.h).
    bool CancelRequested() override;
    // "Note: ..." on the error stream.
    void ShowNote(const std::string& text) override;
    // Nobody is asked: yes with --ignore-power (SetIgnorePower), else the warning and what to
    // do, and no.
    bool GoOnWithLowBattery(const std::string& warning) override;
    void EndDialog() override {}

    // The unit has not answered for seconds (2 and more); 0 when it has. On a terminal the
    // progress line says so in place; otherwise a line at 2 s and every 5 s.
    void ShowUnitSilent(int seconds);

    void SetIgnorePower(bool ignore) { m_ignorePower = ignore; }

    // Ends a line still being drawn, so that what follows (on this stream or another one that
    // shares the terminal) starts on a line of its own.
    void FinishLine();

    // The version the unit reported, once it has been identified.
    std::optional<uint32_t> IdentifiedVersion() const;

private:
    void FinishLineLocked();
    void DrawLocked();
    // Asks the terminal's width again, and moves to the start of a line it broke.
    void AskWidthLocked();

    mutable std::mutex m_lock;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal;
    int m_width;
    CPlanProgress m_plan;
    std::optional<uint32_t> m_version;
    // The payload being written and its bytes, and how long the unit has been silent.
    const char* m_what = nullptr;
    uint32_t m_written = 0;
    uint32_t m_total = 0;
    int m_silent = 0;
    bool m_lineOpen = false;
    int m_drawnColumns = 0; // of the line drawn last
    bool m_behind = false;  // progress came in that has not been drawn yet
    std::chrono::steady_clock::time_point m_lastDraw{};
    bool m_ignorePower = false;
};

// What the console says about a low battery: the warning, then that the update goes on
// (ignorePower) or what to do instead.
std::string LowBatteryAnswer(const std::string& warning, bool ignorePower);

// Status texts carry the dialog's layout: leading and trailing line breaks that centre them.
// On a console only the lines with words are worth printing.
std::string StatusLines(const std::string& text);
