// What a person at a console should do after each failure the update reports. The update's own
// texts stay exactly as they are; the console prints the hint on a line after them.
#pragma once

#include <cstdint>
#include <string>

// The hint for a failure text of the update (a box's text, formatted); empty when the text is
// not a failure of the update or already ends with what to do. The no-connection text has
// none: its hint follows the cause (WhatToDoAboutConnection). Where the link named the failure's
// cause (linkError, LinkErrors.h; 0 when it did not), a unit that stopped answering or was
// disconnected wants its cable and power looked at, one that refused the request wants
// switching off and on.
std::string WhatToDoNext(const std::string& text, uint32_t linkError);

// The hint after the cause of a link that could not be opened, by the link's error number
// (LinkErrors.h): no unit, no permission, busy in another program, or else.
std::string WhatToDoAboutConnection(uint32_t linkError);
