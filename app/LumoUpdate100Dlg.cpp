#include "LumoUpdate100Dlg.h"

#include "AboutDlg.h"
#include "AppVersion.h"
#include "DialogPictures.h"
#include "FormatText.h"
#include "GuiThreadBridge.h"
#include "MachineCatalogue.h"
#include "ResourceIds.h"
#include "StopSignals.h"
#include "SystemEnumerator.h"
#include "USBInterface.h"
#include "UpdateSequence.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMessageBox>
#include <QSessionManager>
#include <QShortcut>
#include <QSocketNotifier>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{

constexpr char kInstruction[] = "\n\nConnect your Machine via the USB cable\nand click \"Go!\" to "
                                "update your machine software.\n\n";
constexpr char kCaptionFormat[] = "%s - Version:  %s";
// Said under the status text while the unit has not answered for a while, with the bound after
// which the link gives it up.
constexpr char kUnitSilentFormat[] =
    "\n\nWaiting for the display unit to answer: %d s\n(it is given up after %d s)";
// The status while the unit is let go after the attempt's last box.
constexpr char kReleasingText[] = "\n\n\nReleasing the display unit...";
// Said under the status text after the window was asked to close during an attempt.
constexpr char kCloseAskedNote[] = "\nThe window closes once the display unit is written.";
// Said under the resting text after a declined downgrade.
constexpr char kDeclinedFormat[] = "\nNothing was written: the display unit keeps version %X.%02X.";
constexpr char kLogFolderEntry[] = "Open the &Update Log Folder";
// Said under the resting text after an attempt that ended with the unit part-way written, until
// the next attempt.
constexpr char kIncompleteNote[] =
    "\nThe display unit now holds an incomplete update\nand must be updated again.";
constexpr char kAboutFormat[] = "%s Version:  %s";

// The progress bar, in dialog units: under the status text, above the buttons.
constexpr int kProgressX = 19;
constexpr int kProgressY = 166;
constexpr int kProgressCx = 282;
constexpr int kProgressCy = 10;

// The dialog whose attempt runs, for FinishAttemptAtExit.
std::atomic<CLumoUpdate100Dlg*> s_pUpdating{nullptr};

} // namespace

CLumoUpdate100Dlg::CLumoUpdate100Dlg(QWidget* parent, DialogServices services)
    : CTemplateDialog(g_LumoUpdateDialogTemplate, parent), m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_LogFile(LoadString(services.strings, AFX_IDS_APP_TITLE_ID), services.clock,
                services.logFolder),
      m_Services(std::move(services)),
      m_SystemMenu(this, [this](uint32_t id) { OnSysCommand(id, 0); })
{
    if (m_Services.units == nullptr)
    {
        m_SystemUnits = CreateSystemEnumerator();
        m_Services.units = m_SystemUnits.get();
    }
    if (m_Services.payloads == nullptr)
    {
        m_Services.payloads = &m_LinkedPayloads;
    }
    if (m_Services.sleeper == nullptr)
    {
        m_Services.sleeper = &m_SystemSleeper;
    }
    if (m_Services.boxes == nullptr)
    {
        m_Services.boxes = &m_QtBoxes;
    }
    if (StopSignalFd() >= 0)
    {
        m_StopNotifier = new QSocketNotifier(StopSignalFd(), QSocketNotifier::Read, this);
        connect(m_StopNotifier, &QSocketNotifier::activated, this,
                [this]
                {
                    char byte = 0;
                    while (::read(StopSignalFd(), &byte, 1) > 0)
                    {
                    }
                    OnStopSignal(StopSignalNumber());
                });
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager& manager) { OnSessionEnding(manager); });
    }
}

CLumoUpdate100Dlg::~CLumoUpdate100Dlg()
{
    CLumoUpdate100Dlg* self = this;
    s_pUpdating.compare_exchange_strong(self, nullptr);
    if (m_Worker.joinable())
    {
        // The worker may be waiting for this thread to show something: serve it until it ends.
        while (!m_bWorkerDone)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        m_Worker.join();
    }
}

void CLumoUpdate100Dlg::DoDataExchange()
{
    DDX_Control(IDC_PICTURE, m_Picture);
    DDX_Control(IDC_BUTTON_USB, m_btnUsb);
}

bool CLumoUpdate100Dlg::OnInitDialog()
{
    CTemplateDialog::OnInitDialog();

    const std::string strAboutMenu = LoadString(m_Services.strings, IDS_ABOUTBOX_ID);
    if (!strAboutMenu.empty())
    {
        m_SystemMenu.AppendSeparator();
        m_SystemMenu.AppendMenu(IDM_ABOUTBOX, QString::fromStdString(strAboutMenu));
    }
    m_SystemMenu.AppendMenu(IDM_LOGFOLDER, QString::fromUtf8(kLogFolderEntry));

    setWindowIcon(m_hIcon);

    m_uiMachineTypeMask = 0;
    m_uiMachineTypeMask |= 1u << 1;

    GetAppVersionString(m_strVersion);
    m_strProductName = LoadString(m_Services.strings, AFX_IDS_APP_TITLE_ID);
    const std::string csMessage =
        FormatText(kCaptionFormat, m_strProductName.c_str(), m_strVersion.c_str());
    setWindowTitle(QString::fromStdString(csMessage));

    m_strMessage = kInstruction;
    m_strMessage += UpdateContentsLines();

    m_btnUsb->setText(QStringLiteral("&Go!"));
    SetDlgItemText(IDC_LUMO_UPDATE_STATIC, QString::fromStdString(m_strMessage));
    m_bLogOpen = false;

    // The message routing: the button, the window menu from the keyboard, the progress bar.
    connect(m_btnUsb, &QPushButton::clicked, this, [this] { OnBnClickedButtonUsb(); });
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)})
    {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this,
                [this]
                {
                    QWidget* at = focusWidget() != nullptr ? focusWidget() : this;
                    OpenWindowMenu(at->mapToGlobal(at->rect().center()));
                });
    }
    m_Progress = new QProgressBar(this);
    m_Progress->setGeometry(MapDialogRect(kProgressX, kProgressY, kProgressCx, kProgressCy));
    m_Progress->setTextVisible(false);
    // Read as a percentage by screen readers, and it takes the focus while the buttons are
    // greyed, so that the keyboard stays somewhere useful.
    m_Progress->setRange(0, 100);
    m_Progress->setAccessibleName(QStringLiteral("Update progress"));
    m_Progress->setAccessibleDescription(
        QStringLiteral("How much of the update has been written to the display unit"));
    m_Progress->setFocusPolicy(Qt::TabFocus);
    m_Progress->hide();
    m_Picture->setAccessibleName(QString::fromStdString(m_strProductName + " logo"));
    m_Picture->setAccessibleDescription(QStringLiteral("The logo of the display unit's maker"));
    // The logo may take the band above the status text, to stay sharp at any scale factor.
    m_Picture->SetRoom(QRect(0, 0, width(), GetDlgItem(IDC_LUMO_UPDATE_STATIC)->y()));
    // Enter starts the update: the default button has the focus at the start.
    m_btnUsb->setFocus();
    return true;
}

void CLumoUpdate100Dlg::OnCancel()
{
    // Named explicitly: this class's reject() calls OnCancel, so a plain reject() here would
    // recurse.
    QDialog::reject();
}

void CLumoUpdate100Dlg::reject()
{
    if (m_bUpdating)
    {
        // The unit's memory is being written: leaving now would leave it half updated. The
        // window closes when the attempt is over.
        if (!m_bCloseAsked)
        {
            m_bCloseAsked = true;
            m_bEndAfterAttempt = true;
            ShowStatus(0);
        }
        return;
    }
    OnCancel();
}

void CLumoUpdate100Dlg::contextMenuEvent(QContextMenuEvent* event)
{
    OpenWindowMenu(event->globalPos());
}

void CLumoUpdate100Dlg::OpenWindowMenu(const QPoint& globalPos)
{
    // The window commands and the About box wait until the attempt is over.
    for (QAction* action : m_SystemMenu.Menu().actions())
    {
        // Set at each opening, so the entries work again after an attempt.
        action->setEnabled(!m_bUpdating);
    }
    m_SystemMenu.PopUp(globalPos);
}

void CLumoUpdate100Dlg::OnSysCommand(uint32_t nID, intptr_t /*lParam*/)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
    {
        if (!m_bUpdating)
        {
            ShowAboutBox();
        }
        return;
    }
    if ((nID & 0xFFF0) == IDM_LOGFOLDER)
    {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(m_Services.logFolder().string())));
        return;
    }
    // What every dialog does with its window commands.
    switch (nID & 0xFFF0)
    {
    case SC_CLOSE:
        close();
        break;
    case SC_MOVE:
        if (windowHandle() != nullptr)
        {
            windowHandle()->startSystemMove();
        }
        break;
    default:
        break;
    }
}

void CLumoUpdate100Dlg::ShowAboutBox()
{
    CAboutDlg dlgAbout(this);
    std::string strVersion;
    GetAppVersionString(strVersion);
    dlgAbout.m_strVersionText = QString::fromStdString(
        FormatText(kAboutFormat, m_strProductName.c_str(), strVersion.c_str()));
    dlgAbout.DoModal();
}

void CLumoUpdate100Dlg::SetAtRest(bool atRest)
{
    m_Progress->setVisible(!atRest);
    if (!atRest)
    {
        m_Progress->setFocus();
    }
    m_btnUsb->setEnabled(atRest);
    GetDlgItem(IDCANCEL)->setEnabled(atRest);
    if (atRest)
    {
        m_btnUsb->setFocus();
    }
}

void CLumoUpdate100Dlg::OnBnClickedButtonUsb()
{
    if (m_bUpdating)
    {
        return;
    }
    m_bUpdating = true;
    m_bEndAfterAttempt = false;
    m_bCloseAsked = false;
    m_bWorkerDone = false;
    m_strDeclined.clear();
    m_strStatus = m_strMessage;

    m_PlanProgress.Start(PlanBytes(m_uiMachineTypeMask, *m_Services.payloads));
    m_Progress->setValue(0);
    SetAtRest(false);

    // Registered at the first attempt, so that it runs before the toolkit's own clean-up.
    static const bool atExit = std::atexit(&CLumoUpdate100Dlg::FinishAttemptAtExit) == 0;
    (void)atExit;
    s_pUpdating = this;

    UpdateSettings settings{m_uiMachineTypeMask, m_strMessage, m_strProductName};
    settings.strFrontEnd = kFrontEndDialog;
    IAttemptHistory* history = History();
    m_Worker = std::thread(
        [this, settings, history]
        {
            CGuiThreadBridge bridge(this, *this, *this,
                                    [this](const BoxRequest& request)
                                    { return PresentBox(request); });
            UpdateServices services{bridge,
                                    bridge,
                                    bridge,
                                    *m_Services.sleeper,
                                    *m_Services.units,
                                    *m_Services.payloads,
                                    history};
            services.power = [] { return ReadPowerState(); };
            const int32_t result = RunUpdateAttempt(settings, services);
            bridge.Flush();
            m_bWorkerDone = true;
            QMetaObject::invokeMethod(
                this, [this, result] { OnAttemptFinished(result); }, Qt::QueuedConnection);
        });
}

BoxResult CLumoUpdate100Dlg::PresentBox(const BoxRequest& request)
{
    if (m_bStopRequested)
    {
        // The program is ending: nobody is left to answer, and the log already holds the text.
        return request.buttons == BoxButtons::YesNo ? BoxResult::No : BoxResult::Ok;
    }
    m_UnitWait.Stop(); // a box waits for a person
    ++m_nBoxesOpen;
    const BoxResult answer = m_Services.boxes->Present(this, request);
    --m_nBoxesOpen;
    return answer;
}

void CLumoUpdate100Dlg::CloseBoxes()
{
    // A question closed this way is answered No; the About box and OK boxes simply close.
    for (QDialog* box : findChildren<QDialog*>())
    {
        if (box->isVisible())
        {
            box->done(QMessageBox::No);
        }
    }
}

void CLumoUpdate100Dlg::OnStopSignal(int signal)
{
    m_nExitStatus = 128 + signal;
    m_bStopRequested = true;
    CloseBoxes();
    if (m_bUpdating)
    {
        // The sequence sees CancelRequested after the exchange in flight and ends the attempt
        // as interrupted; OnAttemptFinished then ends the dialog.
        m_bEndAfterAttempt = true;
        return;
    }
    QDialog::done(QDialog::Rejected);
}

void CLumoUpdate100Dlg::OnSessionEnding(QSessionManager& manager)
{
    // Ending the session now would leave the unit half written.
    if (m_bUpdating && manager.allowsInteraction())
    {
        manager.cancel();
        manager.release();
    }
}

void CLumoUpdate100Dlg::FinishAttemptAtExit()
{
    CLumoUpdate100Dlg* dlg = s_pUpdating.load();
    if (dlg == nullptr || !dlg->m_Worker.joinable() || QThread::currentThread() != dlg->thread())
    {
        return;
    }
    // The event loop is gone, but the worker still writes the unit. Stop it as a signal would,
    // and carry out what it asks of this thread (log lines, texts) until it has ended.
    dlg->m_bStopRequested = true;
    if (dlg->m_nBoxesOpen > 0)
    {
        // The worker waits for a box that can no longer be answered; the writes are over and
        // the log already says why. It only lacks its end.
        dlg->CloseLog();
        return;
    }
    while (!dlg->m_bWorkerDone)
    {
        QCoreApplication::sendPostedEvents(dlg, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    dlg->m_Worker.join();
    s_pUpdating = nullptr;
}

void CLumoUpdate100Dlg::OnAttemptFinished(int32_t result)
{
    if (m_Worker.joinable())
    {
        m_Worker.join();
    }
    s_pUpdating = nullptr;
    m_UnitWait.Stop();
    m_strNote.clear();
    // A write failed, the unit hung or went, or the attempt was stopped after writes began: the
    // unit is part-way written, and the resting text alone would hide that.
    // It stays so after later attempts that did not reach the unit, until one succeeds.
    m_bUnitIncomplete = m_bUnitIncomplete || result == kUpdateChunkFailed ||
                        result == kUpdateVerifyFailed || result == kUpdateInterrupted ||
                        (result != kUpdateOk && m_PlanProgress.Written() > 0);
    if (result == kUpdateOk)
    {
        m_bUnitIncomplete = false;
    }
    if (result != kUpdateOk && (m_bUnitIncomplete || !m_strDeclined.empty()))
    {
        SetDlgItemText(IDC_LUMO_UPDATE_STATIC,
                       QString::fromStdString(m_strStatus + m_strDeclined +
                                              (m_bUnitIncomplete ? kIncompleteNote : "")));
    }
    m_bUpdating = false;
    SetAtRest(true);
    if (m_History)
    {
        // The history never stands in the update's way: why it keeps nothing goes to the
        // console the program was started from, once, and the log stays as it is.
        for (const std::string& line : m_History->NewProblems())
        {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    if (m_bEndAfterAttempt)
    {
        OnCancel();
    }
}

IAttemptHistory* CLumoUpdate100Dlg::History()
{
    if (m_Services.history != nullptr)
    {
        return m_Services.history;
    }
    if (!m_History)
    {
        HistoryOptions options;
        std::string error;
        if (!HistoryOptionsFromEnvironment(options, error))
        {
            std::fprintf(stderr, "%s; the attempts are kept on this machine only\n", error.c_str());
        }
        m_History = std::make_unique<CHistory>(options);
    }
    return m_History.get();
}

void CLumoUpdate100Dlg::SetStatusText(const std::string& text)
{
    m_strStatus = text;
    ShowStatus(0);
}

void CLumoUpdate100Dlg::ShowNote(const std::string& text)
{
    m_strNote = text;
    ShowStatus(0);
}

bool CLumoUpdate100Dlg::GoOnWithLowBattery(const std::string& warning)
{
    return PresentBox(LowBatteryQuestion(warning)) == BoxResult::Yes;
}

void CLumoUpdate100Dlg::ShowStatus(int silentSeconds)
{
    // The resting text leaves no room under it: while the unit is asked what it is, the wait
    // stands alone.
    std::string text = silentSeconds > 0 && m_strStatus == m_strMessage ? "" : m_strStatus;
    if (!m_strNote.empty())
    {
        text += "\n\n" + m_strNote;
    }
    if (silentSeconds > 0)
    {
        text += FormatText(kUnitSilentFormat, silentSeconds,
                           static_cast<int>(CUSBInterface::kSilentUnitBound.count()));
    }
    if (m_bCloseAsked && m_bUpdating)
    {
        text += kCloseAskedNote;
    }
    SetDlgItemText(IDC_LUMO_UPDATE_STATIC, QString::fromStdString(text));
}

void CLumoUpdate100Dlg::ShowAwaitingUnit(bool awaiting)
{
    m_UnitWait.Progress(awaiting);
}

void CLumoUpdate100Dlg::ShowReleasingUnit()
{
    m_UnitWait.Stop();
    SetStatusText(kReleasingText);
}

void CLumoUpdate100Dlg::ShowDowngradeDeclined(uint32_t runningVersion)
{
    m_strDeclined =
        FormatText(kDeclinedFormat, VersionMajor(runningVersion), VersionMinor(runningVersion));
}

void CLumoUpdate100Dlg::ShowProgress(uint32_t step, uint32_t written, uint32_t total)
{
    m_UnitWait.Progress(written < total);
    m_PlanProgress.Update(step, written);
    const uint64_t planBytes = std::max<uint64_t>(m_PlanProgress.Total(), 1);
    m_Progress->setValue(
        static_cast<int>(std::min<uint64_t>(m_PlanProgress.Written() * 100 / planBytes, 100)));
}

void CLumoUpdate100Dlg::EndDialog()
{
    // Only noted here, as the worker is still waiting for this call; OnAttemptFinished does the
    // closing.
    m_bEndAfterAttempt = true;
}
