// What the history keeps of one update attempt. The sequence fills it in three steps: when the
// attempt starts, when the unit has said what it is, and when the attempt ends. A record whose
// end is empty belongs to an attempt that is still running or was killed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct AttemptRecord
{
    std::string attemptId;          // a random UUID, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"
    uint32_t revision = 0;          // how many times the record was stored; later ones hold more
    std::string startedAt;          // UTC, ISO 8601 with milliseconds: "2026-12-16T15:39:04.123Z"
    std::string endedAt;            // the same; empty while the attempt runs (or was killed)
    std::string host;               // the machine's host name
    std::string programVersion;     // "7.11"
    std::string frontEnd;           // which front end ran it (kFrontEnd... below)
    std::string unitPath;           // as --device takes it ("usb:1-4.2:1.0", "sim:/run/…/unit0");
                                    // empty when no unit was found
    std::optional<uint32_t> usbBus; // a USB unit's bus, and its ports from the root hub down
    std::string usbPorts;           // ("4.2"); empty for other units
    std::string serial;             // the unit's serial number; empty when it has none
    std::optional<uint32_t> machineType;   // what Identify said, when it answered
    std::optional<uint32_t> versionBefore; // version word the unit reported
    std::optional<bool> bootCode;
    std::optional<uint32_t> versionWritten; // the version word installed, on success
    std::optional<int32_t> resultCode;      // UpdateResult; empty until the attempt ends
    std::string resultText;                 // the text that ended the attempt
    uint64_t bytesWritten = 0;              // payload bytes the unit confirmed storing
    bool verified = false;                  // every payload was read back and matched
    std::optional<uint64_t> durationMs;     // from start to end

    bool Finished() const { return resultCode.has_value(); }
    bool operator==(const AttemptRecord&) const = default;
};

// The front ends, as the history names them.
inline constexpr char kFrontEndDialog[] = "dialog";
inline constexpr char kFrontEndConsole[] = "lumo-update";
inline constexpr char kFrontEndAll[] = "lumo-update --all";
inline constexpr char kFrontEndWatch[] = "lumo-update --watch";

// A new random attempt id (version 4 UUID) from the kernel's random source.
std::string NewAttemptId();

// The current time as stored in a record.
std::string UtcTimestamp();

// This machine's host name; empty when it has none.
std::string HostName();
