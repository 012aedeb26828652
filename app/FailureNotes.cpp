/*
 * Composes the note text for two kinds of failure box. FailureNote() joins the given cause with a
 * next step picked from the link error and the kind of box; ConnectionNote() maps a link error to
 * a fixed text or falls back to the caller's reason. Both only build strings, and either may
 * return an empty one.
 */
#include "FailureNotes.h"

#include "FailureCauses.h"
#include "LinkErrors.h"
#include "UpdateSequence.h"

std::string FailureNote(const std::string& text, const BoxNote& note)
{
    const bool silentOrGone = IsSilentOrGone(note.linkError);
    const bool identifying = MadeFrom(text, kTextIdentifyFailed);
    std::string step;
    // Has to come before the kLinkOk comparison, which would give these errors the off-and-on
    // advice instead.
    if (silentOrGone)
    {
        step = identifying ? "Check the USB cable and the power, then press Go! again."
                           : "Check the USB cable and the power, then press Go! to update it "
                             "again.";
    }
    else if (note.linkError != kLinkOk)
    {
        step = identifying ? "Switch the machine off and on again, then press Go! again."
                           : "Switch the machine off and on again, then press Go! to update it "
                             "again.";
    }
    // When neither branch above chose a step, an empty cause gives an empty note.
    if (note.cause.empty())
    {
        return step;
    }
    return step.empty() ? note.cause : note.cause + "\n" + step;
}

std::string ConnectionNote(uint32_t linkError, const std::string& reason)
{
    switch (linkError)
    {
    case kLinkNoUnitPresent:
    case kLinkUnitGone:
        return "No display unit was found on USB.";
    case kLinkBusy:
        return "The machine is connected, but another program is using it.\n"
               "Close that program, then press Go! again.";
    case kLinkAccessDenied:
        return "The machine is connected, but this user may not open it.\n"
               "Install the udev rule that comes with this program, then plug the unit in again.";
    default:
        return reason;
    }
}
