#include "UpdateSequence.h"

#include "ArithmeticCompression.h"
#include "AttemptRecorder.h"
#include "FailureCauses.h"
#include "FormatText.h"
#include "MachineCatalogue.h"
#include "PayloadPlan.h"
#include "PayloadTransfer.h"
#include "ShutdownInhibitor.h"
#include "USBInterface.h"
#include "UpdateBoxes.h"

#include <chrono>
#include <memory>

namespace
{

constexpr std::chrono::milliseconds kReleasePause{1000};
constexpr char kTextDeclined[] = "Downgrade declined";

// What the desktop shows beside the program's name when a shutdown waits for the writes.
constexpr char kInhibitReason[] = "The display unit is being updated. Stopping now leaves it half "
                                  "written, and it must then be updated again.";

// The boxes of the payload steps. One waits for a person, which may take any time, and comes
// only once the writes are over: the shutdown lock goes first.
class CBoxAfterWrites final : public IMessageBox
{
public:
    CBoxAfterWrites(IMessageBox& box, CShutdownInhibitor& lock) : m_box(box), m_lock(lock) {}

    BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) override
    {
        m_lock.Release();
        return m_box.Show(caption, text, icon, buttons);
    }

    BoxResult ShowNoted(const std::string& caption, const std::string& text, const BoxNote& note,
                        BoxIcon icon, BoxButtons buttons) override
    {
        m_lock.Release();
        return m_box.ShowNoted(caption, text, note, icon, buttons);
    }

private:
    IMessageBox& m_box;
    CShutdownInhibitor& m_lock;
};

class CUpdateAttempt
{
public:
    CUpdateAttempt(const UpdateSettings& settings, const UpdateServices& services)
        : m_Settings(settings), m_Services(services),
          m_CArthComp(std::make_unique<CArithmeticCompression>()),
          m_USBInterface(std::make_unique<CUSBInterface>(services.units)),
          m_Record(services.history, settings.strFrontEnd, settings.strAttemptId)
    {
    }

    int32_t Run();
    const AttemptRecord& Record() const { return m_Record.Record(); }

private:
    // Logs the text and shows it in an error box.
    void Fail(const std::string& text, const BoxNote& note = {})
    {
        m_strEndText = text;
        m_Services.log.WriteLog(text);
        ShowErrorBox(m_Services.box, text, note);
    }
    // Before the first write: false when the computer's battery is too low and nobody says to
    // go on all the same.
    bool PowerAllowsWriting();
    int32_t SendPayloads(const MachineTypeInfo& row);
    // The payload steps; lock is the shutdown lock, dropped before anything waits for a person.
    int32_t SendSteps(const MachineTypeInfo& row, CPayloadTransfer& transfer,
                      CShutdownInhibitor& lock);
    int32_t Succeed(const MachineTypeInfo& row);
    int32_t Finish(int32_t result);
    void ReleaseDevice();

    const UpdateSettings& m_Settings;
    const UpdateServices& m_Services;
    // The codec's 74 KB and the link's packet buffers live on the heap, not on the stack of
    // whichever thread runs the attempt.
    std::unique_ptr<CArithmeticCompression> m_CArthComp;
    std::unique_ptr<CUSBInterface> m_USBInterface;
    // What the history is told: the attempt's row, the text that ended it, the bytes written.
    CAttemptRecorder m_Record;
    std::string m_strEndText;
    uint64_t m_BytesWritten = 0;
};

int32_t CUpdateAttempt::Run()
{
    m_Record.Started();
    IUpdateLogSink& log = m_Services.log;
    if (!log.IsOpen())
    {
        log.OpenLog();
    }

    CUSBInterface& link = *m_USBInterface;
    const uint32_t openError = link.Open();
    m_Record.SetUnit(link.UnitPath(), link.UnitSerial());
    if (link.IsOpen())
    {
        m_Services.view.ShowUnitOpened(link.UnitPath(), link.UnitSerial());
    }
    else
    {
        m_strEndText = kTextNoConnection;
        if (!link.LastOpenReason().empty())
        {
            m_strEndText += "\n" + link.LastOpenReason();
        }
        log.WriteLog(kTextNoConnection);
        // The fixed text cannot say why; the link knows (no unit, no permission, busy).
        if (!link.LastOpenReason().empty())
        {
            log.WriteLog(link.LastOpenReason());
        }
        ShowErrorBox(m_Services.box, kTextNoConnection);
        m_Services.view.ShowConnectionProblem(openError, link.LastOpenReason());
        return Finish(kUpdateNoLink);
    }

    uint32_t uiSoftwareVersion = 0;
    uint32_t uiIsBootCode = 0;
    m_Services.view.ShowAwaitingUnit(true);
    const int32_t err = link.Identify(nullptr, &uiSoftwareVersion, &uiIsBootCode);
    m_Services.view.ShowAwaitingUnit(false);
    if (err != 0)
    {
        // Nothing came back: show what the link holds, not what the outputs never received.
        uiSoftwareVersion = link.m_SoftwareVersion;
        uiIsBootCode = link.m_IsBootCode;
    }
    const uint32_t type = link.m_MachineType;
    log.WriteLog(FormatText(uiIsBootCode == 0 ? kTextIdentifiedApp : kTextIdentifiedBoot,
                            MachineName(type), static_cast<int>(type),
                            VersionMajor(uiSoftwareVersion), VersionMinor(uiSoftwareVersion)));
    if (err != 0)
    {
        Fail(FormatText(kTextIdentifyFailed, static_cast<int>(err)),
             {UnitFailureCause(link.LastError(), UnitActivity::Identifying, ""), link.LastError()});
        return Finish(kUpdateIdentifyFailed);
    }
    m_Services.view.ShowIdentified(type, uiSoftwareVersion, uiIsBootCode != 0);
    m_Record.Identified(type, uiSoftwareVersion, uiIsBootCode != 0);

    if (!IsMachineTypeAccepted(type, m_Settings.uiMachineTypeMask))
    {
        Fail(FormatText(kTextImproperType, MachineName(type)));
        return Finish(kUpdateRefused);
    }

    const MachineTypeInfo& row = g_MachineTypes[type];
    const uint32_t machineVersion = link.m_SoftwareVersion;
    switch (CheckVersion(machineVersion, row))
    {
    case VersionGate::TooOld:
        Fail(FormatText(kTextTooOld, row.pszName, VersionMajor(row.uiMinVersion),
                        VersionMinor(row.uiMinVersion)));
        return Finish(kUpdateRefused);
    case VersionGate::AskDowngrade:
    {
        const std::string question =
            FormatText(kTextDowngrade, VersionMajor(row.uiVersion), VersionMinor(row.uiVersion),
                       VersionMajor(machineVersion), VersionMinor(machineVersion));
        log.WriteLog(question);
        if (!AskDowngrade(m_Services.box, question))
        {
            if (m_Services.view.CancelRequested())
            {
                // A stop ended the question: nothing was declined, and nothing written.
                Fail(kTextInterrupted);
                return Finish(kUpdateInterrupted);
            }
            m_strEndText = kTextDeclined;
            m_Services.view.ShowDowngradeDeclined(machineVersion);
            return Finish(kUpdateRefused);
        }
        break;
    }
    case VersionGate::GoAhead:
        break;
    }

    if (!PowerAllowsWriting())
    {
        return Finish(kUpdateRefused);
    }
    const int32_t result = SendPayloads(row);
    if (result != kUpdateOk)
    {
        return Finish(result);
    }
    return Succeed(row);
}

bool CUpdateAttempt::PowerAllowsWriting()
{
    if (!m_Services.power)
    {
        return true;
    }
    const PowerState power = m_Services.power();
    if (!power.known || !power.onBattery || !power.levelKnown)
    {
        return true; // on mains, or nothing known: as without a power daemon
    }
    const int percent = static_cast<int>(power.percent);
    if (!IsBatteryLow(power))
    {
        m_Services.view.ShowNote(FormatText(kTextOnBattery, percent));
        return true;
    }
    if (m_Services.view.GoOnWithLowBattery(FormatText(kTextLowBattery, percent)))
    {
        m_Services.log.WriteLog(FormatText(kTextLowBatteryForced, percent));
        return true;
    }
    m_strEndText = FormatText(kTextLowBatteryRefused, percent);
    m_Services.log.WriteLog(m_strEndText);
    return false;
}

int32_t CUpdateAttempt::SendPayloads(const MachineTypeInfo& row)
{
    // From the first write to the last, the machine must not shut down, sleep or idle, and the
    // lid and the power keys must not act; the locks go when this returns, whatever the
    // outcome, or before a box.
    CShutdownInhibitor lock(m_Settings.strProductName, kInhibitReason);
    if (lock.Held() == CShutdownInhibitor::Scope::Plain)
    {
        m_Services.view.ShowNote(kTextLidNotLocked);
    }
    CBoxAfterWrites box(m_Services.box, lock);
    CPayloadTransfer transfer(*m_CArthComp, *m_USBInterface, m_Services.payloads, box,
                              m_Services.log, m_Services.view, m_Settings.strProductName);
    transfer.SetVerify(m_Settings.bVerify);
    const int32_t result = SendSteps(row, transfer, lock);
    m_BytesWritten = transfer.BytesWritten();
    if (m_strEndText.empty())
    {
        m_strEndText = transfer.LastReport();
    }
    return result;
}

int32_t CUpdateAttempt::SendSteps(const MachineTypeInfo& row, CPayloadTransfer& transfer,
                                  CShutdownInhibitor& lock)
{
    for (uint32_t i = 0; i < kPayloadStepCount; ++i)
    {
        const PayloadStep& step = g_PayloadPlan[i];
        if (!StepRuns(step, row))
        {
            continue;
        }
        if (m_Services.view.CancelRequested())
        {
            lock.Release();
            Fail(kTextInterrupted);
            return kUpdateInterrupted;
        }
        m_Services.log.WriteLog(StepLogLine(step, row));
        m_Services.view.SetStatusText(StepStatusText(step, row));
        switch (
            transfer.SendPayload(StepResource(step, row), step.uiTargetAddress, step.bPreWrite, i))
        {
        case TransferOutcome::Completed:
            break;
        case TransferOutcome::FailedChunk:
            // The unit holds a half-written payload: never report that as an update.
            return kUpdateChunkFailed;
        case TransferOutcome::VerifyFailed:
            return kUpdateVerifyFailed;
        case TransferOutcome::Unconfirmed:
            // Written, but not confirmed: the unit must be updated again, as after a failed
            // write.
            return kUpdateChunkFailed;
        case TransferOutcome::NoBuffer:
        case TransferOutcome::MissingPayload:
            return kUpdateNoLink;
        case TransferOutcome::Interrupted:
            lock.Release();
            Fail(kTextInterrupted);
            return kUpdateInterrupted;
        }
    }
    return kUpdateOk;
}

int32_t CUpdateAttempt::Succeed(const MachineTypeInfo& row)
{
    m_Services.view.SetStatusText(FormatText(kTextUpdatedStatus, row.pszName));
    const std::string updated = FormatText(kTextUpdatedLog, row.pszName);
    m_Services.log.WriteLog(updated);
    // On record before the box: the unit is updated, however long the box stays up.
    m_Record.Finished(kUpdateOk, updated, m_BytesWritten, m_Settings.bVerify, row.uiVersion);
    m_Services.view.ShowAttemptEnded(m_Record.Record());
    ShowSuccessBox(m_Services.box, m_Settings.strProductName,
                   FormatText(kTextUpdatedBox, row.pszName));
    ReleaseDevice();
    m_Services.view.EndDialog();
    return kUpdateOk;
}

int32_t CUpdateAttempt::Finish(int32_t result)
{
    m_Record.Finished(result, m_strEndText, m_BytesWritten, false, std::nullopt);
    m_Services.view.ShowAttemptEnded(m_Record.Record());
    if (m_USBInterface->IsOpen())
    {
        // The last status text names a step that is over; the release takes a moment.
        m_Services.view.ShowReleasingUnit();
    }
    ReleaseDevice();
    m_Services.view.SetStatusText(m_Settings.strMessage);
    m_Services.log.CloseLog();
    return result;
}

void CUpdateAttempt::ReleaseDevice()
{
    // After a failed open there is nothing to close, so both pauses are skipped as well.
    if (m_USBInterface->IsOpen())
    {
        m_Services.sleeper.Sleep(kReleasePause);
        m_USBInterface->Close();
        m_Services.sleeper.Sleep(kReleasePause);
    }
}

} // namespace

int32_t RunUpdateAttempt(const UpdateSettings& settings, const UpdateServices& services)
{
    AttemptRecord ended;
    return RunUpdateAttempt(settings, services, ended);
}

int32_t RunUpdateAttempt(const UpdateSettings& settings, const UpdateServices& services,
                         AttemptRecord& ended)
{
    CUpdateAttempt attempt(settings, services);
    const int32_t result = attempt.Run();
    ended = attempt.Record();
    return result;
}
