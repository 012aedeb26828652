#include "UpdateFixture.h"

#include "ByteOrder.h"
#include "PayloadContainer.h"
#include "SampleData.h"

namespace updatetest
{

namespace
{

// These words become part of the recorded box events, so changing one breaks the event lists the
// tests compare.
const char* IconName(BoxIcon icon)
{
    switch (icon)
    {
    case BoxIcon::None:
        return "none";
    case BoxIcon::Information:
        return "information";
    case BoxIcon::Warning:
        return "warning";
    case BoxIcon::Error:
        return "error";
    case BoxIcon::Question:
        return "question";
    }
    return "?";
}

} // namespace

void CTestPayloads::Add(uint16_t id, const std::vector<uint8_t>& expanded)
{
    CArithmeticCompression codec;
    // Container and digest are set together, and a second Add for the same id replaces both;
    // AddRaw and Remove touch the container alone.
    m_containers[id] = payload::Pack(codec, expanded);
    m_digests[id] = Sha256Of(expanded).value();
}

std::optional<Sha256Digest> CTestPayloads::ExpandedDigest(uint16_t id) const
{
    const auto it = m_digests.find(id);
    if (it == m_digests.end())
    {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::span<const uint8_t>> CTestPayloads::Find(uint16_t id) const
{
    const auto it = m_containers.find(id);
    if (it == m_containers.end())
    {
        return std::nullopt;
    }
    // The span views the stored vector without copying it, so it must not be used after the
    // container for this id is replaced or removed.
    return std::span<const uint8_t>(it->second);
}

const std::map<uint16_t, std::vector<uint8_t>>& StandInPayloads()
{
    static const std::map<uint16_t, std::vector<uint8_t>> payloads = []
    {
        std::map<uint16_t, std::vector<uint8_t>> p;
        p[146] = sampledata::RandomBytes(992 * 3 + 448, 146); // splash: 4 chunks, last 448
        p[195] = sampledata::RandomBytes(992 * 2, 195);       // exactly 2 full chunks
        p[196] = sampledata::RandomBytes(1, 196);             // one 1-byte chunk
        p[197] = sampledata::RandomBytes(993, 197);           // 992 + 1
        p[198] = sampledata::EnglishText(5000);
        // 3000 bytes give four chunks, the last of 24; the 5000 above give six, the last of 40.
        p[199] = std::vector<uint8_t>(3000, 0x5A);
        p[144] = sampledata::FirmwareLike(992 * 4 + 736);
        return p;
    }();
    return payloads;
}

uint32_t CRecordingDevice::TakePacket(const uint8_t* data, uint32_t size)
{
    const uint32_t taken = m_unit.TakePacket(data, size);
    // The size test keeps the reads, which reach up to byte 27, inside the packet. A write counts
    // once the unit takes the packet, even if its reply then reports a failure.
    if (taken >= 32 && LoadLe16(data + 2) == 5 && LoadLe16(data + 26) != 1)
    {
        writes.push_back(
            {LoadLe32(data + 12), LoadLe32(data + 16), LoadLe16(data + 24), LoadLe16(data + 26)});
    }
    return taken;
}

uint32_t CRecordingDevice::TakeReply(uint8_t* buffer, uint32_t capacity)
{
    const uint32_t size = m_unit.TakeReply(buffer, capacity);
    // The count occupies bytes 16 to 19, hence the minimum of 20. Only the reply is altered; the
    // unit's memory stays as it was.
    if (overReport != 0 && size >= 20 && LoadLe16(buffer + 2) == 5)
    {
        StoreLe32(buffer + 16, LoadLe32(buffer + 16) + overReport);
    }
    return size;
}

BoxResult CRecorder::Show(const std::string& caption, const std::string& text, BoxIcon icon,
                          BoxButtons buttons)
{
    events.push_back("box " + caption + "|" + IconName(icon) + "|" +
                     (buttons == BoxButtons::Ok ? "ok" : "yesno") + ": " + text);
    return buttons == BoxButtons::Ok ? BoxResult::Ok : downgradeAnswer;
}

void CRecorder::OpenLog()
{
    m_open = true;
    events.push_back("log open");
}

void CRecorder::WriteLog(std::string_view text)
{
    // Text written while the log is closed leaves no event, so a wrong order of calls shows up as
    // a missing line.
    if (m_open)
    {
        events.push_back("log: " + std::string(text));
    }
}

void CRecorder::CloseLog()
{
    if (m_open)
    {
        events.push_back("log close");
    }
    m_open = false;
}

void CRecorder::Sleep(std::chrono::milliseconds duration)
{
    // Records the pause without waiting, so the tests don't spend the time.
    events.push_back("sleep " + std::to_string(duration.count()));
}

std::vector<std::string> CRecorder::Only(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const auto& e : events)
    {
        // Searching backwards from position 0 can match only at the start; an empty prefix matches
        // each event.
        if (e.rfind(prefix, 0) == 0)
        {
            out.push_back(e);
        }
    }
    return out;
}

const CTestPayloads& StandIns()
{
    static const CTestPayloads payloads = []
    {
        CTestPayloads p;
        for (const auto& [id, bytes] : StandInPayloads())
        {
            p.Add(id, bytes);
        }
        return p;
    }();
    return payloads;
}

Attempt RunAttempt(std::optional<SimUnitConfig> unitConfig, CFaultPlan faults,
                   const IPayloadSource& payloads, BoxResult downgradeAnswer,
                   std::optional<int> cancelAfter, bool recordHistory, bool verify,
                   std::optional<PowerState> power, bool lowBatteryAnswer)
{
    CRecorder recorder;
    recorder.lowBatteryAnswer = lowBatteryAnswer;
    recorder.downgradeAnswer = downgradeAnswer;
    recorder.cancelAfter = cancelAfter;
    CInProcessEnumerator units;
    std::unique_ptr<CSimulatedUnit> unit;
    std::unique_ptr<CRecordingDevice> device;
    if (unitConfig)
    {
        unit = std::make_unique<CSimulatedUnit>(*unitConfig, std::move(faults));
        device = std::make_unique<CRecordingDevice>(*unit);
        units.Add(unitConfig->name, *device);
    }
    UpdateSettings settings{kAcceptedMachineTypes, kRestingText, kTitle};
    settings.bVerify = verify;
    settings.strFrontEnd = "test";
    UpdateServices services{recorder,
                            recorder,
                            recorder,
                            recorder,
                            units,
                            payloads,
                            recordHistory ? &recorder : nullptr};
    if (power)
    {
        // The function is set only when a power state was given; the lambda holds its own copy.
        services.power = [power] { return *power; };
    }

    Attempt attempt;
    attempt.result = RunUpdateAttempt(settings, services);
    attempt.events = recorder.events;
    attempt.notes = recorder.notes;
    attempt.awaited = recorder.awaited;
    attempt.records = recorder.records;
    // Without a unit, the writes, memory and pre-write of the attempt stay empty.
    if (unit)
    {
        attempt.writes = device->writes;
        attempt.memory = unit->Memory().Regions();
        if (unit->LastPreWrite())
        {
            attempt.preWrite = unit->LastPreWrite()->bytes;
        }
    }
    return attempt;
}

} // namespace updatetest
