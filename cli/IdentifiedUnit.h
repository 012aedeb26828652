// The unit a one-off command (--read, --capture-samples, --find-file) works on: opened and
// identified, or the reason why not on standard error.
#pragma once

#include "USBInterface.h"

#include <cstdio>

// Opens link's first unit and identifies it. False after one line on err, with status 1 when
// no unit could be opened and 2 when it did not answer Identify.
bool OpenIdentifiedUnit(CUSBInterface& link, std::FILE* err, int& status);
