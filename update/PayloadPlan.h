// The fixed order of the seven payloads an update may send: which resource goes to which
// device address, under which texts, and what switches each step on.
#pragma once

#include "MachineCatalogue.h"

#include <cstdint>
#include <string>

// Resource ids of the payload containers linked into the program.
enum : uint16_t
{
    IDR_DATA1 = 144,  // application software
    IDR_DATA3 = 146,  // splash-screen bitmap
    IDR_DATA29 = 195, // system font
    IDR_DATA30 = 196, // classic font
    IDR_DATA31 = 197, // Orvo 200 screen
    IDR_DATA32 = 198, // Orvo 400 screen
    IDR_DATA33 = 199, // Orvo 600 screen
};

enum class PayloadGate
{
    Splash,   // runs when the row names a splash resource
    Software, // runs when the row names a software resource
};

struct PayloadStep
{
    const char* pszWhat; // short name for people and progress displays
    PayloadGate gate;
    uint16_t uiResource;      // fixed id; 0 takes the id from the row's gate field
    uint32_t uiTargetAddress; // device address of the payload's first byte
    bool bPreWrite;           // the 8-byte write to 0xFFFFFFFF before the chunks
    const char* pszLogFormat; // "%s" is the model name (content steps)
};

constexpr uint32_t kPayloadStepCount = 7;
extern const PayloadStep g_PayloadPlan[kPayloadStepCount];

// The short name of step for people ("payload" for a step outside the plan).
inline const char* PayloadStepName(uint32_t step)
{
    return step < kPayloadStepCount ? g_PayloadPlan[step].pszWhat : "payload";
}

// Whether the step runs for this row.
bool StepRuns(const PayloadStep& step, const MachineTypeInfo& row);

// The resource the step sends for this row.
uint16_t StepResource(const PayloadStep& step, const MachineTypeInfo& row);

// The step's log line, and its status text (the same sentence behind "\n\n"; the software step's
// beta form differs by the log line's space flag).
std::string StepLogLine(const PayloadStep& step, const MachineTypeInfo& row);
std::string StepStatusText(const PayloadStep& step, const MachineTypeInfo& row);
