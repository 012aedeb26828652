#include "PresentUnits.h"

#include "DisplayUnitIds.h"
#include "LinkErrors.h"
#include "SystemEnumerator.h"
#include "USBInterface.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

// Why a unit was given up without an answer when the listing's time ran out.
constexpr char kTimeRanOut[] = "the listing's time ran out";

// Offers one already listed unit, so that a link's Open takes exactly that one; opening goes to
// the enumerator that listed it, with no wait going past the listing's end.
class COneUnit : public IDeviceEnumerator
{
public:
    COneUnit(IDeviceEnumerator& enumerator, const PresentDevice& unit,
             ChannelClock::time_point until)
        : m_Enumerator(enumerator), m_Unit(unit), m_Until(until)
    {
    }

    uint32_t List(const InterfaceGuid&, std::vector<PresentDevice>& devices, std::string&) override
    {
        devices.assign(1, m_Unit);
        return kLinkOk;
    }

    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override
    {
        return m_Enumerator.OpenPathBy(path, m_Until, error, reason);
    }

private:
    IDeviceEnumerator& m_Enumerator;
    const PresentDevice& m_Unit;
    ChannelClock::time_point m_Until;
};

// Hands results to the sink one at a time, from whichever thread has one.
class CSerialSink
{
public:
    explicit CSerialSink(const PresentUnitSink& sink) : m_Sink(sink) {}

    void operator()(const PresentUnit& unit)
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Sink(unit);
    }

private:
    const PresentUnitSink& m_Sink;
    std::mutex m_Mutex;
};

// One listed unit while it is opened and identified.
struct Looked
{
    Looked(IDeviceEnumerator& enumerator, const PresentDevice& device, std::size_t index,
           ChannelClock::time_point until)
        : one(enumerator, device, until), link(one)
    {
        unit.index = index;
        unit.path = device.path;
        unit.description = device.description;
        unit.serial = device.serial;
    }

    COneUnit one;
    CUSBInterface link;
    PresentUnit unit;
};

// Identifies the opened unit, lets it go and reports it.
void Identify(Looked& looked, CSerialSink& sink, ChannelClock::time_point deadline)
{
    PresentUnit& unit = looked.unit;
    uint32_t isBootCode = 0;
    if (looked.link.Identify(&unit.machineType, &unit.softwareVersion, &isBootCode) == 0)
    {
        unit.state = PresentUnit::State::Identified;
        unit.bootCode = isBootCode != 0;
    }
    else
    {
        unit.unanswered = true;
        if (ChannelClock::now() >= deadline)
        {
            unit.reason = kTimeRanOut;
        }
    }
    looked.link.Close();
    sink(unit);
}

} // namespace

uint32_t ListPresentUnits(IDeviceEnumerator& enumerator, const PresentUnitSink& sink,
                          std::string& reason, const ListingBounds& bounds)
{
    std::vector<PresentDevice> devices;
    reason.clear();
    const uint32_t error = enumerator.List(kDisplayUnitInterfaceGuid, devices, reason);
    if (error != kLinkOk)
    {
        if (reason.empty())
        {
            reason = DescribeLinkError(error);
        }
        return error;
    }
    CSerialSink serial(sink);
    // A few units at a time are opened and identified, each on one of the threads; one that is
    // silent holds up only its thread. When the listing's time is up, every wait of a unit
    // still being asked ends (its channel's and its opening's waits end by the deadline), and a
    // unit not begun is not asked: both count as units that did not answer.
    const auto deadline = ChannelClock::now() + bounds.whole;
    std::vector<std::unique_ptr<Looked>> units;
    for (const PresentDevice& device : devices)
    {
        units.push_back(std::make_unique<Looked>(enumerator, device, units.size(), deadline));
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&units, &serial, &next, deadline]
    {
        for (std::size_t i = next++; i < units.size(); i = next++)
        {
            Looked& looked = *units[i];
            PresentUnit& unit = looked.unit;
            if (ChannelClock::now() >= deadline)
            {
                unit.state = PresentUnit::State::CannotOpen;
                unit.openError = kLinkGeneralFailure;
                unit.unanswered = true;
                unit.reason = std::string("not asked: ") + kTimeRanOut + " first";
                serial(unit);
                continue;
            }
            unit.openError = looked.link.Open();
            if (unit.openError != kLinkOk)
            {
                unit.state = PresentUnit::State::CannotOpen;
                unit.reason = looked.link.LastOpenReason();
                // Present, but it took no connection within its wait.
                unit.unanswered = unit.openError == kLinkNotAnswering;
                serial(unit);
                continue;
            }
            Identify(looked, serial, deadline);
        }
    };
    {
        std::vector<std::jthread> threads;
        const std::size_t count = std::min(bounds.inFlight, units.size());
        for (std::size_t i = 0; i < count; ++i)
        {
            try
            {
                threads.emplace_back(work);
            }
            catch (const std::system_error&)
            {
                break; // fewer threads: the others take the rest
            }
        }
        if (threads.empty())
        {
            work(); // no thread to be had: every unit is asked here
        }
    }
    return kLinkOk;
}

uint32_t ListPresentUnits(const PresentUnitSink& sink, std::string& reason)
{
    const std::unique_ptr<IDeviceEnumerator> enumerator = CreateSystemEnumerator();
    return ListPresentUnits(*enumerator, sink, reason);
}

std::string NoAnswerText(const PresentUnit& unit)
{
    return unit.reason.empty() ? "no answer to Identify" : "no answer to Identify: " + unit.reason;
}

std::string PresentUnitLine(const PresentUnit& unit)
{
    const std::string head = unit.path + "  " + unit.description + "  ";
    switch (unit.state)
    {
    case PresentUnit::State::CannotOpen:
        return head + "cannot open: " + unit.reason;
    case PresentUnit::State::NoAnswer:
        return head + NoAnswerText(unit);
    case PresentUnit::State::Identified:
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "type %u  %s Ver. %X.%02X", unit.machineType,
                  unit.bootCode ? "Boot" : "App.", unit.softwareVersion >> 24,
                  (unit.softwareVersion >> 8) & 0xFF);
    return head + text;
}
