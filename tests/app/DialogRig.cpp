/*
 * Surrounds the update dialog with parts a test controls. The constructor points the history into
 * the test's folder and registers the payloads and, when one is wanted, a simulated unit behind a
 * pausing device. Services hands out pointers to these members, so the rig has to outlive a dialog
 * made from them. What a run leaves behind is read back from the folder by Records and LogLines.
 */
#include "DialogRig.h"

#include "History.h"
#include "ResourceIds.h"

#include <QThread>

#include <cstdio>
#include <fstream>

namespace dialogtest
{

BoxResult CScriptedBoxes::Present(QWidget* owner, const BoxRequest& request)
{
    shown.push_back(request);
    // Both lists get one entry per box, so an index means the same box in each.
    ownerIsDialog.push_back(owner == dialog && QThread::currentThread() == owner->thread());
    if (request.buttons == BoxButtons::Ok)
    {
        return BoxResult::Ok;
    }
    // OK boxes returned above without touching the queue, so the answers line up with the
    // questions alone.
    if (answers.empty())
    {
        return BoxResult::No;
    }
    const BoxResult answer = answers.front();
    answers.pop_front();
    return answer;
}

CDialogRig::CDialogRig(std::optional<SimUnitConfig> unit, uint32_t pauseAtWrite, CFaultPlan faults,
                       CPausingDevice::Counting counting)
{
    // The dialog opens the history as a person's would, here in the test's folder.
    ::setenv("XDG_STATE_HOME", (m_folder / "state").c_str(), 1);
    ::unsetenv(kHistoryServerVariable);
    for (const auto& [id, bytes] : updatetest::StandInPayloads())
    {
        m_payloads.Add(id, bytes);
    }
    if (unit)
    {
        m_unit = std::make_unique<CSimulatedUnit>(*unit, std::move(faults));
        // The pausing device is given the unit by reference; the unit is made first and, as the
        // earlier member, destroyed after it.
        m_pausing = std::make_unique<CPausingDevice>(
            *m_unit, pauseAtWrite == 0 ? UINT32_MAX : pauseAtWrite, counting);
        m_units.Add(unit->name, *m_pausing);
    }
}

DialogServices CDialogRig::Services()
{
    DialogServices services;
    services.units = &m_units;
    services.payloads = &m_payloads;
    services.sleeper = &sleeper;
    services.boxes = &boxes;
    services.logFolder = [path = m_folder.Path()] { return path; };
    return services;
}

std::unique_ptr<CLumoUpdate100Dlg> CDialogRig::MakeDialog(DialogServices services)
{
    auto dlg = std::make_unique<CLumoUpdate100Dlg>(nullptr, std::move(services));
    // Set before Create, so that a box raised during creation is already compared with this
    // dialog.
    boxes.dialog = dlg.get();
    dlg->Create();
    dlg->show();
    return dlg;
}

std::vector<AttemptRecord> CDialogRig::Records() const
{
    HistoryOptions options;
    options.file = m_folder / "state" / "lumo-update" / "history.sqlite3";
    std::vector<AttemptRecord> records;
    std::string error;
    if (!ReadHistory(options, {}, records, error))
    {
        std::fprintf(stderr, "the history cannot be read: %s\n", error.c_str());
    }
    return records;
}

bool CDialogRig::LogExists() const
{
    return std::filesystem::exists(m_folder / "TQUpdate.log");
}

std::vector<std::string> CDialogRig::LogLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_folder / "TQUpdate.log");
    std::string line;
    while (std::getline(in, line))
    {
        // "December 04, 2023  09:05:02 - text": the stamp holds no " - ".
        const auto dash = line.find(" - ");
        // Only the first separator is cut, with its three characters; a later " - " belongs to the
        // text and stays.
        lines.push_back(dash == std::string::npos ? line : line.substr(dash + 3));
    }
    return lines;
}

uint64_t CDialogRig::PlanTotal()
{
    uint64_t total = 0;
    for (const auto& [id, bytes] : updatetest::StandInPayloads())
    {
        total += bytes.size();
    }
    return total;
}

QPushButton* Button(CLumoUpdate100Dlg& dlg, int id)
{
    return dynamic_cast<QPushButton*>(dlg.GetDlgItem(id));
}

SimUnitConfig Unit(uint32_t version)
{
    SimUnitConfig config;
    config.softwareVersion = version;
    return config;
}

} // namespace dialogtest
