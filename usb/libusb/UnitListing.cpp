/*
 * Makes one pass over the probe results, copying the units to the output and remembering the first
 * unreachable device, which decides the return value only when no unit turned up.
 */
#include "UnitListing.h"

#include "LinkErrors.h"

uint32_t ListUsableUnits(const std::vector<ProbedUsbDevice>& probed,
                         std::vector<PresentDevice>& devices, std::string& reason)
{
    devices.clear();
    const ProbedUsbDevice* firstUnreachable = nullptr;
    for (const ProbedUsbDevice& one : probed)
    {
        if (one.outcome == ProbedUsbDevice::Outcome::Unit)
        {
            devices.push_back(one.device);
        }
        else if (one.outcome == ProbedUsbDevice::Outcome::Unreachable && !firstUnreachable)
        {
            firstUnreachable = &one;
        }
    }
    if (devices.empty() && firstUnreachable)
    {
        reason = firstUnreachable->reason;
        // An unreachable entry whose error was left at 0 must still give a failure, or the caller
        // would see success with an empty list.
        return firstUnreachable->error != kLinkOk ? firstUnreachable->error : kLinkGeneralFailure;
    }
    return kLinkOk;
}
