// The link's error numbers: what Open, the enumerators and the channels report. 0 is success.
//
// The numbers follow the classic Win32 codes, so that a number a person reads out ("Error Code
// 5") means the same on every build of the program. Every number a link call can return is
// listed here; nothing else is ever returned.
#pragma once

#include <cstdint>
#include <string>

enum : uint32_t
{
    kLinkOk = 0,

    // The device list or the path of a unit could not be stored (out of memory).
    kLinkNotEnoughMemory = 8,

    // The value before anything has run, and the answer to a call with an argument that names
    // nothing (a path no enumerator listed, an unknown interface class).
    kLinkInvalidParameter = 87,

    // A buffer was too small for what had to go in it. Reserved: no call here sizes a buffer
    // by asking first, so none returns it today.
    kLinkInsufficientBuffer = 122,

    // A unit is present but this user may not open it (no udev rule, or not plugged in since
    // the rule was installed).
    kLinkAccessDenied = 5,

    // The unit is present but another program holds it.
    kLinkBusy = 170,

    // The unit was listed but is gone when it is opened, or went during an exchange (unplugged,
    // simulator stopped).
    kLinkUnitGone = 55,

    // The unit is there but did not answer within the transfer's bound.
    kLinkNotAnswering = 1460,

    // The unit answered, but refused the request: it took nothing, stored nothing, or gave an
    // answer that does not fit the request.
    kLinkRefused = 1117,

    // No unit with the display unit's interface class is present (also: an index past the end
    // of the list).
    kLinkNoUnitPresent = 259,

    // The bus or the simulator transport could not be listed or the unit could not be opened
    // for a reason not named above; the one-line reason says which.
    kLinkGeneralFailure = 31,

    // A diagnostic file or its folder could not be created.
    kLinkCannotCreateFile = 82,

    // A diagnostic file could not be written (disk full, removed medium).
    kLinkWriteFault = 29,
};

// True for the two ways a unit ends an exchange without refusing anything: it stopped
// answering, or it has gone. A person then checks the cable and the power.
inline bool IsSilentOrGone(uint32_t error)
{
    return error == kLinkNotAnswering || error == kLinkUnitGone;
}

// A short name for an error number, for lines meant for people ("access denied"). Unknown
// numbers give "unknown error".
const char* DescribeLinkError(uint32_t error);

// The reason given when the unit at path is held by another program, the same for every
// transport (inline: the simulator transport has no other part of the link).
inline std::string UnitBusyReason(const std::string& path)
{
    return "the display unit at " + path +
           " is in use by another program: close that program and try again";
}
