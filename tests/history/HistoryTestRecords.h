// Attempt records made up for the history's tests, at the three revisions the sequence stores.
#pragma once

#include "AttemptRecord.h"

#include "FormatText.h"

#include <string>

namespace historytest
{

// Attempt n on unit, started at the given minute of 2026-12-16, at revision 1 (started), 2
// (identified) or 3 (finished: result n % 7, n bytes).
inline AttemptRecord MadeUpRecord(int n, const std::string& unit, int minute, uint32_t revision)
{
    AttemptRecord record;
    record.attemptId = FormatText("00000000-0000-4000-8000-%012d", n);
    record.revision = revision;
    record.startedAt = FormatText("2026-12-16T%02d:%02d:00.000Z", minute / 60, minute % 60);
    record.host = "bench-3";
    record.programVersion = "7.11";
    record.frontEnd = kFrontEndAll;
    record.unitPath = unit;
    if (unit.rfind("usb:", 0) == 0)
    {
        record.usbBus = 1;
        record.usbPorts = "4.2";
    }
    if (revision >= 2)
    {
        record.machineType = 2;
        record.versionBefore = 0x07000500;
        record.bootCode = n % 2 == 0;
    }
    if (revision >= 3)
    {
        record.endedAt = FormatText("2026-12-16T%02d:%02d:30.250Z", minute / 60, minute % 60);
        record.resultCode = n % 7;
        record.resultText = record.resultCode == 0 ? "Successfully updated the Vantor Plus Display."
                                                   : "Written 1984 bytes, \"then\" a failure,\nend";
        if (record.resultCode == 0)
        {
            record.versionWritten = 0x07001100;
        }
        record.bytesWritten = static_cast<uint64_t>(n) * 1000;
        record.verified = n % 3 == 0;
        record.durationMs = 30250;
    }
    return record;
}

} // namespace historytest
