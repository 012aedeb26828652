// The update's texts as a console shows them, where there is no OK button to click: the success
// box's "Click OK to Exit." is left out (the log keeps its lines as they are), and a declined
// downgrade says what it leaves behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// text without its lines that only say to click OK, and without the line breaks before them.
std::string WithoutOkButtonLines(const std::string& text);

// After a declined downgrade: nothing was written, and the unit keeps its version (version,
// when known: "7.11").
std::string DeclinedDowngradeLine(const std::optional<uint32_t>& version);
