// Records that could not go into the history database because another program held it past
// the wait an update allows: kept in a small file beside the database until a later start
// finds the database free. Each file is one process's, written whole under a temporary name and
// then renamed, so a file under a pending name is always complete.
#pragma once

#include "AttemptRecord.h"

#include <filesystem>
#include <string>
#include <vector>

// Writes records into a new pending file beside database (in its folder, which the caller has
// checked). False with error set; nothing is left behind then.
bool SavePendingRecords(const std::filesystem::path& database,
                        const std::vector<AttemptRecord>& records, std::string& error);

// The pending files beside database and the records in them. A file that is not one (a link,
// another user's, too large, unreadable) is left alone and named in refused.
struct PendingFiles
{
    std::vector<std::filesystem::path> files;
    std::vector<AttemptRecord> records;
    std::vector<std::string> refused;
};
PendingFiles LoadPendingRecords(const std::filesystem::path& database);
