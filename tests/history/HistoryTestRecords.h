// Attempt records made up for the history's tests, at the three revisions the sequence stores.
#pragma once

#include "AttemptRecord.h"

#include "FormatText.h"
#include "HistoryQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// The records that the kept databases of the first release's schema hold (data/): written by
// that release from these very records.
inline std::vector<AttemptRecord> FirstReleaseRecords()
{
    std::vector<AttemptRecord> records;
    for (int n = 1; n <= 12; ++n)
    {
        const std::string unit = n % 3 == 0   ? "usb:1-4.2:1.0"
                                 : n % 3 == 1 ? "sim:/run/units/unit0"
                                              : "sim:/run/units/unit1";
        const uint32_t revision = n == 12 ? 1 : n == 11 ? 2 : 3;
        AttemptRecord record = MadeUpRecord(n, unit, n * 7, revision);
        if (n == 5)
        {
            record.resultText = "Geräte-Name =1+1 \u2014 ok";
        }
        records.push_back(record);
    }
    return records;
}

// Units with serial numbers, one moved to another port, one without: attempt n at minute n * 10.
inline std::vector<AttemptRecord> SerialRecords()
{
    const struct
    {
        const char* serial;
        const char* unit;
        int result; // -1: unfinished
    } made[] = {
        {"SN-A", "usb:1-4.2:1.0", 0}, {"SN-A", "usb:1-4.2:1.0", 3}, {"SN-A", "usb:1-3:1.0", 0},
        {"SN-B", "usb:1-4.2:1.0", 5}, {"", "usb:1-4.2:1.0", 6},     {"", "sim:/u", -1},
        {"SN-C", "sim:/u", 2},
    };
    std::vector<AttemptRecord> records;
    int n = 0;
    for (const auto& m : made)
    {
        ++n;
        AttemptRecord record = MadeUpRecord(n, m.unit, n * 10, m.result < 0 ? 2 : 3);
        record.serial = m.serial;
        if (m.result >= 0)
        {
            record.resultCode = m.result;
        }
        records.push_back(record);
    }
    return records;
}

// Every filter --history takes, through its option texts, against a store holding
// SerialRecords(): read gives what the store returns for a filter.
inline void
CheckSerialFilters(const std::function<std::vector<AttemptRecord>(const HistoryFilter&)>& read)
{
    const struct
    {
        std::string since;
        std::string unit;
        std::string result;
        std::size_t limit;
        std::vector<int> attempts; // newest first
    } cases[] = {
        {"", "", "", 0, {7, 6, 5, 4, 3, 2, 1}},
        {"", "serial:SN-A", "", 0, {3, 2, 1}},      // at both of its ports
        {"", "SN-A", "", 0, {3, 2, 1}},             // a serial number some record holds
        {"", "usb:1-4.2:1.0", "", 0, {5, 4, 2, 1}}, // no record holds it as a serial: a path
        {"", "path:usb:1-3:1.0", "", 0, {3}},
        {"", "serial:usb:1-4.2:1.0", "", 0, {}},
        {"", "SN-nothing", "", 0, {}},
        {"", "", "updated", 0, {3, 1}},
        {"", "", "failed", 0, {7, 5, 2}}, // neither refused (5) nor unfinished
        {"", "", "refused", 0, {4}},
        {"", "", "unfinished", 0, {6}},
        {"", "", "3", 0, {2}},
        {"", "", "0", 0, {3, 1}},
        {"", "", "", 2, {7, 6}},
        {"", "serial:SN-A", "failed", 0, {2}},
        {"2026-12-16T00:25:00.000Z", "usb:1-4.2:1.0", "", 1, {5}},
        {"2026-12-16T00:25:00.000Z", "SN-A", "updated", 5, {3}},
    };
    for (const auto& c : cases)
    {
        HistoryFilter filter;
        filter.since = c.since;
        filter.limit = c.limit;
        if (!c.unit.empty())
        {
            ASSERT_TRUE(ParseHistoryUnit(c.unit, filter)) << c.unit;
        }
        if (!c.result.empty())
        {
            ASSERT_TRUE(ParseHistoryOutcome(c.result, filter)) << c.result;
        }
        std::vector<int> got;
        for (const AttemptRecord& record : read(filter))
        {
            got.push_back(std::stoi(record.attemptId.substr(24)));
        }
        EXPECT_EQ(got, c.attempts) << "since '" << c.since << "' unit '" << c.unit << "' result '"
                                   << c.result << "' limit " << c.limit;
    }
}

} // namespace historytest
