#include "FailureHints.h"

#include "LinkErrors.h"
#include "PayloadTransfer.h"
#include "UpdateSequence.h"

#include <string_view>

namespace
{

struct Hint
{
    const char* format; // the failure text's format: its words up to the first value identify it
    const char* hint;
};

const Hint kHints[] = {
    {kTextIdentifyFailed, "What to do: switch the machine off and on again, check the USB "
                          "cable, and run lumo-update again."},
    {kTextImproperType, "What to do: connect the machine this update is meant for, or get the "
                        "update made for this machine."},
    {kTextTooOld, "What to do: bring the unit's software to the version named above first, then "
                  "run lumo-update again."},
    {kTextNoMemory, "What to do: close other programs and run lumo-update again."},
    {kTextChunkFailed, "What to do: the unit holds an incomplete update; check the USB cable and "
                       "run lumo-update again until it reports success."},
    {kTextInterrupted, "What to do: run lumo-update again and let it finish."},
};

} // namespace

std::string WhatToDoNext(const std::string& text)
{
    for (const Hint& hint : kHints)
    {
        const std::string_view format(hint.format);
        const std::string_view words = format.substr(0, format.find('%'));
        if (text.compare(0, words.size(), words) == 0)
        {
            return hint.hint;
        }
    }
    return {};
}

std::string WhatToDoAboutConnection(uint32_t linkError)
{
    switch (linkError)
    {
    case kLinkNoUnitPresent:
    case kLinkUnitGone:
        return "What to do: switch the machine on, check the USB cable, and run lumo-update "
               "again (lumo-update --list shows the units present).";
    case kLinkAccessDenied:
        return "What to do: give this user access to the unit as the cause says, then run "
               "lumo-update again.";
    case kLinkBusy:
        return "What to do: close the other program that uses the unit, or let it finish, then "
               "run lumo-update again.";
    case kLinkNotEnoughMemory:
        return "What to do: close other programs and run lumo-update again.";
    default:
        return "What to do: put right what the cause says, then run lumo-update again.";
    }
}
