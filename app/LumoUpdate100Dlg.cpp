#include "LumoUpdate100Dlg.h"

#include "AboutDlg.h"
#include "AppVersion.h"
#include "DialogPictures.h"
#include "FormatText.h"
#include "GuiThreadBridge.h"
#include "MachineCatalogue.h"
#include "ResourceIds.h"
#include "SystemEnumerator.h"
#include "UpdateSequence.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QShortcut>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{

constexpr char kInstruction[] = "\n\nConnect your Machine via the USB cable\nand click \"Go!\" to "
                                "update your machine software.\n\n";
constexpr char kCaptionFormat[] = "%s - Version:  %s";
constexpr char kAboutFormat[] = "%s Version:  %s";

// The progress bar, in dialog units: under the status text, above the buttons.
constexpr int kProgressX = 19;
constexpr int kProgressY = 166;
constexpr int kProgressCx = 282;
constexpr int kProgressCy = 10;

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
}

CLumoUpdate100Dlg::~CLumoUpdate100Dlg()
{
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
    m_Progress->hide();
    // Enter starts the update: the default button has the focus at the start.
    m_btnUsb->setFocus();
    return true;
}

void CLumoUpdate100Dlg::OnCancel()
{
    QDialog::reject();
}

void CLumoUpdate100Dlg::reject()
{
    if (m_bUpdating)
    {
        // The unit's memory is being written: leaving now would leave it half updated.
        QApplication::beep();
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
    m_btnUsb->setEnabled(atRest);
    GetDlgItem(IDCANCEL)->setEnabled(atRest);
    m_Progress->setVisible(!atRest);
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
    m_bWorkerDone = false;

    m_PlanProgress.Start(PlanBytes(m_uiMachineTypeMask, *m_Services.payloads));
    m_Progress->setRange(0, static_cast<int>(std::min<uint64_t>(m_PlanProgress.Total(), INT_MAX)));
    m_Progress->setValue(0);
    SetAtRest(false);

    UpdateSettings settings{m_uiMachineTypeMask, m_strMessage, m_strProductName};
    settings.strFrontEnd = kFrontEndDialog;
    IAttemptHistory* history = History();
    m_Worker = std::thread(
        [this, settings, history]
        {
            IBoxPresenter& boxes = *m_Services.boxes;
            CGuiThreadBridge bridge(this, *this, *this,
                                    [this, &boxes](const BoxRequest& request)
                                    { return boxes.Present(this, request); });
            const UpdateServices services{bridge,
                                          bridge,
                                          bridge,
                                          *m_Services.sleeper,
                                          *m_Services.units,
                                          *m_Services.payloads,
                                          history};
            RunUpdateAttempt(settings, services);
            bridge.Flush();
            m_bWorkerDone = true;
            QMetaObject::invokeMethod(
                this, [this] { OnAttemptFinished(); }, Qt::QueuedConnection);
        });
}

void CLumoUpdate100Dlg::OnAttemptFinished()
{
    if (m_Worker.joinable())
    {
        m_Worker.join();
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
    SetDlgItemText(IDC_LUMO_UPDATE_STATIC, QString::fromStdString(text));
}

void CLumoUpdate100Dlg::ShowProgress(uint32_t step, uint32_t written, uint32_t /*total*/)
{
    m_PlanProgress.Update(step, written);
    m_Progress->setValue(static_cast<int>(std::min<uint64_t>(
        m_PlanProgress.Written(), static_cast<uint64_t>(m_Progress->maximum()))));
}

void CLumoUpdate100Dlg::EndDialog()
{
    m_bEndAfterAttempt = true;
}
