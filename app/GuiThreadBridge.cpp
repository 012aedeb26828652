#include "GuiThreadBridge.h"

#include "FailureNotes.h"
#include "PayloadPlan.h"
#include "UpdateBoxes.h"
#include "UpdateSequence.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>

struct CGuiThreadBridge::ProgressMailbox
{
    // Written by the worker, read by the GUI thread.
    std::array<std::atomic<uint32_t>, kPayloadStepCount> written{};
    std::array<std::atomic<uint32_t>, kPayloadStepCount> total{};
    std::array<std::atomic<bool>, kPayloadStepCount> reported{};
    // Set from the first progress of an interval to its end, when the GUI thread shows it.
    std::atomic<bool> woken{false};
    // Set when the bridge is gone.
    std::atomic<bool> closed{false};
    // GUI thread only: what the view was last given.
    std::array<uint32_t, kPayloadStepCount> shownWritten{};
    std::array<uint32_t, kPayloadStepCount> shownTotal{};
    std::array<bool, kPayloadStepCount> shown{};

    // On the GUI thread: gives the view each step's figures that changed, in step order.
    void ShowChanges(IUpdateView& view)
    {
        if (closed)
        {
            return;
        }
        for (uint32_t step = 0; step < kPayloadStepCount; ++step)
        {
            if (!reported[step])
            {
                continue;
            }
            const uint32_t count = written[step];
            const uint32_t of = total[step];
            if (!shown[step] || count != shownWritten[step] || of != shownTotal[step])
            {
                shown[step] = true;
                shownWritten[step] = count;
                shownTotal[step] = of;
                view.ShowProgress(step, count, of);
            }
        }
    }
};

CGuiThreadBridge::CGuiThreadBridge(QObject* gui, IUpdateView& view, IUpdateLogSink& log,
                                   BoxShower boxes)
    : m_gui(gui), m_view(view), m_log(log), m_boxes(std::move(boxes)),
      m_progress(std::make_shared<ProgressMailbox>())
{
}

CGuiThreadBridge::~CGuiThreadBridge()
{
    m_progress->closed = true;
}

// Must not be called on the GUI thread: a blocking queued call to one's own thread deadlocks.
// Because it waits, callers may capture locals by reference.
void CGuiThreadBridge::OnGui(const std::function<void()>& call) const
{
    QMetaObject::invokeMethod(m_gui, call, Qt::BlockingQueuedConnection);
}

BoxResult CGuiThreadBridge::ShowNow(const BoxRequest& request)
{
    BoxResult answer = BoxResult::No;
    OnGui(
        [&]
        {
            // A box stops the update where it is: the bar shows how far it came.
            m_progress->ShowChanges(m_view);
            answer = m_boxes(request);
        });
    return answer;
}

void CGuiThreadBridge::Flush()
{
    if (m_heldBox)
    {
        // Taken out before it is shown, so the box appears once.
        const BoxRequest request = std::move(*m_heldBox);
        m_heldBox.reset();
        ShowNow(request);
    }
}

void CGuiThreadBridge::SetStatusText(const std::string& text)
{
    Flush();
    OnGui([&] { m_view.SetStatusText(text); });
}

void CGuiThreadBridge::ShowProgress(uint32_t step, uint32_t written, uint32_t total)
{
    if (step >= kPayloadStepCount)
    {
        return;
    }
    ProgressMailbox& mailbox = *m_progress;
    mailbox.total[step] = total;
    mailbox.written[step] = written;
    mailbox.reported[step] = true;
    if (mailbox.woken.exchange(true))
    {
        // The GUI thread looks again when the interval ends, and sees these figures then.
        return;
    }
    // The GUI thread shows what came by the end of the interval; the next progress after that
    // wakes it again.
    QObject* gui = m_gui;
    IUpdateView* view = &m_view;
    QMetaObject::invokeMethod(
        gui,
        [gui, view, mailbox = m_progress]
        {
            QTimer::singleShot(kProgressInterval, gui,
                               [view, mailbox]
                               {
                                   mailbox->woken = false;
                                   mailbox->ShowChanges(*view);
                               });
        },
        Qt::QueuedConnection);
}

void CGuiThreadBridge::ShowConnectionProblem(uint32_t linkError, const std::string& reason)
{
    if (m_heldBox)
    {
        m_heldBox->note = ConnectionNote(linkError, reason);
    }
    Flush();
    OnGui([&] { m_view.ShowConnectionProblem(linkError, reason); });
}

void CGuiThreadBridge::ShowAwaitingUnit(bool awaiting)
{
    Flush();
    // Said for every packet of a read-back: posted without waiting for the GUI thread, so the
    // worker is not held up per packet. Posted calls keep their order with the waited-for ones.
    IUpdateView* view = &m_view;
    QMetaObject::invokeMethod(
        m_gui, [view, awaiting] { view->ShowAwaitingUnit(awaiting); }, Qt::QueuedConnection);
}

void CGuiThreadBridge::ShowReleasingUnit()
{
    Flush();
    OnGui([&] { m_view.ShowReleasingUnit(); });
}

void CGuiThreadBridge::ShowDowngradeDeclined(uint32_t runningVersion)
{
    Flush();
    OnGui([&] { m_view.ShowDowngradeDeclined(runningVersion); });
}

void CGuiThreadBridge::ShowNote(const std::string& text)
{
    Flush();
    OnGui([&] { m_view.ShowNote(text); });
}

bool CGuiThreadBridge::GoOnWithLowBattery(const std::string& warning)
{
    Flush();
    bool goOn = false;
    OnGui(
        [&]
        {
            m_progress->ShowChanges(m_view);
            goOn = m_view.GoOnWithLowBattery(warning);
        });
    return goOn;
}

void CGuiThreadBridge::EndDialog()
{
    Flush();
    OnGui([&] { m_view.EndDialog(); });
}

BoxResult CGuiThreadBridge::Show(const std::string& caption, const std::string& text, BoxIcon icon,
                                 BoxButtons buttons)
{
    Flush();
    BoxRequest request{caption, text, "", "", icon, buttons};
    if (caption == kErrorCaption && text == kTextNoConnection && buttons == BoxButtons::Ok)
    {
        m_heldBox = std::move(request);
        return BoxResult::Ok;
    }
    return ShowNow(request);
}

BoxResult CGuiThreadBridge::ShowNoted(const std::string& caption, const std::string& text,
                                      const BoxNote& note, BoxIcon icon, BoxButtons buttons)
{
    Flush();
    return ShowNow({caption, text, FailureNote(text, note), "", icon, buttons});
}

bool CGuiThreadBridge::IsOpen() const
{
    bool open = false;
    OnGui([&] { open = m_log.IsOpen(); });
    return open;
}

void CGuiThreadBridge::OpenLog()
{
    Flush();
    OnGui([&] { m_log.OpenLog(); });
}

void CGuiThreadBridge::WriteLog(std::string_view text)
{
    Flush();
    OnGui([&] { m_log.WriteLog(text); });
}

void CGuiThreadBridge::CloseLog()
{
    Flush();
    OnGui([&] { m_log.CloseLog(); });
}
