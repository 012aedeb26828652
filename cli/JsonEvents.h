// Events for scripts and line systems: one JSON object per line, written as each event happens,
// for a single update (lumo-update --json) and for a station (--watch --json). The format is
// described in docs/json-events.md; every object carries "event", "time" (UTC, ISO 8601 with
// milliseconds), "attempt_id", "unit" and "serial" (null when unknown or none).
#pragma once

#include "UpdateView.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

// The name and version of the format, on the stream's first line.
inline constexpr char kJsonEventsFormat[] = "lumo-update-events";
inline constexpr int kJsonEventsVersion = 1;

// The stream: every line is written whole, at once, and flushed; calls may come from any thread.
class CJsonEventStream
{
public:
    // Writes the first line: the format, its version, the program's version and frontEnd.
    CJsonEventStream(std::FILE* out, const std::string& frontEnd);

    CJsonEventStream(const CJsonEventStream&) = delete;
    CJsonEventStream& operator=(const CJsonEventStream&) = delete;

    // A station's unit was plugged in (or was present at the start); its attempt gets attemptId.
    void Arrived(const std::string& attemptId, const std::string& path, const std::string& serial,
                 const std::string& description);
    // A unit the station does not serve (--only), with no attempt.
    void Ignored(const std::string& path, const std::string& serial);
    // The unit was unplugged; attemptId is that of its last attempt (empty: none).
    void Left(const std::string& attemptId, const std::string& path, const std::string& serial);

    // One event: kind, the common fields, then the members of the object extra.
    void Write(const char* kind, const std::string& attemptId, const std::string& path,
               const std::string& serial, const nlohmann::ordered_json& extra);

private:
    std::mutex m_lock;
    std::FILE* m_out;
};

// The events of one attempt, taken from what the update sequence shows, and passed on to the view
// that shows a person the same (inner).
class CJsonEventView final : public IUpdateView
{
public:
    // Everything is borrowed for the attempt. attemptId is the id the attempt was given; when
    // announceArrival is set (a single update, where no watch saw the unit come), the unit the
    // link opened is reported as arrived.
    CJsonEventView(IUpdateView& inner, CJsonEventStream& stream, std::string attemptId,
                   bool announceArrival)
        : m_inner(inner), m_stream(stream), m_attemptId(std::move(attemptId)),
          m_announceArrival(announceArrival)
    {
    }

    // How often progress is reported at most, per attempt.
    static constexpr std::chrono::milliseconds kProgressEvery{250};

    void SetStatusText(const std::string& text) override { m_inner.SetStatusText(text); }
    void ShowProgress(uint32_t step, uint32_t written, uint32_t total) override;
    void ShowUnitOpened(const std::string& path, const std::string& serial) override;
    void ShowReadBack(uint32_t step, uint32_t bytes, bool matched) override;
    void ShowAttemptEnded(const AttemptRecord& record) override;
    void ShowConnectionProblem(uint32_t linkError, const std::string& reason) override
    {
        m_inner.ShowConnectionProblem(linkError, reason);
    }
    void ShowPreWriteNotTaken(uint32_t confirmed) override
    {
        m_inner.ShowPreWriteNotTaken(confirmed);
    }
    bool CancelRequested() override { return m_inner.CancelRequested(); }
    void ShowIdentified(uint32_t machineType, uint32_t version, bool bootCode) override;
    void EndDialog() override { m_inner.EndDialog(); }

private:
    void Write(const char* kind, const nlohmann::ordered_json& extra)
    {
        m_stream.Write(kind, m_attemptId, m_path, m_serial, extra);
    }

    IUpdateView& m_inner;
    CJsonEventStream& m_stream;
    std::string m_attemptId;
    bool m_announceArrival;
    std::string m_path;
    std::string m_serial;
    std::chrono::steady_clock::time_point m_lastProgress{};
};
