#include "GuiThreadBridge.h"

#include "UpdateBoxes.h"
#include "UpdateSequence.h"

#include <QMetaObject>
#include <QObject>

void CGuiThreadBridge::OnGui(const std::function<void()>& call) const
{
    QMetaObject::invokeMethod(m_gui, call, Qt::BlockingQueuedConnection);
}

BoxResult CGuiThreadBridge::ShowNow(const BoxRequest& request)
{
    BoxResult answer = BoxResult::No;
    OnGui([&] { answer = m_boxes(request); });
    return answer;
}

void CGuiThreadBridge::Flush()
{
    if (m_heldBox)
    {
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
    IUpdateView* view = &m_view;
    QMetaObject::invokeMethod(
        m_gui, [view, step, written, total] { view->ShowProgress(step, written, total); },
        Qt::QueuedConnection);
}

void CGuiThreadBridge::ShowConnectionProblem(uint32_t linkError, const std::string& reason)
{
    if (m_heldBox)
    {
        m_heldBox->note = reason;
    }
    Flush();
    OnGui([&] { m_view.ShowConnectionProblem(linkError, reason); });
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
