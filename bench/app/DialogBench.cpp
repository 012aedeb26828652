// The dialog's update against the console's, in one process and over the same units: the first
// unit the system offers (scripts/dialog-bench.sh starts a display-unit-sim for it). Each round
// runs one update through the console's view and boxes on this thread, then one through the
// dialog (Go! pressed, its worker thread, the GUI thread serving it), and measures both from
// the start of the attempt to the success box: wall time and the CPU time of the whole process.
// The pauses that release the unit come after the box and are skipped.
//
//   dialog_bench [ROUNDS]
#include "BoxPresenter.h"
#include "ConsoleMessageBox.h"
#include "ConsoleView.h"
#include "LumoUpdate100Dlg.h"
#include "MachineCatalogue.h"
#include "PayloadSource.h"
#include "ResourceIds.h"
#include "Sleeper.h"
#include "Strings.h"
#include "SystemEnumerator.h"
#include "UpdateLog.h"
#include "UpdateSequence.h"

#include <QApplication>
#include <QPushButton>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A point in the run: wall and process CPU time.
struct Mark
{
    Clock::time_point wall = Clock::now();
    double cpu = CpuSeconds();
};

struct Figures
{
    double wall = 0;
    double cpu = 0;
    bool succeeded = false;
};

// The success box ends the measurement; it is answered OK without being drawn.
bool IsSuccessBox(const std::string& text)
{
    return text.rfind("Successfully updated", 0) == 0;
}

class CNoPause final : public ISleeper
{
public:
    void Sleep(std::chrono::milliseconds) override {}
};

class CTimedConsoleBox final : public IMessageBox
{
public:
    explicit CTimedConsoleBox(IMessageBox& inner) : m_inner(inner) {}
    BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) override
    {
        if (IsSuccessBox(text))
        {
            success = Mark{};
            succeeded = true;
        }
        return m_inner.Show(caption, text, icon, buttons);
    }
    Mark success;
    bool succeeded = false;

private:
    IMessageBox& m_inner;
};

class CTimedDialogBoxes final : public IBoxPresenter
{
public:
    BoxResult Present(QWidget*, const BoxRequest& request) override
    {
        if (IsSuccessBox(request.text))
        {
            success = Mark{};
            succeeded = true;
        }
        else
        {
            std::fprintf(stderr, "dialog_bench: the dialog showed \"%s\"\n", request.text.c_str());
        }
        return request.buttons == BoxButtons::YesNo ? BoxResult::No : BoxResult::Ok;
    }
    Mark success;
    bool succeeded = false;
};

Figures Since(const Mark& start, const Mark& end, bool succeeded)
{
    return {std::chrono::duration<double>(end.wall - start.wall).count(), end.cpu - start.cpu,
            succeeded};
}

Figures ConsoleRound(IDeviceEnumerator& units, const IPayloadSource& payloads)
{
    std::FILE* nowhere = std::fopen("/dev/null", "w");
    CConsoleView view(nowhere, nowhere, false);
    CConsoleMessageBox console(nowhere, nullptr, false, CConsoleMessageBox::Answer::AlwaysYes,
                               &view);
    CTimedConsoleBox box(console);
    CUpdateLog log(AFX_IDS_APP_TITLE);
    CNoPause sleeper;
    const UpdateSettings settings{kAcceptedMachineTypes, "", AFX_IDS_APP_TITLE};
    const UpdateServices services{view, box, log, sleeper, units, payloads};
    const Mark start;
    RunUpdateAttempt(settings, services);
    std::fclose(nowhere);
    return Since(start, box.success, box.succeeded);
}

Figures DialogRound(IDeviceEnumerator& units, const IPayloadSource& payloads)
{
    CTimedDialogBoxes boxes;
    CNoPause sleeper;
    DialogServices services;
    services.units = &units;
    services.payloads = &payloads;
    services.sleeper = &sleeper;
    services.boxes = &boxes;
    CLumoUpdate100Dlg dlg(nullptr, services);
    dlg.Create();
    dlg.show();
    QCoreApplication::processEvents();
    auto* go = dynamic_cast<QPushButton*>(dlg.GetDlgItem(IDC_BUTTON_USB));
    const Mark start;
    go->click();
    // Go! is enabled again when the attempt is over.
    while (!go->isEnabled())
    {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return Since(start, boxes.success, boxes.succeeded);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const CLinkedPayloads payloads;
    auto units = CreateSystemEnumerator();

    std::vector<double> consoleWall, consoleCpu, dialogWall, dialogCpu;
    std::printf("platform %s, %d rounds, from the start of the attempt to the success box\n",
                QGuiApplication::platformName().toUtf8().constData(), rounds);
    std::printf("round  console wall  cpu      dialog wall  cpu      wall ratio  cpu ratio\n");
    for (int round = 1; round <= rounds; ++round)
    {
        const Figures console = ConsoleRound(*units, payloads);
        const Figures dialog = DialogRound(*units, payloads);
        if (!console.succeeded || !dialog.succeeded)
        {
            std::fprintf(stderr,
                         "dialog_bench: round %d did not end in the success box "
                         "(console %s, dialog %s)\n",
                         round, console.succeeded ? "succeeded" : "failed",
                         dialog.succeeded ? "succeeded" : "failed");
            return 1;
        }
        std::printf("%5d  %9.3f s  %5.3f s  %8.3f s  %5.3f s  %9.2f  %9.2f\n", round, console.wall,
                    console.cpu, dialog.wall, dialog.cpu, dialog.wall / console.wall,
                    dialog.cpu / console.cpu);
        consoleWall.push_back(console.wall);
        consoleCpu.push_back(console.cpu);
        dialogWall.push_back(dialog.wall);
        dialogCpu.push_back(dialog.cpu);
    }
    const double cw = Median(consoleWall);
    const double cc = Median(consoleCpu);
    const double dw = Median(dialogWall);
    const double dc = Median(dialogCpu);
    std::printf("median %9.3f s  %5.3f s  %8.3f s  %5.3f s  %9.2f  %9.2f\n", cw, cc, dw, dc,
                dw / cw, dc / cc);
    return 0;
}
