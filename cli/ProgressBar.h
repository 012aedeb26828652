// The text of a progress bar: "[#####     ]  50%  what 992/1984", 40 marks wide.
#pragma once

#include <cstdint>
#include <string>

std::string ProgressBarText(const char* what, uint64_t done, uint64_t total);
