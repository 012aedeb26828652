// The update dialog: a logo, the status text and two buttons, "&Go!" and "&Quit". "&Go!" runs
// one update attempt on a worker thread; the dialog shows its texts, boxes and progress, keeps
// repainting, and refuses to close until the attempt is over. A successful update ends the
// dialog; any other end brings it back to rest. The dialog owns the update log.
//
// A stop signal (a logout, a shutdown, Ctrl+C; see StopSignals.h) ends the dialog: at rest at
// once, during an attempt after the exchange in flight, the attempt ending as interrupted. Its
// exit status then says which signal it was (128 + its number). A desktop session that asks to
// end while the unit is written is refused.
#pragma once

#include "AttemptHistory.h"
#include "BoxPresenter.h"
#include "DeviceEnumerator.h"
#include "History.h"
#include "LogoPicture.h"
#include "PayloadSource.h"
#include "PlanProgress.h"
#include "Sleeper.h"
#include "StringTable.h"
#include "SystemMenu.h"
#include "TemplateDialog.h"
#include "UnitWaitWatch.h"
#include "UpdateLog.h"
#include "UpdateLogSink.h"
#include "UpdateView.h"

#include <QIcon>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

// The window menu's entry, after About, that opens the folder of the update log.
inline constexpr uint32_t IDM_LOGFOLDER = 0x0030;

// Where the dialog reaches the world. Each one left empty is the real thing.

struct DialogServices
{
    IDeviceEnumerator* units = nullptr;       // real USB units, then simulated ones
    const IPayloadSource* payloads = nullptr; // the containers linked into the program
    ISleeper* sleeper = nullptr;              // really sleeps
    IBoxPresenter* boxes = nullptr;           // message boxes on the desktop
    IAttemptHistory* history = nullptr;       // the history file (and LUMO_HISTORY_SERVER),
                                              // opened at the first attempt
    std::span<const StringEntry> strings = g_StringTable;
    CUpdateLog::FolderSource logFolder = DocumentsFolder;
    LocalClock clock = LocalTimeNow;
};

class QSessionManager;
class QSocketNotifier;

class CLumoUpdate100Dlg final : public CTemplateDialog, public IUpdateView, public IUpdateLogSink
{
public:
    explicit CLumoUpdate100Dlg(QWidget* parent = nullptr, DialogServices services = {});
    ~CLumoUpdate100Dlg() override;

    // The log operations: the header line when opened, one line per status text, the end line
    // when closed. GUI thread only.
    void OpenLog() override;
    void WriteLog(std::string_view text) override;
    void CloseLog() override;
    bool IsOpen() const override { return m_bLogOpen; }

    // A command of the window menu. The About entry (IDM_ABOUTBOX with any of the low four bits)
    // opens the About box, IDM_LOGFOLDER the update log's folder in the desktop's file manager;
    // every other command gets the default handling.
    void OnSysCommand(uint32_t nID, intptr_t lParam);

    // The window menu, as OnInitDialog left it.
    QMenu& GetSystemMenu() { return m_SystemMenu.Menu(); }

    // True from a press of "&Go!" until its attempt is over.
    bool IsUpdating() const { return m_bUpdating; }

    // A stop signal has arrived (signal: its number): boxes waiting for a person are closed
    // (a question answered No), and the dialog ends, after the attempt when one runs.
    void OnStopSignal(int signal);

    // The program's exit status once the dialog has ended: 0, or 128 + the stop signal's number.
    int ExitStatus() const { return m_nExitStatus; }

    uint32_t MachineTypeMask() const { return m_uiMachineTypeMask; }
    const std::string& RestingText() const { return m_strMessage; }
    QProgressBar* Progress() const { return m_Progress; }

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;

    // Ends the dialog. Reached by "&Quit", Esc and the close box at rest, and after a
    // successful update.
    virtual void OnCancel();

    // "&Quit", Esc and the close box: while an attempt runs, the status says that the window
    // closes once the unit is written, and it does close when the attempt ends.
    void reject() override;

    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // IUpdateView, on the GUI thread.
    void SetStatusText(const std::string& text) override;
    void ShowProgress(uint32_t step, uint32_t written, uint32_t total) override;
    void ShowAwaitingUnit(bool awaiting) override;
    void ShowReleasingUnit() override;
    void ShowDowngradeDeclined(uint32_t runningVersion) override;
    // Under the status text until the attempt ends.
    void ShowNote(const std::string& text) override;
    // A Yes/No box whose default and Esc are No.
    bool GoOnWithLowBattery(const std::string& warning) override;
    void EndDialog() override;
    // Any thread: true once a stop signal has arrived.
    bool CancelRequested() override { return m_bStopRequested; }

    void OnBnClickedButtonUsb();
    BoxResult PresentBox(const BoxRequest& request);
    void CloseBoxes();
    void OnSessionEnding(QSessionManager& manager);
    // Run by exit(): the toolkit ends the program this way when its display connection breaks.
    static void FinishAttemptAtExit();
    void OnAttemptFinished(int32_t result);
    // The status text, followed by how long the unit has been silent (0: it is not).
    void ShowStatus(int silentSeconds);
    IAttemptHistory* History();
    void ShowAboutBox();
    void OpenWindowMenu(const QPoint& globalPos);
    void SetAtRest(bool atRest);

    // The members of the update dialog.
    CLogoPicture* m_Picture = nullptr; // IDC_PICTURE
    QPushButton* m_btnUsb = nullptr;   // IDC_BUTTON_USB
    QIcon m_hIcon;
    std::string m_strMessage; // the resting status text
    std::string m_strVersion;
    std::string m_strProductName;
    uint32_t m_uiMachineTypeMask = 0;
    CUpdateLog m_LogFile;
    bool m_bLogOpen = false;

    // What an attempt needs besides them.
    DialogServices m_Services;
    std::unique_ptr<IDeviceEnumerator> m_SystemUnits;
    std::unique_ptr<CHistory> m_History;
    CLinkedPayloads m_LinkedPayloads;
    CSystemSleeper m_SystemSleeper;
    CQtBoxPresenter m_QtBoxes;
    CSystemMenu m_SystemMenu;
    QProgressBar* m_Progress = nullptr;
    CPlanProgress m_PlanProgress;
    std::thread m_Worker;
    std::atomic<bool> m_bWorkerDone{false};
    bool m_bUpdating = false;
    bool m_bEndAfterAttempt = false;
    std::atomic<bool> m_bStopRequested{false};
    int m_nExitStatus = 0;
    int m_nBoxesOpen = 0;
    QSocketNotifier* m_StopNotifier = nullptr;
    std::string m_strStatus; // the status text the attempt last gave
    // Set by an attempt that left the unit part-way written; only a successful one clears it.
    bool m_bUnitIncomplete = false;
    std::string m_strDeclined;  // said under the resting text after a declined downgrade
    bool m_bCloseAsked = false; // the window was asked to close while the unit was written
    std::string m_strNote;      // the attempt's note, shown under it
    CUnitWaitWatch m_UnitWait{[this](int seconds) { ShowStatus(seconds); }};
};
