/*
 * Turns a link error number into a fixed English phrase through one switch; for example, 5 gives
 * "access denied" and 1460 gives "not answering".
 */
#include "LinkErrors.h"

const char* DescribeLinkError(uint32_t error)
{
    switch (error)
    {
    case kLinkOk:
        return "success";
    case kLinkNotEnoughMemory:
        return "not enough memory";
    case kLinkInvalidParameter:
        return "invalid parameter";
    case kLinkInsufficientBuffer:
        return "buffer too small";
    case kLinkAccessDenied:
        return "access denied";
    case kLinkBusy:
        return "in use by another program";
    case kLinkUnitGone:
        return "unit gone";
    case kLinkNotAnswering:
        return "not answering";
    case kLinkRefused:
        return "request refused";
    case kLinkNoUnitPresent:
        return "no unit present";
    case kLinkGeneralFailure:
        return "general failure";
    case kLinkCannotCreateFile:
        return "cannot create file";
    case kLinkWriteFault:
        return "cannot write file";
    // Numbers outside the enum end here, so the result is never null and can be put straight into
    // a string.
    default:
        return "unknown error";
    }
}
