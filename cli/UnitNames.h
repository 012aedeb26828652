// Units' paths shortened for a narrow terminal: the folder that all of them share is dropped, so
// that what is left tells them apart ("sim:/run/user/1000/lumo-display-units/unit0" and
// ".../unit1" become "unit0" and "unit1"). USB paths ("usb:1-4:1.0") have no folder and stay.
#pragma once

#include <string>
#include <vector>

struct ShortUnitNames
{
    std::string folder;             // what was dropped from every path ("" when nothing was)
    std::vector<std::string> names; // the paths without it, in the same order
};

ShortUnitNames ShortenUnitPaths(const std::vector<std::string>& paths);

// The line that says where shortened paths start, cut to width columns (0: whole).
std::string UnitFolderLine(const std::string& folder, std::size_t width);
