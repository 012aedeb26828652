// A whole update attempt against an in-process simulated unit, with everything it shows, logs
// and writes recorded in order.
#pragma once

#include "ArithmeticCompression.h"
#include "AttemptHistory.h"
#include "InProcessUnits.h"
#include "MachineCatalogue.h"
#include "MessageBox.h"
#include "PayloadSource.h"
#include "SimulatedUnit.h"
#include "Sleeper.h"
#include "UpdateLogSink.h"
#include "UpdateSequence.h"
#include "UpdateView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace updatetest
{

// Containers by id, made in the test, with the digests of their expanded bytes.
class CTestPayloads final : public IPayloadSource
{
public:
    // Packs expanded and records its digest.
    void Add(uint16_t id, const std::vector<uint8_t>& expanded);
    // Takes container as it is; its digest stays what was recorded for id (none if nothing was).
    void AddRaw(uint16_t id, std::vector<uint8_t> container)
    {
        m_containers[id] = std::move(container);
    }
    void Remove(uint16_t id) { m_containers.erase(id); }
    std::optional<std::span<const uint8_t>> Find(uint16_t id) const override;
    std::optional<Sha256Digest> ExpandedDigest(uint16_t id) const override;

private:
    std::map<uint16_t, std::vector<uint8_t>> m_containers;
    std::map<uint16_t, Sha256Digest> m_digests;
};

// The expanded bytes of each stand-in payload, by id: small, distinct, of lengths that give
// full, partial and single-byte last chunks.
const std::map<uint16_t, std::vector<uint8_t>>& StandInPayloads();

// The stand-in payloads as a payload source, made once.
const CTestPayloads& StandIns();

// One memory write the unit took: its address, size and the options of the request.
struct TakenWrite
{
    uint32_t address;
    uint32_t length;
    uint16_t selector;
    uint16_t mode;
};

// Passes packets on to a simulated unit and notes every memory write among them.
class CRecordingDevice final : public ISimDevice
{
public:
    explicit CRecordingDevice(CSimulatedUnit& unit) : m_unit(unit) {}
    uint32_t TakePacket(const uint8_t* data, uint32_t size) override;
    uint32_t TakeReply(uint8_t* buffer, uint32_t capacity) override;
    void Reset() override { m_unit.Reset(); }
    State CurrentState() const override { return m_unit.CurrentState(); }
    InterfaceGuid InterfaceClass() const override { return m_unit.InterfaceClass(); }
    std::string Description() const override { return m_unit.Description(); }

    std::vector<TakenWrite> writes;
    // Added to the byte count of every memory write reply that reports one: a unit that claims
    // to have stored more than it was sent.
    uint32_t overReport = 0;

private:
    CSimulatedUnit& m_unit;
};

// Records the attempt: each entry is one event, in order.
//   "status: <text>", "box <caption>|<icon>|<buttons>: <text>", "log: <text>", "log open",
//   "log close", "sleep <ms>", "end dialog", "cause: <why the link did not open>",
//   "pre-write not taken: <confirmed>", "history <revision>" (when it is the history too),
//   "note: <text>", "low battery: <warning>"
class CRecorder final : public IUpdateView,
                        public IMessageBox,
                        public IUpdateLogSink,
                        public ISleeper,
                        public IAttemptHistory
{
public:
    void Record(const AttemptRecord& record) noexcept override
    {
        events.push_back("history " + std::to_string(record.revision));
        records.push_back(record);
    }
    void SetStatusText(const std::string& text) override { events.push_back("status: " + text); }
    void EndDialog() override { events.push_back("end dialog"); }
    void ShowConnectionProblem(uint32_t /*linkError*/, const std::string& reason) override
    {
        events.push_back("cause: " + reason);
    }
    void ShowPreWriteNotTaken(uint32_t confirmed) override
    {
        events.push_back("pre-write not taken: " + std::to_string(confirmed));
    }
    void ShowNote(const std::string& text) override { events.push_back("note: " + text); }
    bool GoOnWithLowBattery(const std::string& warning) override
    {
        events.push_back("low battery: " + warning);
        return lowBatteryAnswer;
    }
    // Stop once cancelAfter checks have answered no.
    bool CancelRequested() override { return cancelAfter && m_checks++ >= *cancelAfter; }
    BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) override;
    // Recorded as Show, and the note in notes.
    BoxResult ShowNoted(const std::string& caption, const std::string& text, const BoxNote& note,
                        BoxIcon icon, BoxButtons buttons) override
    {
        notes.push_back(note);
        return Show(caption, text, icon, buttons);
    }
    void ShowAwaitingUnit(bool awaiting) override { awaited += awaiting ? '+' : '-'; }
    void ShowReleasingUnit() override { events.push_back("releasing"); }
    void ShowDowngradeDeclined(uint32_t runningVersion) override
    {
        events.push_back("declined, keeps " + std::to_string(runningVersion));
    }
    bool IsOpen() const override { return m_open; }
    void OpenLog() override;
    void WriteLog(std::string_view text) override;
    void CloseLog() override;
    void Sleep(std::chrono::milliseconds duration) override;

    // Only the events whose text starts with prefix.
    std::vector<std::string> Only(const std::string& prefix) const;

    BoxResult downgradeAnswer = BoxResult::No;
    std::optional<int> cancelAfter;
    bool lowBatteryAnswer = false;
    std::vector<std::string> events;
    std::vector<AttemptRecord> records;
    std::vector<BoxNote> notes; // of the boxes shown with one, in order
    std::string awaited;        // '+' when an answer was awaited from then on, '-' when no more

private:
    bool m_open = false;
    int m_checks = 0;
};

inline const char kRestingText[] = "resting text";
inline const char kTitle[] = "Vantor Plus Display Update";

struct Attempt
{
    int32_t result = -1;
    std::vector<std::string> events;
    std::vector<BoxNote> notes;
    std::string awaited;
    std::vector<TakenWrite> writes;
    std::map<uint32_t, std::vector<uint8_t>> memory;
    std::optional<std::vector<uint8_t>> preWrite;
    std::vector<AttemptRecord> records; // what the history was given, with recordHistory
};

// Runs one attempt against a unit of this configuration and faults (no unit when absent). The
// person asks to stop once cancelAfter checks have answered no. With recordHistory the
// attempt is recorded too ("history <revision>" events and Attempt::records), with verify every
// payload is read back. With power the sequence is told that the computer runs so, and the
// question before writing on a low battery is answered lowBatteryAnswer.
Attempt RunAttempt(std::optional<SimUnitConfig> unit, CFaultPlan faults,
                   const IPayloadSource& payloads, BoxResult downgradeAnswer = BoxResult::No,
                   std::optional<int> cancelAfter = std::nullopt, bool recordHistory = false,
                   bool verify = false, std::optional<PowerState> power = std::nullopt,
                   bool lowBatteryAnswer = false);

} // namespace updatetest
