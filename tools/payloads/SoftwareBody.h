// The body of the application software image, generated from its description: the same
// description gives the same bytes on every build.
//
// Layout (little-endian):
//   0   4  section count: 3
//   4  36  three section entries of 12 bytes: tag (4 characters), offset from the body's start,
//          size in bytes
//   40     "CODE": codeBytes of code words (below)
//          "STRS": NUL-terminated texts: "version X.YY", then the description's strings
//          "DATA": a 256-entry table of signed 16-bit sine values, amplitude 32767, computed
//          in whole numbers
//
// A code word is opcode (bits 31-26), two registers (25-21, 20-16) and a 16-bit immediate. The
// code is a run of routines: each saves registers and sets up a frame, does loads, stores,
// arithmetic, compares and short branches inside itself, calls earlier routines, and returns.
#pragma once

#include "SoftwareDescription.h"

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> MakeSoftwareBody(const SoftwareDescription& description);
