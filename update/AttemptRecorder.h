// The history's record of the attempt being run, kept by the update sequence: a row as the
// attempt starts, the unit once it has said what it is, and the outcome at the end. Without a
// history the record is kept all the same (the front ends show it) and nothing is stored.
#pragma once

#include "AttemptHistory.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class CAttemptRecorder
{
public:
    // history may be null; both are borrowed for the attempt. attemptId is the id a front end
    // gave the attempt before it began (empty: a new one).
    CAttemptRecorder(IAttemptHistory* history, const std::string& frontEnd,
                     const std::string& attemptId = {});

    // Stores the row of an attempt that has begun: its id, time, host, program and front end.
    void Started();
    // The unit the link took (or tried), with its USB place and its serial number.
    void SetUnit(const std::string& unitPath, const std::string& serial = {});
    // What the unit said it is; stored at once, so a killed attempt still names it.
    void Identified(uint32_t machineType, uint32_t version, bool bootCode);
    // Stores the outcome. versionWritten is given on success.
    void Finished(int32_t result, const std::string& text, uint64_t bytesWritten, bool verified,
                  std::optional<uint32_t> versionWritten);

    const AttemptRecord& Record() const { return m_record; }

private:
    void Store();

    IAttemptHistory* m_history;
    AttemptRecord m_record;
    std::chrono::steady_clock::time_point m_start;
};
