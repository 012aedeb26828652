/*
 * Turns what happens to units into lines of JSON. CJsonEventView takes the calls of one attempt,
 * keeps the unit's path and serial number for the events that follow, and passes each call on to
 * the inner view after any event it writes. CJsonEventStream puts the common fields in front and
 * holds its lock while writing, so that views sharing a stream do not mix their lines.
 */
#include "JsonEvents.h"

#include "AppVersion.h"
#include "JsonFields.h"
#include "MachineCatalogue.h"
#include "PayloadPlan.h"

#include <nlohmann/json.hpp>

namespace
{

using Json = nlohmann::ordered_json;

// The payload step's fields: its place in the plan (1 to 7) and its name.
Json Payload(uint32_t step)
{
    // Steps count from 0 in the code and from 1 in the events, while PayloadStepName is given the
    // number from 0.
    return Json{{"step", step + 1}, {"payload", PayloadStepName(step)}};
}

} // namespace

CJsonEventStream::CJsonEventStream(std::FILE* out, const std::string& frontEnd) : m_out(out)
{
    std::string version;
    GetAppVersionString(version);
    Json first;
    first["event"] = "format";
    first["format"] = kJsonEventsFormat;
    first["version"] = kJsonEventsVersion;
    first["time"] = UtcTimestamp();
    first["program_version"] = version;
    first["front_end"] = frontEnd;
    const std::string line = first.dump() + "\n";
    const std::lock_guard<std::mutex> lock(m_lock);
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
}

void CJsonEventStream::Write(const char* kind, const std::string& attemptId,
                             const std::string& path, const std::string& serial, const Json& extra)
{
    Json event;
    event["event"] = kind;
    event["time"] = UtcTimestamp();
    event["attempt_id"] = NullWhenEmpty<Json>(attemptId);
    event["unit"] = NullWhenEmpty<Json>(path);
    event["serial"] = NullWhenEmpty<Json>(serial);
    // The members of extra follow the common fields in their own order; one with the name of a
    // common field would replace that field's value.
    for (const auto& [key, value] : extra.items())
    {
        event[key] = value;
    }
    // Texts from units are not ours: bytes that are not UTF-8 are replaced rather than refused.
    const std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    // The line is already complete here, so the lock covers only the output. The flush lets a
    // reader at the other end of a pipe see the event at once.
    const std::lock_guard<std::mutex> lock(m_lock);
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
}

void CJsonEventStream::Arrived(const std::string& attemptId, const std::string& path,
                               const std::string& serial, const std::string& description)
{
    Write("arrived", attemptId, path, serial,
          Json{{"description", NullWhenEmpty<Json>(description)}});
}

void CJsonEventStream::Ignored(const std::string& path, const std::string& serial)
{
    // The empty attempt id comes out as null, as this unit has no attempt.
    Write("ignored", {}, path, serial, Json::object());
}

void CJsonEventStream::Left(const std::string& attemptId, const std::string& path,
                            const std::string& serial)
{
    Write("left", attemptId, path, serial, Json::object());
}

void CJsonEventView::ShowUnitOpened(const std::string& path, const std::string& serial)
{
    // Stored before the event is written, because Write reads the unit and serial number from
    // these members.
    m_path = path;
    m_serial = serial;
    if (m_announceArrival)
    {
        Write("arrived", Json{{"description", nullptr}});
    }
    m_inner.ShowUnitOpened(path, serial);
}

void CJsonEventView::ShowIdentified(uint32_t machineType, uint32_t version, bool bootCode)
{
    Write("identified", Json{{"type", machineType},
                             {"type_name", MachineName(machineType)},
                             {"version", VersionText(version)},
                             {"version_word", version},
                             {"boot", bootCode}});
    m_inner.ShowIdentified(machineType, version, bootCode);
}

void CJsonEventView::ShowProgress(uint32_t step, uint32_t written, uint32_t total)
{
    const auto now = std::chrono::steady_clock::now();
    // Nothing written yet marks the start of a payload, which is reported whatever the time since
    // the last event and restarts the interval. With calls at 100, 250, 400 and 500 ms after it,
    // progress goes out at 250 and 500. The last call of a payload can fall inside the interval,
    // so a reader must not wait for written to reach total.
    if (written == 0)
    {
        Json started = Payload(step);
        started["bytes"] = total;
        Write("payload", started);
        m_lastProgress = now;
    }
    else if (now - m_lastProgress >= kProgressEvery)
    {
        Json progress = Payload(step);
        progress["written"] = written;
        progress["total"] = total;
        Write("progress", progress);
        m_lastProgress = now;
    }
    m_inner.ShowProgress(step, written, total);
}

void CJsonEventView::ShowReadBack(uint32_t step, uint32_t bytes, bool matched)
{
    Json readBack = Payload(step);
    readBack["bytes"] = bytes;
    readBack["matched"] = matched;
    Write("readback", readBack);
    m_inner.ShowReadBack(step, bytes, matched);
}

void CJsonEventView::ShowAttemptEnded(const AttemptRecord& record)
{
    // The record knows the unit also when it could not be opened.
    m_path = record.unitPath;
    m_serial = record.serial;
    // An attempt without a result code is reported as -1, whereas an absent version or duration is
    // null.
    Write("result",
          Json{{"code", record.resultCode.value_or(-1)},
               {"text", record.resultText},
               {"bytes", record.bytesWritten},
               {"verified", record.verified},
               {"version_written", NullWhenAbsent<Json>(record.versionWritten, VersionText)},
               {"duration_ms", NullWhenAbsent<Json>(record.durationMs)}});
    m_inner.ShowAttemptEnded(record);
}
