// The unit a one-off command (--read, --capture-samples, --find-file) works on: opened and
// identified, or the reason why not on standard error.
#pragma once

#include "USBInterface.h"

#include <cstdio>

// The exit statuses of the one-off commands when their unit cannot be had.
inline constexpr int kNoUnit = 1;   // no unit could be opened
inline constexpr int kNoAnswer = 2; // it did not answer Identify

// Opens link's first unit and identifies it. False after one line on err, with status kNoUnit
// when no unit could be opened and kNoAnswer when it did not answer Identify.
bool OpenIdentifiedUnit(CUSBInterface& link, std::FILE* err, int& status);
