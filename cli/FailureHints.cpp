/*
 * Picks the advice printed after a failure, either from the failure's text or from the link's
 * error number. Texts are recognised by the opening words of the format they were made from.
 * Failures whose advice depends on the link's error are handled first, and the rest fall through
 * to a table.
 */
#include "FailureHints.h"

#include "FailureCauses.h"
#include "LinkErrors.h"
#include "PayloadTransfer.h"
#include "PayloadVerify.h"
#include "UpdateSequence.h"

#include <string_view>

namespace
{

struct Hint
{
    const char* format; // the failure text's format: its words up to the first value identify it
    const char* hint;
};

// Searched from the top, first match wins. The entries for kTextIdentifyFailed and
// kTextChunkFailed are reached only with kLinkOk, because WhatToDoNext answers them earlier when
// the link named a cause.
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

std::string WhatToDoNext(const std::string& text, uint32_t linkError)
{
    // The read-back's texts share their first words: what follows tells them apart.
    if (MadeFrom(text, kTextReadBackSilent))
    {
        // This literal must stay in step with the wording of the read-back text: if it no longer
        // matched, a silent unit would get the advice about faulty memory.
        if (text.find(": the unit stopped answering") != std::string::npos)
        {
            return "What to do: the update is not confirmed; check the USB cable and the power, "
                   "then run lumo-update --verify again until it reports success.";
        }
        return "What to do: run lumo-update --verify again; if a payload differs again, the "
               "unit's memory is faulty: have the unit serviced.";
    }
    // With a cause known, a silent or disconnected unit gets advice on cable and power, and one
    // that refused gets advice to switch it off and on. With kLinkOk the table's general hint is
    // used.
    if (MadeFrom(text, kTextChunkFailed) && linkError != kLinkOk)
    {
        return IsSilentOrGone(linkError)
                   ? "What to do: the unit holds an incomplete update; check the USB cable and "
                     "the power, then run lumo-update again until it reports success."
                   : "What to do: the unit holds an incomplete update; switch the machine off "
                     "and on again, then run lumo-update again until it reports success.";
    }
    if (MadeFrom(text, kTextIdentifyFailed) && linkError != kLinkOk)
    {
        return IsSilentOrGone(linkError)
                   ? "What to do: check the USB cable and the power, switch the machine off and "
                     "on again, then run lumo-update again."
                   : "What to do: switch the machine off and on again, then run lumo-update "
                     "again.";
    }
    // For example, an identify failure with kLinkOk skips the branch above and gets the first
    // entry, which names both the switch and the cable.
    for (const Hint& hint : kHints)
    {
        if (MadeFrom(text, hint.format))
        {
            return hint.hint;
        }
    }
    // Empty tells the caller that there is no hint to print.
    return {};
}

std::string WhatToDoAboutConnection(uint32_t linkError)
{
    // Every number gets a hint: one without a case of its own, kLinkOk included, is sent back to
    // the cause printed before it.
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
