// The dialog's status text, message boxes and log as the worker thread running an attempt sees
// them. Every call is carried out on the GUI thread while the worker waits for it, so steps,
// texts, boxes and log lines keep the sequence's order; only progress is passed on without
// waiting.
//
// The sequence shows the no-connection box first and then says why the link did not open. The
// bridge holds that box back (its only answer is OK) until the reason comes, so that the one
// box carries both: the fixed text and, under it in the box itself, the reason. Anything else
// the attempt does first shows the held box as it is.
#pragma once

#include "BoxPresenter.h"
#include "UpdateLogSink.h"
#include "UpdateView.h"

#include <functional>
#include <optional>

class QObject;

class CGuiThreadBridge final : public IUpdateView, public IMessageBox, public IUpdateLogSink
{
public:
    using BoxShower = std::function<BoxResult(const BoxRequest& request)>;

    // gui lives on the GUI thread; view, log and boxes are called there only.
    CGuiThreadBridge(QObject* gui, IUpdateView& view, IUpdateLogSink& log, BoxShower boxes)
        : m_gui(gui), m_view(view), m_log(log), m_boxes(std::move(boxes))
    {
    }

    void SetStatusText(const std::string& text) override;
    void ShowProgress(uint32_t step, uint32_t written, uint32_t total) override;
    void ShowConnectionProblem(uint32_t linkError, const std::string& reason) override;
    void EndDialog() override;
    // Asked on the worker thread, without waiting for the GUI thread: the view answers it from a
    // flag that any thread may read.
    bool CancelRequested() override { return m_view.CancelRequested(); }

    BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) override;

    bool IsOpen() const override;
    void OpenLog() override;
    void WriteLog(std::string_view text) override;
    void CloseLog() override;

    // Shows a box still held back. The attempt's last call.
    void Flush();

private:
    void OnGui(const std::function<void()>& call) const;
    BoxResult ShowNow(const BoxRequest& request);

    QObject* m_gui;
    IUpdateView& m_view;
    IUpdateLogSink& m_log;
    BoxShower m_boxes;
    std::optional<BoxRequest> m_heldBox;
};
