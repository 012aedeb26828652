// Interface class GUIDs as text: "202E68C5-5980-4A60-B761-77C4DE9D5DBF", with or without braces.
#pragma once

#include "DeviceEnumerator.h"

#include <string>
#include <string_view>

// Reads a GUID in registry form, any case, with or without the surrounding braces. Nothing
// else is accepted (no spaces, no other separators). Returns false and leaves guid alone when
// the text is not a GUID.
bool ParseGuidText(std::string_view text, InterfaceGuid& guid);

// "{202E68C5-5980-4A60-B761-77C4DE9D5DBF}": upper case, with braces.
std::string GuidToText(const InterfaceGuid& guid);

bool SameGuid(const InterfaceGuid& a, const InterfaceGuid& b);
