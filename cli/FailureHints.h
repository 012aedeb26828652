// What a person at a console should do after each failure the update reports. The update's own
// texts stay exactly as they are; the console prints the hint on a line after them.
#pragma once

#include <string>

// The hint for a failure text of the update (a box's text, formatted); empty when the text is
// not a failure of the update or already ends with what to do.
std::string WhatToDoNext(const std::string& text);
