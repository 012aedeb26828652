// lumo-dialog-shots OUTDIR: renders the update dialog at rest, in the middle of an update and
// the About box to PNG files, on the offscreen platform (no display needed). The update runs
// against an in-process simulated unit with the payloads linked into this program; its boxes
// are answered OK and nothing is logged.
#include "InProcessUnits.h"
#include "LumoUpdate100Dlg.h"
#include "PausingDevice.h"
#include "ResourceIds.h"
#include "SimulatedUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{

// The chunk write the update is caught at: about half of the plan.
constexpr uint32_t kPauseAtWrite = 1900;

class CAnswerOk final : public IBoxPresenter
{
public:
    BoxResult Present(QWidget* /*owner*/, const BoxRequest& request) override
    {
        return request.buttons == BoxButtons::YesNo ? BoxResult::Yes : BoxResult::Ok;
    }
};

class CNoPause final : public ISleeper
{
public:
    void Sleep(std::chrono::milliseconds /*duration*/) override {}
};

// The longest the program waits for the update to reach a point.
constexpr std::chrono::seconds kWaitBound{30};

// Runs the event loop until done; says what it waited for and gives false when that did not
// come within kWaitBound.
bool WaitFor(const char* what, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "lumo-dialog-shots: %s did not come in %d s\n", what,
                         static_cast<int>(kWaitBound.count()));
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool Save(QWidget& window, const QString& file)
{
    if (!window.grab().save(file, "PNG"))
    {
        std::fprintf(stderr, "lumo-dialog-shots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: lumo-dialog-shots OUTDIR\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path()))
    {
        std::fprintf(stderr, "lumo-dialog-shots: cannot make %s\n", argv[1]);
        return 1;
    }

    CSimulatedUnit unit(SimUnitConfig{});
    CPausingDevice device(unit, kPauseAtWrite);
    CInProcessEnumerator units;
    units.Add("unit0", device);
    CAnswerOk boxes;
    CNoPause sleeper;
    DialogServices services;
    services.units = &units;
    services.boxes = &boxes;
    services.sleeper = &sleeper;
    services.logFolder = [] { return std::filesystem::path(); };

    bool saved = true;
    {
        CLumoUpdate100Dlg dlg(nullptr, services);
        dlg.Create();
        dlg.show();
        QCoreApplication::processEvents();
        std::printf("font %s %g pt: base units %d x %d pixels\n", qPrintable(dlg.font().family()),
                    dlg.font().pointSizeF(), dlg.BaseUnits().x, dlg.BaseUnits().y);
        saved = Save(dlg, out.filePath("dialog-at-rest.png")) && saved;

        static_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_BUTTON_USB))->click();
        // The simulated unit takes the first half of the plan in less time than the bar waits
        // between two looks at the worker's progress (CGuiThreadBridge::kProgressInterval): the
        // picture waits for the bar to show what was written before the pause.
        const QProgressBar& bar = *dlg.Progress();
        if (WaitFor("the pause in the middle of the update", [&] { return device.IsPaused(); }) &&
            WaitFor("the progress on the bar", [&] { return bar.value() > bar.minimum(); }))
        {
            std::printf("bar at %d%%\n", bar.value());
            saved = Save(dlg, out.filePath("dialog-updating.png")) && saved;
        }
        else
        {
            saved = false;
        }
        device.Resume();
        saved = WaitFor("the update's end", [&] { return !dlg.IsUpdating(); }) && saved;
    }
    {
        CLumoUpdate100Dlg dlg(nullptr, services);
        dlg.Create();
        dlg.show();
        QTimer::singleShot(0,
                           [&]
                           {
                               QWidget* about = QApplication::activeModalWidget();
                               if (about == nullptr)
                               {
                                   saved = false;
                                   return;
                               }
                               saved = Save(*about, out.filePath("about-box.png")) && saved;
                               about->close();
                           });
        dlg.OnSysCommand(IDM_ABOUTBOX, 0);
    }
    return saved ? 0 : 1;
}
