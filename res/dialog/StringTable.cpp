/*
 * Looks up the program's texts by number with a linear search over a constant table.
 */
#include "StringTable.h"

#include "ResourceIds.h"
#include "Strings.h"

namespace
{

constexpr StringEntry kStrings[] = {
    {IDS_ABOUTBOX_ID, IDS_ABOUTBOX},
    {AFX_IDS_APP_TITLE_ID, AFX_IDS_APP_TITLE},
};

} // namespace

const std::span<const StringEntry> g_StringTable = kStrings;

std::string LoadString(std::span<const StringEntry> table, uint16_t id)
{
    for (const StringEntry& entry : table)
    {
        // An entry with a null text is passed over, and the search goes on.
        if (entry.id == id && entry.text != nullptr)
        {
            return entry.text;
        }
    }
    return {};
}
