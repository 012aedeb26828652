/*
 * Lists the payload steps of an update in a fixed order and, for a given machine row, tells
 * whether a step runs, which resource it sends and what text describes it. Each step is tied to
 * one field of the row through its gate, and GateField is the single place that picks that field.
 */
#include "PayloadPlan.h"

#include "FormatText.h"

// clang-format off
const PayloadStep g_PayloadPlan[kPayloadStepCount] = {
    {"splash screen", PayloadGate::Splash,   0,          0x80000000, true,  "Sending Splash Screen Bitmap to %s..."},
    {"system font",   PayloadGate::Splash,   IDR_DATA29, 0x80100000, false, "Sending System Font to %s..."},
    {"classic font",  PayloadGate::Splash,   IDR_DATA30, 0x80200000, false, "Sending Classic Orvo Font to %s..."},
    {"Orvo 200 screen", PayloadGate::Splash, IDR_DATA31, 0x80300000, false, "Sending Orvo 200 Screen to %s..."},
    {"Orvo 400 screen", PayloadGate::Splash, IDR_DATA32, 0x80400000, false, "Sending Orvo 400 Screen to %s..."},
    {"Orvo 600 screen", PayloadGate::Splash, IDR_DATA33, 0x80500000, false, "Sending Orvo 600 Screen to %s..."},
    {"software",      PayloadGate::Software, 0,          0x00008000, false, nullptr},
};
// clang-format on

namespace
{

// The field serves twice: as an on/off switch for StepRuns and, where the step has no resource of
// its own, as the id for StepResource.
uint32_t GateField(const PayloadStep& step, const MachineTypeInfo& row)
{
    return step.gate == PayloadGate::Splash ? row.uiSplashResource : row.uiSoftwareResource;
}

} // namespace

bool StepRuns(const PayloadStep& step, const MachineTypeInfo& row)
{
    return GateField(step, row) != 0;
}

uint16_t StepResource(const PayloadStep& step, const MachineTypeInfo& row)
{
    // A step resource of 0 means that the id differs by machine. For the type 2 row the splash
    // step gives 146 and the software step 144.
    return step.uiResource != 0 ? step.uiResource : static_cast<uint16_t>(GateField(step, row));
}

std::string StepLogLine(const PayloadStep& step, const MachineTypeInfo& row)
{
    // A step's own format must take exactly one argument, the machine name. The software step has
    // none, because its text also needs the version and perhaps a beta number.
    if (step.pszLogFormat != nullptr)
    {
        return FormatText(step.pszLogFormat, row.pszName);
    }
    const uint32_t major = VersionMajor(row.uiVersion);
    const uint32_t minor = VersionMinor(row.uiVersion);
    if (row.uiBeta == 0)
    {
        return FormatText("Sending software version %X.%02X to %s...", major, minor, row.pszName);
    }
    return FormatText("Sending software version %X.%02X Beta % d to %s...", major, minor,
                      static_cast<int>(row.uiBeta), row.pszName);
}

std::string StepStatusText(const PayloadStep& step, const MachineTypeInfo& row)
{
    // Apart from beta software, the status is the log line after two line breaks. The beta text is
    // spelled out separately because its number is formatted with "%d", where the log line uses "%
    // d"; a change of wording has to be made in both.
    if (step.pszLogFormat != nullptr || row.uiBeta == 0)
    {
        return "\n\n" + StepLogLine(step, row);
    }
    return FormatText("\n\nSending software version %X.%02X Beta %d to %s...",
                      VersionMajor(row.uiVersion), VersionMinor(row.uiVersion),
                      static_cast<int>(row.uiBeta), row.pszName);
}
