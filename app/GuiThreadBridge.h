// The dialog's status text, message boxes and log as the worker thread running an attempt sees
// them. Every call is carried out on the GUI thread while the worker waits for it, so steps,
// texts, boxes and log lines keep the sequence's order; only progress is passed on without
// waiting. Progress comes once per chunk, far more often than a person can see it, and each
// redraw of the bar costs more than a chunk: the worker leaves the latest figures of each
// payload step where the GUI thread finds them, and wakes it at most once per
// kProgressInterval. The GUI thread gives the view what changed at the end of that interval,
// and before each box, so that a box never stands over a bar behind the update.
//
// The sequence shows the no-connection box first and then says why the link did not open. The
// bridge holds that box back (its only answer is OK) until the reason comes, so that the one
// box carries both: the fixed text and, under it in the box itself, the cause in the dialog's
// words (FailureNotes.h). Anything else
// the attempt does first shows the held box as it is.
#pragma once

#include "BoxPresenter.h"
#include "UpdateLogSink.h"
#include "UpdateView.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

class CGuiThreadBridge final : public IUpdateView, public IMessageBox, public IUpdateLogSink
{
public:
    using BoxShower = std::function<BoxResult(const BoxRequest& request)>;

    // The longest the bar waits for progress the worker has made.
    static constexpr std::chrono::milliseconds kProgressInterval{100};

    // gui lives on the GUI thread; view, log and boxes are called there only.
    CGuiThreadBridge(QObject* gui, IUpdateView& view, IUpdateLogSink& log, BoxShower boxes);
    // Progress still on its way to the GUI thread after this is not shown: a later attempt's
    // bar is not this one's.
    ~CGuiThreadBridge() override;

    CGuiThreadBridge(const CGuiThreadBridge&) = delete;
    CGuiThreadBridge& operator=(const CGuiThreadBridge&) = delete;

    void SetStatusText(const std::string& text) override;
    void ShowProgress(uint32_t step, uint32_t written, uint32_t total) override;
    void ShowConnectionProblem(uint32_t linkError, const std::string& reason) override;
    void ShowAwaitingUnit(bool awaiting) override;
    void ShowReleasingUnit() override;
    void ShowDowngradeDeclined(uint32_t runningVersion) override;
    void ShowNote(const std::string& text) override;
    bool GoOnWithLowBattery(const std::string& warning) override;
    void EndDialog() override;
    // Asked on the worker thread, without waiting for the GUI thread: the view answers it from a
    // flag that any thread may read.
    bool CancelRequested() override { return m_view.CancelRequested(); }

    BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) override;
    // The note goes under the text in the box itself (FailureNotes.h).
    BoxResult ShowNoted(const std::string& caption, const std::string& text, const BoxNote& note,
                        BoxIcon icon, BoxButtons buttons) override;

    bool IsOpen() const override;
    void OpenLog() override;
    void WriteLog(std::string_view text) override;
    void CloseLog() override;

    // Shows a box still held back. The attempt's last call.
    void Flush();

    // The latest figures of each payload step, left by the worker for the GUI thread.
    struct ProgressMailbox;

private:
    // Runs call on the GUI thread and waits for it.
    void OnGui(const std::function<void()>& call) const;
    BoxResult ShowNow(const BoxRequest& request);

    QObject* m_gui;
    IUpdateView& m_view;
    IUpdateLogSink& m_log;
    BoxShower m_boxes;
    std::optional<BoxRequest> m_heldBox;
    std::shared_ptr<ProgressMailbox> m_progress;
};
