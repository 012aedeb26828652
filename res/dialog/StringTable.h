// The program's string table: texts found by number, as the dialog loads them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct StringEntry
{
    uint16_t id;
    const char* text;
};

// AFX_IDS_APP_TITLE (57344) and IDS_ABOUTBOX (101).
extern const std::span<const StringEntry> g_StringTable;

// The text of id in table; the empty text when the table has no such string.
std::string LoadString(std::span<const StringEntry> table, uint16_t id);
