// lumo-update --read ADDRESS LENGTH FILE: saves part of a unit's memory in a file.
#pragma once

#include "CommandLine.h"
#include "DeviceEnumerator.h"

#include <cstdio>

// The FILE of --read that stands for standard output.
inline constexpr char kStandardOutputName[] = "-";

// Opens the first unit that units offers, identifies it, reads request.length bytes from
// request.address with ReadMemory, one packet of the unit's data limit at a time, and writes
// them to request.file whole or not at all ("-": to standard output, refused before the unit
// is opened when outputIsTerminal says that it is a terminal). Progress and the closing line go
// to out (progress as a line redrawn in place when terminal), errors as one line to err.
// Returns 0, 1 when no unit could be opened or the file could not be written, 2 when the unit
// did not answer Identify or gave fewer bytes than asked for.
int RunReadMemory(const ReadRequest& request, IDeviceEnumerator& units, std::FILE* out,
                  std::FILE* err, bool terminal, bool outputIsTerminal);
