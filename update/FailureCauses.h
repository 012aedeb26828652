// Why an exchange with the unit failed, said for a person, from the link's error number: the
// unit stopped answering, was disconnected, or refused the request. The update's fixed texts
// stay as they are; these go under them.
#pragma once

#include <cstdint>
#include <string>

// What the attempt was doing when the unit failed it.
enum class UnitActivity
{
    Identifying, // asking what the unit is
    Writing,     // writing a payload
    ReadingBack, // reading a written payload back
};

// One sentence naming the cause; payload names the payload (ignored while identifying).
std::string UnitFailureCause(uint32_t linkError, UnitActivity activity, const char* payload);

// Whether text was formatted from format: its words up to the first value match.
bool MadeFrom(const std::string& text, const char* format);
