// What this update knows about the machines it may serve, all compiled in: the catalogue of
// machine types, the contents list, the accepted-type test, the version gate and the version
// text.
#pragma once

#include <cstdint>
#include <string>

// One catalogue row: ten 32-bit words in this order.
struct MachineTypeInfo
{
    const char* pszName;       // model name, used wherever a message names the machine
    uint32_t uiSpare;          // read by nothing; 0
    uint32_t uiVersion;        // version word this update installs
    uint32_t uiMinVersion;     // lowest version word the machine must report
    uint32_t uiBeta;           // beta number of this update's software; 0 for a release
    uint32_t uiResource1;      // read by nothing
    uint32_t uiSplashResource; // splash resource id; non-zero switches on all six content payloads
    uint32_t uiResource3;      // read by nothing
    uint32_t uiResource4;      // read by nothing
    uint32_t uiSoftwareResource; // software resource id; non-zero switches on the software payload
};

constexpr uint32_t kMachineTypeCount = 16;

// Indexed by the machine type that the unit reports.
extern const MachineTypeInfo g_MachineTypes[kMachineTypeCount];

// The versions this update carries, for the dialog's resting text; ends with a row whose name is
// the empty text.
extern const MachineTypeInfo g_UpdateContents[];

// The machine types this build accepts: bit (t - 1) accepts type t.
constexpr uint32_t kAcceptedMachineTypes = 2;

// Types of 3 and above are refused; otherwise the type's bit decides (type 0 tests bit 31,
// which no mask holds).
bool IsMachineTypeAccepted(uint32_t machineType, uint32_t mask);

// The catalogue row of a type, or null for a type of 16 and above (which has none).
const MachineTypeInfo* FindMachineType(uint32_t machineType);

// The model name of a type; types without a row are named kUnknownMachineName.
const char* MachineName(uint32_t machineType);
inline constexpr char kUnknownMachineName[] = "Unknown Machine";

enum class VersionGate
{
    GoAhead,      // the machine's version is at most the one this update installs
    TooOld,       // below the row's minimum: refused
    AskDowngrade, // newer than this update: the person decides
};

// Whole 32-bit unsigned comparisons of the machine's version word with the row.
VersionGate CheckVersion(uint32_t machineVersion, const MachineTypeInfo& row);

// Major (bits 31-24) and minor (bits 15-8) of a version word.
constexpr uint32_t VersionMajor(uint32_t word)
{
    return word >> 24;
}
constexpr uint32_t VersionMinor(uint32_t word)
{
    return (word >> 8) & 0xFF;
}

// "%X.%02X" of the major and minor: 0x07001100 gives "7.11".
std::string VersionText(uint32_t word);

// One line per version this update carries: "%s - Version: %X.%02X\n", or with " Beta %d" for
// a beta; rows whose version is 0 give none, and the walk stops at the first empty name.
std::string UpdateContentsLines(const MachineTypeInfo* contents = g_UpdateContents);
