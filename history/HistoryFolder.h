// The folder that holds the history database, and the database's files, taken as the log
// takes its file: nothing is reached through a symbolic link, and only what belongs to the
// running user and is closed to others is used. Run as root with a home folder that a user
// controls, the history so never writes where that user points it.
#pragma once

#include <filesystem>
#include <string>

// The suffixes of the files SQLite keeps beside a database.
inline constexpr const char* kDatabaseCompanions[] = {"-wal", "-shm", "-journal"};

// Makes the folders missing between base and folder (each mode 0700) when create is set; base
// itself and whatever is above it are never made (a home folder that does not exist stays
// so). With a base that is not above folder, every missing folder is made. Then checks folder:
// a real folder, not a symbolic link, of the effective user, not writable by group or others.
// real is folder with the links above it resolved, so that the database can be opened
// refusing every link. False with error set (one line, the path and why).
bool PrepareHistoryFolder(const std::filesystem::path& folder, const std::filesystem::path& base,
                          bool create, std::filesystem::path& real, std::string& error);

// Checks the database file and its companions: each one that exists is a regular file of the
// effective user with no other name, not a symbolic link. False with error set.
bool CheckHistoryFiles(const std::filesystem::path& file, std::string& error);
