// The user's documents folder, where the update log and diagnostic files go.
#pragma once

#include <filesystem>

// The XDG documents folder (XDG_DOCUMENTS_DIR from the environment or from
// $XDG_CONFIG_HOME/user-dirs.dirs), falling back to the home folder. Empty when neither is
// known.
std::filesystem::path DocumentsFolder();
