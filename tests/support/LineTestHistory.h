// A line's known history for the report's tests: five days of three stations, a few hundred
// attempts on 300 units (some with serial numbers, some known by path alone), with every way an
// attempt ends, retries on other stations, and attempts that found no unit. Made from formulas
// so a test can count what the report must show.
#pragma once

#include "AttemptRecord.h"
#include "FormatText.h"

#include <string>
#include <vector>

namespace linetest
{

inline constexpr const char* kStations[] = {"line-a", "line-b", "line-c"};
inline constexpr int kUnits = 300;

struct Outcome
{
    std::optional<int32_t> code;
    const char* text;
};

inline Outcome FirstOutcome(int unit)
{
    if (unit % 9 == 0)
    {
        return {3, "Sending Orvo 200 Screen to Vantor Plus Display...\nThe unit did not confirm "
                   "a chunk."};
    }
    if (unit % 13 == 0)
    {
        return {2, "Unable to communicate with your machine.  Error Code 5"};
    }
    if (unit % 17 == 0)
    {
        return {5, "Improper Machine Type.  This update is not for Vantor Plus Display!"};
    }
    if (unit % 23 == 0)
    {
        return {6, "The update was interrupted before it was complete.\nThe display unit must be "
                   "updated again."};
    }
    if (unit % 29 == 0)
    {
        return {std::nullopt, ""};
    }
    return {0, "Successfully updated the Vantor Plus Display."};
}

inline AttemptRecord LineAttempt(int n, int unit, int day, int hour, int minute, int station,
                                 const Outcome& outcome)
{
    AttemptRecord record;
    record.attemptId = FormatText("00000000-0000-4000-8000-%012d", n);
    record.revision = 3;
    record.startedAt = FormatText("2026-12-%02d"
                                  "T%02d:%02d:07.250Z",
                                  14 + day, hour, minute);
    record.host = kStations[station];
    record.programVersion = "7.11";
    record.frontEnd = kFrontEndWatch;
    if (unit >= 0)
    {
        record.unitPath = FormatText("sim:/run/line/unit%03d", unit);
        if (unit % 4 != 3)
        {
            record.serial = FormatText("LV-%05d", unit);
        }
        record.machineType = 2;
        record.versionBefore = 0x07000500;
        record.bootCode = false;
    }
    record.resultCode = outcome.code;
    record.resultText = outcome.text;
    if (outcome.code)
    {
        record.endedAt = FormatText("2026-12-%02d"
                                    "T%02d:%02d:50.000Z",
                                    14 + day, hour, minute);
        record.durationMs = 30000 + static_cast<uint64_t>(unit % 7) * 1000;
    }
    if (outcome.code == 0)
    {
        record.versionWritten = 0x07001100;
        record.bytesWritten = 3931904;
    }
    else if (outcome.code == 3)
    {
        record.bytesWritten = static_cast<uint64_t>(unit % 5 + 1) * 65536;
    }
    return record;
}

// Every attempt of the line, oldest first within a unit.
inline std::vector<AttemptRecord> KnownLineHistory()
{
    std::vector<AttemptRecord> records;
    int n = 0;
    for (int unit = 0; unit < kUnits; ++unit)
    {
        const int day = unit % 4;
        const int hour = 8 + (unit / 4) % 9;
        const int minute = unit % 50;
        const Outcome first = FirstOutcome(unit);
        records.push_back(LineAttempt(++n, unit, day, hour, minute, unit % 3, first));
        const bool retried = first.code == 3 || first.code == 2 || first.code == 6;
        if (!retried)
        {
            continue;
        }
        // Again on the next station, 40 minutes later; some fail once more and go again on the
        // last day, after a repair.
        const Outcome again = unit % 18 == 0 ? FirstOutcome(9) : FirstOutcome(1);
        records.push_back(LineAttempt(++n, unit, day, hour, minute + 40 < 60 ? minute + 40 : 59,
                                      (unit + 1) % 3, again));
        if (unit % 18 == 0)
        {
            records.push_back(LineAttempt(++n, unit, 4, 7, 5, (unit + 2) % 3, FirstOutcome(1)));
        }
    }
    for (int k = 0; k < 3; ++k)
    {
        records.push_back(LineAttempt(++n, -1, k, 12, 30, 1,
                                      {1, "Unable to open a connection with your machine.\nPlease "
                                          "make sure the machine is turned On and the USB cable "
                                          "is firmly connected"}));
    }
    return records;
}

} // namespace linetest
