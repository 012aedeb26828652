#include "UnitListing.h"

void ListProbedUnits(const std::vector<ProbedUsbDevice>& probed,
                     std::vector<PresentDevice>& devices)
{
    devices.clear();
    for (const auto outcome :
         {ProbedUsbDevice::Outcome::Unit, ProbedUsbDevice::Outcome::Unreachable})
    {
        for (const ProbedUsbDevice& one : probed)
        {
            if (one.outcome == outcome)
            {
                devices.push_back(one.device);
                devices.back().answered = outcome == ProbedUsbDevice::Outcome::Unit;
            }
        }
    }
}
