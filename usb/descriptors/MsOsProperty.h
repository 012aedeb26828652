// Registry-property helpers shared by the version 1.0 and 2.0 descriptor readers.
#pragma once

#include "MsOsLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace msos
{

// True when the UTF-16LE name (up to its first NUL) is "DeviceInterfaceGUID" or
// "DeviceInterfaceGUIDs", in any case.
bool IsInterfaceGuidName(std::span<const uint8_t> name);

// Appends the NUL-separated UTF-16LE strings of data to out, up to the first empty one. Code
// units outside ASCII become '?', which no GUID contains. A last string without its NUL counts.
void AppendUtf16Strings(std::span<const uint8_t> data, std::vector<std::string>& out);

} // namespace msos
