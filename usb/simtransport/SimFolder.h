// The per-user folder that holds the sockets of the simulated display units.
//
// It is private to its user: a real directory (not a symbolic link, also when it is named with
// a trailing "/" or "/."), owned by that user, with no access for group or others. A folder that
// fails any of these checks is refused, never repaired or used, because another user could
// otherwise plant or watch the units.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// The environment variable that names another folder (tests, scripted runs). It is checked
// like the default one.
constexpr const char* kSimFolderVariable = "LUMO_SIM_DIR";

// The folder to use, from the given environment values (null or empty when unset): the
// override when set; else "lumo-display-units" inside an absolute XDG runtime folder; else
// "/tmp/lumo-display-units-<uid>".
std::filesystem::path SimFolderFrom(const char* overrideFolder, const char* runtimeFolder,
                                    uid_t uid);

// The same from this process's environment and user.
std::filesystem::path DefaultSimFolder();

// True when folder is a private folder of user uid as described above; otherwise false, with
// one line in reason that names the folder, the fault and the fix.
bool CheckPrivateFolder(const std::filesystem::path& folder, uid_t uid, std::string& reason);

// Creates folder (its last component only, mode 0700) when it does not exist, then checks it
// as CheckPrivateFolder does.
bool EnsurePrivateFolder(const std::filesystem::path& folder, uid_t uid, std::string& reason);

// Whether the file at path may be taken as a unit's socket: a socket itself (a symbolic link is
// never followed), owned by user uid, named with printable text only. False otherwise, with one
// line in reason when it is refused for a cause a person should hear of (a link, another user's
// socket, a name with control characters), empty when it is simply no socket.
bool CheckUnitSocket(const std::filesystem::path& path, uid_t uid, std::string& reason);
