// lumo-update --capture-samples and --find-file: the unit's diagnostic commands, for a service
// technician who must send the maker a unit's sample data or check one of its file entries.
#pragma once

#include "DeviceEnumerator.h"

#include <cstdint>
#include <cstdio>

// Opens the first unit that units offers, identifies it and records its sample data (channels
// 0, 1 and 2, cycle after cycle) into SamplesChan0.bin, SamplesChan1.bin and Cam.bin in the
// Samples folder of the documents folder, until a key is pressed, or Ctrl+C, SIGTERM or SIGHUP
// arrives; the files are then closed whole. Files that already hold data are not emptied
// unless overwrite is set. Says on out where the files are and how many bytes each received.
// Returns 0 once stopped, 1 when no unit could be opened or the files could not be made (or
// would be emptied without overwrite), 2 when the unit did not answer Identify.
int RunCaptureSamples(IDeviceEnumerator& units, bool overwrite, std::FILE* out, std::FILE* err);

// Opens the first unit that units offers, identifies it and shows its file entry with the
// identifier id: the identifier and the entry's 16 bytes. Returns 0 when found, 1 when no unit
// could be opened, 2 when the unit did not answer Identify, 3 when it holds no such entry.
int RunFindFile(IDeviceEnumerator& units, uint32_t id, std::FILE* out, std::FILE* err);
