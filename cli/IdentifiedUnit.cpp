/*
 * Opens the link before identifying the unit and stops at the first step that fails; status is set
 * only then, so on true it keeps the caller's value.
 */
#include "IdentifiedUnit.h"

bool OpenIdentifiedUnit(CUSBInterface& link, std::FILE* err, int& status)
{
    if (link.Open() != 0)
    {
        std::fprintf(err, "lumo-update: no display unit could be opened: %s\n",
                     link.LastOpenReason().c_str());
        status = kNoUnit;
        return false;
    }
    if (link.Identify() != 0)
    {
        std::fprintf(err, "lumo-update: the display unit does not answer (Identify failed)\n");
        status = kNoAnswer;
        return false;
    }
    return true;
}
