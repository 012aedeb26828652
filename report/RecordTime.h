// The time stamps of attempt records as the report counts with them: milliseconds since 1970,
// UTC, and the days and months they fall in.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::int64_t kHourMs = 3600000;
inline constexpr std::int64_t kDayMs = 24 * kHourMs;
// What StampMs gives for a stamp it cannot read; earlier than any time it can.
inline constexpr std::int64_t kNoTime = INT64_MIN;

// "2026-12-16T15:39:04.123Z" (or without the milliseconds) as milliseconds since 1970;
// kNoTime for anything else, a date that does not exist included.
std::int64_t StampMs(const std::string& stamp);

// value / by, rounded towards minus infinity.
std::int64_t FloorDiv(std::int64_t value, std::int64_t by);

// Day number (days since 1970-01-01) as "2026-12-16".
std::string DayText(std::int64_t day);

// The month a day falls in, as year * 12 + month - 1.
std::int64_t MonthOfDay(std::int64_t day);

// "2026-12-16T15:39:04.123Z" as "2026-12-16 15:39:04"; a stamp StampMs cannot read as it is.
std::string TimeText(const std::string& stamp);
