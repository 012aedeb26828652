// What the dialog's failure boxes say under their fixed texts: the cause in plain words and the
// one thing to do next, each on a line short enough to stay unwrapped on a 1280-pixel screen.
#pragma once

#include "MessageBox.h"

#include <cstdint>
#include <string>

// Under a box of the update's own (a failed chunk, an identification that got no answer): the
// note's cause, then the next step for that cause and that box.
std::string FailureNote(const std::string& text, const BoxNote& note);

// Under the no-connection box, by the link's error number: the cause, and an action only where
// the fixed text's own ("make sure the machine is turned On...") is not the one. reason is the
// link's own line, said when the error number alone names no cause.
std::string ConnectionNote(uint32_t linkError, const std::string& reason);
