// What a dialog test needs around the update dialog: an in-process simulated unit (or none),
// the small stand-in payloads, scripted answers to the message boxes, pauses that return at
// once, and a private folder for the log and the history (XDG_STATE_HOME points into it).
#pragma once

#include "AttemptRecord.h"
#include "BoxPresenter.h"
#include "FaultPlan.h"
#include "InProcessUnits.h"
#include "LumoUpdate100Dlg.h"
#include "PausingDevice.h"
#include "SimulatedUnit.h"
#include "Sleeper.h"
#include "TestFolder.h"
#include "UpdateFixture.h"

#include <QPushButton>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dialogtest
{

// The status text at rest with the contents of this update.
inline const char kRestingText[] =
    "\n\nConnect your Machine via the USB cable\nand click \"Go!\" to update your machine "
    "software.\n\nVantor Plus Display - Version: 7.11\n";

// Records every box (on the GUI thread) and answers Yes/No questions from a queue (No when it
// is empty); OK boxes are answered OK.
class CScriptedBoxes final : public IBoxPresenter
{
public:
    BoxResult Present(QWidget* owner, const BoxRequest& request) override;

    std::deque<BoxResult> answers;
    std::vector<BoxRequest> shown;
    std::vector<bool> ownerIsDialog; // the box was shown over the dialog, on the GUI thread
    QWidget* dialog = nullptr;
};

class CCountingSleeper final : public ISleeper
{
public:
    void Sleep(std::chrono::milliseconds duration) override
    {
        pauses.push_back(duration);
        if (onSleep)
        {
            onSleep();
        }
    }
    std::vector<std::chrono::milliseconds> pauses; // written by the worker, read after it
    std::function<void()> onSleep;                 // called on the worker at each pause
};

class CDialogRig
{
public:
    // A unit of this configuration, or none; pauseAtWrite holds that memory write back until
    // Resume (0: never; counting: what pauseAtWrite counts); the unit injects faults.
    explicit CDialogRig(std::optional<SimUnitConfig> unit, uint32_t pauseAtWrite = 0,
                        CFaultPlan faults = {},
                        CPausingDevice::Counting counting = CPausingDevice::Counting::MemoryWrites);

    DialogServices Services();

    // The dialog, created and shown.
    std::unique_ptr<CLumoUpdate100Dlg> MakeDialog(DialogServices services);
    std::unique_ptr<CLumoUpdate100Dlg> MakeDialog() { return MakeDialog(Services()); }

    // The log's lines without their time stamps.
    std::vector<std::string> LogLines() const;
    bool LogExists() const;
    // The attempts in the history the dialog opened, newest first.
    std::vector<AttemptRecord> Records() const;
    const CTestFolder& Folder() const { return m_folder; }

    // The sum of the stand-in payloads' lengths: all the plan writes.
    static uint64_t PlanTotal();

    CPausingDevice* Pausing() { return m_pausing.get(); }

    CScriptedBoxes boxes;
    CCountingSleeper sleeper;

private:
    CTestFolder m_folder;
    updatetest::CTestPayloads m_payloads;
    std::unique_ptr<CSimulatedUnit> m_unit;
    std::unique_ptr<CPausingDevice> m_pausing;
    CInProcessEnumerator m_units;
};

QPushButton* Button(CLumoUpdate100Dlg& dlg, int id);
SimUnitConfig Unit(uint32_t version);

} // namespace dialogtest
