/*
 * Runs one background thread that turns changes on the USB bus into Arrived and Left events for
 * the sink. With hotplug events, the libusb callback only queues devices under m_lock; the thread
 * empties the queue, probes the arrivals and remembers in m_known what it reported. Otherwise the
 * thread lists the bus afresh each round and CListingChanges compares the listings. The sink is
 * called without m_lock held and from the watch thread, except when libusb cannot start: that
 * problem is reported from inside the constructor. Destruction sets m_stop, wakes the thread and
 * joins it.
 */
#include "LibusbWatch.h"

#include "UsbDeviceProbe.h"

#include <libusb.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Without hotplug events the bus is listed this often.
constexpr std::chrono::seconds kListEvery{1};

// libusb learns of hotplug events from the udev daemon, which is not running everywhere
// (containers, small virtual machines): its control socket tells.
bool UdevDaemonRuns()
{
    return ::access("/run/udev/control", F_OK) == 0;
}

// Whether probing found something to report: a unit, or a device with our ids that cannot be
// reached (its attempt then says why).
bool Reported(const ProbedUsbDevice& probed)
{
    return probed.outcome != ProbedUsbDevice::Outcome::OtherClass;
}

class CLibusbWatch final : public IUnitWatch
{
public:
    CLibusbWatch(const InterfaceGuid& guid, UnitEventSink sink)
        : m_guid(guid), m_sink(std::move(sink))
    {
        std::string reason;
        if (!OpenUsbContext(m_context, reason))
        {
            // The sink hears of this before the constructor returns. No thread is started, so the
            // destructor has nothing to join.
            Problem(reason);
            return;
        }
        if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0 && UdevDaemonRuns())
        {
            m_thread = std::thread([this] { WatchEvents(); });
        }
        else
        {
            // A libusb with hotplug support fills its device list at start and then updates it
            // from the events, so a context kept open without the daemon would go on showing the
            // old bus.
            m_context.reset(); // each listing takes a fresh one
            m_thread = std::thread([this] { WatchListing(); });
        }
    }

    ~CLibusbWatch() override
    {
        {
            // Setting the flag under the lock keeps the listing thread from missing the wake-up
            // between its check of m_stop and its sleep.
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_context)
        {
            // Ends a wait in libusb's event handling early, so that WatchEvents looks at m_stop
            // without sitting out its timeout.
            libusb_interrupt_event_handler(m_context.get());
        }
        if (m_thread.joinable())
        {
            // The thread uses the members, so it must end before they go. The sink must not
            // destroy the watch from the watch thread, which would then join itself.
            m_thread.join();
        }
    }

    CLibusbWatch(const CLibusbWatch&) = delete;
    CLibusbWatch& operator=(const CLibusbWatch&) = delete;

private:
    struct Change
    {
        libusb_device* device; // one reference held
        bool arrived;
    };

    // Probing does synchronous transfers, which libusb does not allow in a hotplug callback, so
    // the device is only queued here. The added reference keeps it valid until TakeChanges has
    // dealt with it.
    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device,
                                     libusb_hotplug_event event, void* self)
    {
        auto* watch = static_cast<CLibusbWatch*>(self);
        const std::lock_guard<std::mutex> lock(watch->m_lock);
        watch->m_changes.push_back(
            {libusb_ref_device(device), event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED});
        return 0; // stay registered
    }

    void WatchEvents()
    {
        libusb_hotplug_callback_handle callback = 0;
        // ENUMERATE makes libusb call OnHotplug for the devices already plugged in before this
        // returns, so units present at the start arrive like later ones. m_lock must not be held
        // here, as the callback takes it.
        const int result = libusb_hotplug_register_callback(
            m_context.get(), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
            LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug, this, &callback);
        if (result != LIBUSB_SUCCESS)
        {
            Problem(std::string("USB hotplug events cannot be watched (") +
                    libusb_error_name(result) + ")");
            return;
        }
        while (!Stopping())
        {
            TakeChanges();
            // The timeout bounds how long a stop request can go unseen, even without an interrupt.
            timeval wait{1, 0};
            libusb_handle_events_timeout_completed(m_context.get(), &wait, nullptr);
        }
        libusb_hotplug_deregister_callback(m_context.get(), callback);
        // Nothing can be queued any more, so this last round drops the references still in the
        // queue. As m_stop is set, it probes no arrivals.
        TakeChanges();
        for (auto& [device, path] : m_known)
        {
            libusb_unref_device(device);
        }
        m_known.clear();
    }

    void TakeChanges()
    {
        std::vector<Change> changes;
        {
            // The queue is swapped out so that the lock is free while probing: a probe's transfers
            // run libusb's event handling, which may call OnHotplug, and that takes the same lock.
            const std::lock_guard<std::mutex> lock(m_lock);
            changes.swap(m_changes);
        }
        for (const Change& change : changes)
        {
            // The pointer identifies the device: m_known holds a reference, so the address cannot
            // be reused for another device while its entry exists.
            const auto known = m_known.find(change.device);
            if (!change.arrived)
            {
                if (known != m_known.end())
                {
                    // Must come before the erase, which destroys the path that known refers to.
                    // Two references end here: the one m_known held and, below, the one queued
                    // with this change.
                    Emit(UnitEvent::Kind::Left, {known->second, {}});
                    libusb_unref_device(known->first);
                    m_known.erase(known);
                }
                libusb_unref_device(change.device);
                continue;
            }
            UsbUnitEndpoints endpoints;
            // A device already in m_known is not reported twice. FindUnitInterface needs no open
            // handle, so devices without a unit interface are passed over without being opened.
            if (known == m_known.end() && !Stopping() &&
                FindUnitInterface(change.device, endpoints))
            {
                const ProbedUsbDevice probed = ProbeUsbDevice(change.device, endpoints, m_guid);
                if (Reported(probed))
                {
                    m_known.emplace(change.device, probed.device.path);
                    Emit(UnitEvent::Kind::Arrived, probed.device);
                    continue; // the reference stays with m_known
                }
            }
            libusb_unref_device(change.device);
        }
    }

    // Lists the bus once a second (CListingChanges tells what came and went).
    void WatchListing()
    {
        CListingChanges changes;
        bool problemSaid = false;
        while (!Stopping())
        {
            // Declared before list, so that on any way out the devices are released before their
            // context ends.
            std::shared_ptr<libusb_context> context;
            UsbDeviceList list;
            ssize_t count = 0;
            std::string reason;
            if (OpenUsbContext(context, reason) &&
                ListUsbDevices(context.get(), list, count, reason))
            {
                std::vector<libusb_device*> devices;
                std::vector<UsbUnitEndpoints> endpoints;
                std::vector<ListedUsbDevice> listed;
                for (ssize_t i = 0; i < count && !Stopping(); ++i)
                {
                    libusb_device* device = list.get()[i];
                    UsbUnitEndpoints found;
                    if (FindUnitInterface(device, found))
                    {
                        // devices, endpoints and listed grow together, so one index means the same
                        // device in all three. The pointers are borrowed from list.
                        devices.push_back(device);
                        endpoints.push_back(found);
                        listed.push_back({FormatUsbPath(PlaceOf(device, found)),
                                          libusb_get_device_address(device)});
                    }
                }
                // Take calls both functions before it returns, while list still keeps the devices
                // alive.
                changes.Take(
                    listed,
                    [&](std::size_t i) -> std::optional<PresentDevice>
                    {
                        const ProbedUsbDevice probed =
                            ProbeUsbDevice(devices[i], endpoints[i], m_guid);
                        if (!Reported(probed))
                        {
                            return std::nullopt;
                        }
                        return probed.device;
                    },
                    [this](UnitEvent::Kind kind, const PresentDevice& device)
                    { Emit(kind, device); });
            }
            else if (!problemSaid)
            {
                Problem(reason);
                // Said once in the life of the watch, not every second. A failed listing never
                // reaches Take, so units reported earlier do not count as gone.
                problemSaid = true;
            }
            list.reset();
            context.reset();
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait_for(lock, kListEvery, [this] { return m_stop; });
        }
    }

    bool Stopping()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_stop;
    }

    void Emit(UnitEvent::Kind kind, const PresentDevice& device)
    {
        m_sink(UnitEvent::Of(kind, device));
    }

    void Problem(const std::string& reason) { m_sink(UnitEvent::ProblemOf(reason)); }

    InterfaceGuid m_guid;
    UnitEventSink m_sink;
    std::shared_ptr<libusb_context> m_context;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::vector<Change> m_changes;
    std::map<libusb_device*, std::string> m_known; // the units reported, with their paths
    std::thread m_thread;
};

} // namespace

std::unique_ptr<IUnitWatch> CreateLibusbWatch(const InterfaceGuid& guid, UnitEventSink sink)
{
    return std::make_unique<CLibusbWatch>(guid, std::move(sink));
}
