/*
 * Holds the machine tables and answers questions about them: whether a type is accepted, which row
 * it has, how its version compares and how versions are written out. The tables are constant and
 * the functions keep no state. A reported type is a plain number from outside, so FindMachineType
 * checks its range before it is used as an index, and MachineName goes through it.
 */
#include "MachineCatalogue.h"

#include "FormatText.h"

// clang-format off
const MachineTypeInfo g_MachineTypes[kMachineTypeCount] = {
    // name                   spare version     minimum     beta res1 splash res3 res4 software
    {"Not Real",              0, 0x00000000, 0x00000000, 0,   0,   0,   0,   0,   0},
    {"Vantor Plus",           0, 0x0000033B, 0x00000000, 0, 145, 146, 147, 148, 144},
    {"Vantor Plus Display",   0, 0x07001100, 0x01000002, 0,   0, 146,   0,   0, 144},
    // Machines of another product line: only their names are ever shown.
    {"Meridel 10",            0, 0x02000400, 0x01000000, 0, 160, 161, 162, 163, 164},
    {"Meridel 20",            0, 0x02000400, 0x01000000, 0, 165, 166, 167, 168, 169},
    {"Meridel 30",            0, 0x02000500, 0x01000000, 0, 170, 171, 172, 173, 174},
    {"Meridel 40 Twin",       0, 0x02000500, 0x01000000, 0, 175, 176, 177, 178, 179},
    {"Tessa Compact",         0, 0x03000100, 0x02000000, 0, 180, 181, 182, 183, 184},
    {"Tessa Pro",             0, 0x03000100, 0x02000000, 0, 185, 186, 187, 188, 189},
    {"Tessa Pro XL",          0, 0x03000200, 0x02000000, 0, 200, 201, 202, 203, 204},
    {"Halden 300",            0, 0x01000900, 0x01000000, 0, 205, 206, 207, 208, 209},
    {"Halden 500",            0, 0x01000900, 0x01000000, 0, 210, 211, 212, 213, 214},
    {"Halden 700",            0, 0x01000A00, 0x01000000, 0, 215, 216, 217, 218, 219},
    {"Ostra Mini",            0, 0x04000000, 0x03000000, 0, 220, 221, 222, 223, 224},
    {"Ostra Max",             0, 0x04000000, 0x03000000, 0, 225, 226, 227, 228, 229},
    {"Ostra Max Duo",         0, 0x04000100, 0x03000000, 0, 230, 231, 232, 233, 234},
};

// The row with the empty name ends the walk in UpdateContentsLines, so it must stay last; new rows
// go before it.
const MachineTypeInfo g_UpdateContents[] = {
    {"Vantor Plus Display",   0, 0x07001100, 0, 0, 0, 0, 0, 0, 0},
    {"",                      0, 0,          0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

bool IsMachineTypeAccepted(uint32_t machineType, uint32_t mask)
{
    if (machineType >= 3)
    {
        return false;
    }
    // For type 0 the unsigned subtraction wraps to 0xFFFFFFFF, and the remainder keeps the shift
    // at 31, within the word. Type 2 gives 1 << 1 = 2, the one bit set in kAcceptedMachineTypes.
    const uint32_t bit = 1U << ((machineType - 1) % 32);
    return (mask & bit) != 0;
}

const MachineTypeInfo* FindMachineType(uint32_t machineType)
{
    return machineType < kMachineTypeCount ? &g_MachineTypes[machineType] : nullptr;
}

const char* MachineName(uint32_t machineType)
{
    const MachineTypeInfo* row = FindMachineType(machineType);
    return row != nullptr ? row->pszName : kUnknownMachineName;
}

// The minimum is tested first, so a machine below it is refused before a downgrade is considered.
// For the type 2 row, 0x01000001 is TooOld, 0x07001100 is GoAhead and 0x07001101 is AskDowngrade,
// although the last two both read "7.11" as text.
VersionGate CheckVersion(uint32_t machineVersion, const MachineTypeInfo& row)
{
    if (machineVersion < row.uiMinVersion)
    {
        return VersionGate::TooOld;
    }
    if (row.uiVersion < machineVersion)
    {
        return VersionGate::AskDowngrade;
    }
    return VersionGate::GoAhead;
}

// Bits 23-16 and 7-0 are not shown, so different words can give the same text.
std::string VersionText(uint32_t word)
{
    return FormatText("%X.%02X", VersionMajor(word), VersionMinor(word));
}

// The list must be non-null and end with an empty name, as there is no count to stop at. The
// default list gives one line, "Vantor Plus Display - Version: 7.11".
std::string UpdateContentsLines(const MachineTypeInfo* contents)
{
    std::string lines;
    for (const MachineTypeInfo* row = contents; row->pszName[0] != '\0'; ++row)
    {
        if (row->uiVersion == 0)
        {
            continue;
        }
        if (row->uiBeta == 0)
        {
            lines += FormatText("%s - Version: %X.%02X\n", row->pszName,
                                VersionMajor(row->uiVersion), VersionMinor(row->uiVersion));
        }
        else
        {
            lines += FormatText("%s - Version: %X.%02X Beta %d\n", row->pszName,
                                VersionMajor(row->uiVersion), VersionMinor(row->uiVersion),
                                static_cast<int>(row->uiBeta));
        }
    }
    return lines;
}
