/*
 * Serves a simulated unit to a real USB host through the FunctionFS files of a gadget. Open()
 * writes the descriptors and opens the endpoints, and has to succeed before Serve() starts two
 * threads. The control thread turns ep0 events into the enabled flag and handles the reset
 * request; the data thread waits for that flag, reads a packet, passes it to the unit and writes
 * the reply. m_Mutex keeps the unit's packet handling and its reset apart, and m_Changed wakes the
 * waits when a flag changes. Blocking calls on the FunctionFS files are ended by a signal.
 */
#include "GadgetServer.h"

#include "DisplayUnitIds.h"
#include "FunctionFsDescriptors.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

// Large enough for the largest packet and more, so that a read ends on the short or
// zero-length packet that closes a transfer rather than on a full buffer.
constexpr size_t kOutBuffer = 16384;

// Interrupts a blocking FunctionFS call in another thread (no SA_RESTART).
constexpr int kWakeSignal = SIGUSR1;

void InstallWakeSignal()
{
    struct sigaction action
    {
    };
    // The handler has to exist though it does nothing: an ignored signal would not interrupt the
    // call, and the default action of SIGUSR1 ends the process.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(kWakeSignal, &action, nullptr);
}

// FunctionFS expects each block in a single write, so a short count is a failure and the rest is
// not sent separately.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

} // namespace

CGadgetServer::CGadgetServer(CSimulatedUnit& unit, CConfigfsGadget& gadget,
                             std::optional<uint32_t> stallAt, LogSink log)
    : m_Unit(unit), m_Gadget(gadget), m_StallAt(stallAt), m_Log(std::move(log))
{
}

bool CGadgetServer::Open(const InterfaceGuid& interfaceClass, std::string& reason)
{
    const std::filesystem::path folder = m_Gadget.FunctionFsFolder();
    m_Ep0 = CUniqueFd(::open((folder / "ep0").c_str(), O_RDWR | O_CLOEXEC));
    // FunctionFS wants the descriptors first and the strings second; the endpoint files opened
    // below appear only after it has accepted both.
    if (!m_Ep0.IsValid() || !WriteAll(m_Ep0.Get(), BuildFunctionFsDescriptors(interfaceClass)) ||
        !WriteAll(m_Ep0.Get(), BuildFunctionFsStrings()))
    {
        reason = "FunctionFS did not take the unit's descriptors at " + (folder / "ep0").string() +
                 ": " + std::strerror(errno);
        return false;
    }
    m_In = CUniqueFd(::open((folder / kGadgetInFile).c_str(), O_RDWR | O_CLOEXEC));
    m_Out = CUniqueFd(::open((folder / kGadgetOutFile).c_str(), O_RDWR | O_CLOEXEC));
    if (!m_In.IsValid() || !m_Out.IsValid())
    {
        reason =
            "cannot open the endpoint files in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void CGadgetServer::Serve(int stopFd)
{
    InstallWakeSignal();
    // Each thread sets its flag as its last act. The loop at the end signals only threads whose
    // flag is still clear, and joins come after it, so the handles it uses stay valid.
    std::atomic<bool> dataDone{false};
    std::atomic<bool> controlDone{false};
    std::thread data(
        [this, &dataDone]
        {
            DataLoop();
            dataDone = true;
        });
    // Stored before the control thread starts, because HandleSetup() on that thread signals the
    // data thread through it.
    m_DataThread = data.native_handle();
    std::thread control(
        [this, &controlDone]
        {
            ControlLoop();
            controlDone = true;
        });

    pollfd stop{stopFd, POLLIN, 0};
    // A signal only restarts the wait; readiness or another poll error ends serving.
    while (::poll(&stop, 1, -1) < 0 && errno == EINTR)
    {
    }
    {
        // Changing the flag under the mutex means a thread cannot check it, miss the notification
        // and then sleep on.
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_Changed.notify_all();
    }
    // Comes after m_Stopping is set, so WriteReply() does not report a reply that this unbinding
    // cuts off.
    m_Gadget.Unbind();
    // Either thread may sit in a blocking FunctionFS call; the signal ends it.
    while (!dataDone || !controlDone)
    {
        // A signal that arrives just before the thread enters its blocking call has no effect, so
        // it is sent again every 10 ms until the flag is set.
        if (!dataDone)
        {
            pthread_kill(data.native_handle(), kWakeSignal);
        }
        if (!controlDone)
        {
            pthread_kill(control.native_handle(), kWakeSignal);
        }
        ::usleep(10000);
    }
    data.join();
    control.join();
}

void CGadgetServer::ControlLoop()
{
    usb_functionfs_event events[4];
    while (!m_Stopping)
    {
        const ssize_t got = ::read(m_Ep0.Get(), events, sizeof events);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return;
        }
        // One read can return several events: 24 bytes are two events of 12 bytes each.
        for (size_t i = 0; i < static_cast<size_t>(got) / sizeof events[0]; ++i)
        {
            switch (events[i].type)
            {
            case FUNCTIONFS_ENABLE:
            {
                const std::lock_guard<std::mutex> lock(m_Mutex);
                m_Enabled = true;
                m_Changed.notify_all();
                break;
            }
            case FUNCTIONFS_DISABLE:
            case FUNCTIONFS_UNBIND:
            {
                const std::lock_guard<std::mutex> lock(m_Mutex);
                m_Enabled = false;
                m_Changed.notify_all();
                break;
            }
            case FUNCTIONFS_SETUP:
                HandleSetup(reinterpret_cast<const uint8_t*>(&events[i].u.setup));
                break;
            default:
                break;
            }
        }
    }
}

void CGadgetServer::HandleSetup(const uint8_t* setup)
{
    const usb_ctrlrequest* request = reinterpret_cast<const usb_ctrlrequest*>(setup);
    // A bRequestType of 0x41 passes all three tests: the low five bits are 1 (interface), bits 5
    // and 6 give 0x40 (vendor), and bit 7 is clear (host to device).
    const bool toInterface = (request->bRequestType & USB_RECIP_MASK) == USB_RECIP_INTERFACE;
    const bool vendor = (request->bRequestType & USB_TYPE_MASK) == USB_TYPE_VENDOR;
    const bool hostToDevice = (request->bRequestType & USB_DIR_IN) == 0;
    if (vendor && toInterface && hostToDevice && request->bRequest == kDisplayUnitResetRequest &&
        request->wLength == 0)
    {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_Unit.Reset();
            if (m_AwaitingReset)
            {
                m_Log("gadget: reset request: the halted OUT endpoint's packet is dropped, "
                      "packets are taken again");
            }
            m_AwaitingReset = false;
        }
        if (m_Writing)
        {
            pthread_kill(m_DataThread, kWakeSignal); // a reply the host no longer reads
        }
        // A zero-length read acknowledges a request without data.
        while (::read(m_Ep0.Get(), nullptr, 0) < 0 && errno == EINTR)
        {
        }
        return;
    }
    // Anything else is stalled: a transfer in the wrong direction halts ep0.
    char none = 0;
    if (hostToDevice)
    {
        // FunctionFS reports a halt it has carried out as an error, so the result says nothing
        // useful here.
        [[maybe_unused]] const ssize_t halted = ::write(m_Ep0.Get(), &none, 0);
    }
    else
    {
        [[maybe_unused]] const ssize_t halted = ::read(m_Ep0.Get(), &none, 0);
    }
}

bool CGadgetServer::WaitEnabled()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Enabled || m_Stopping; });
    // A stop wins over an enabled function, which is how DataLoop() ends.
    return !m_Stopping;
}

void CGadgetServer::WriteReply(const uint8_t* reply, uint32_t size)
{
    usb_endpoint_descriptor descriptor{};
    // Used when the endpoint cannot be asked; otherwise the descriptor gives the size for the
    // current speed, 64 at full speed.
    uint16_t packet = kHighSpeedBulkPacket;
    if (::ioctl(m_In.Get(), FUNCTIONFS_ENDPOINT_DESC, &descriptor) == 0 &&
        descriptor.wMaxPacketSize != 0)
    {
        packet = descriptor.wMaxPacketSize;
    }
    m_Writing = true;
    bool written = ::write(m_In.Get(), reply, size) == static_cast<ssize_t>(size);
    // A transfer ends at a packet shorter than the maximum. At 512, a reply of 544 bytes ends with
    // a 32-byte packet, but one of 1024 bytes fills two packets and needs an empty third.
    if (written && size % packet == 0)
    {
        written = ::write(m_In.Get(), reply, 0) == 0; // the zero-length packet ends the transfer
    }
    m_Writing = false;
    if (!written && !m_Stopping)
    {
        m_Log(std::string("gadget: a reply was not read by the host (") + std::strerror(errno) +
              ")");
    }
}

void CGadgetServer::DataLoop()
{
    std::vector<uint8_t> request(kOutBuffer);
    std::vector<uint8_t> reply(CSimulatedUnit::kBufferSize);
    while (WaitEnabled())
    {
        // m_PacketsRead counts packets already given to the unit, so a value of 3 halts after two.
        // Clearing m_StallAt makes the halt happen once.
        if (m_StallAt && m_PacketsRead + 1 == *m_StallAt)
        {
            m_StallAt.reset();
            // A write to an OUT endpoint halts it.
            [[maybe_unused]] const ssize_t halted = ::write(m_Out.Get(), request.data(), 0);
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_AwaitingReset = true;
            m_Log("gadget: halted the OUT endpoint before packet " +
                  std::to_string(m_PacketsRead + 1));
        }
        const ssize_t got = ::read(m_Out.Get(), request.data(), request.size());
        if (got < 0)
        {
            if (errno != EINTR)
            {
                // Disabled or unbound: wait for the host to enable the function again.
                std::unique_lock<std::mutex> lock(m_Mutex);
                // The function may still count as enabled when the read fails; this pause keeps
                // the loop from spinning until the disable event arrives.
                m_Changed.wait_for(lock, std::chrono::milliseconds(100));
            }
            continue;
        }
        uint32_t replySize = 0;
        ISimDevice::State state = ISimDevice::State::Answering;
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            // Dropped bytes neither reach the unit nor count as a packet.
            if (m_AwaitingReset)
            {
                m_Log("gadget: dropped " + std::to_string(got) +
                      " bytes that came before the reset request");
                continue;
            }
            ++m_PacketsRead;
            m_Unit.TakePacket(request.data(), static_cast<uint32_t>(got));
            state = m_Unit.CurrentState();
            // A packet that leaves the unit hung, gone or off gets no reply read for it.
            if (state == ISimDevice::State::Answering)
            {
                replySize = m_Unit.TakeReply(reply.data(), static_cast<uint32_t>(reply.size()));
                state = m_Unit.CurrentState(); // the power may go once the reply is out
            }
        }
        if (state == ISimDevice::State::Gone)
        {
            m_Log("gadget: unplugged: the controller is unbound");
            m_Gadget.Unbind();
            // Only this thread ends; Serve() goes on until its stop descriptor is ready.
            return;
        }
        if (state == ISimDevice::State::Hung)
        {
            m_Log("gadget: hung: the OUT endpoint is no longer read");
            std::unique_lock<std::mutex> lock(m_Mutex);
            // The gadget stays bound and ControlLoop() still answers ep0, so the host keeps seeing
            // a device that takes no packets.
            m_Changed.wait(lock, [this] { return m_Stopping.load(); });
            return;
        }
        if (replySize != 0)
        {
            // Written without the mutex: the write blocks until the host reads, and HandleSetup()
            // needs the mutex before it can interrupt it.
            WriteReply(reply.data(), replySize);
        }
        // A cut at a packet takes it not; a cut after it, once its reply is out.
        if (state == ISimDevice::State::Off && !PowerCycle())
        {
            return;
        }
    }
}

bool CGadgetServer::PowerCycle()
{
    const auto off = std::chrono::milliseconds(m_Unit.PowerOffMs());
    m_Log("gadget: power cut: the controller is unbound for " + std::to_string(off.count()) +
          " ms");
    m_Gadget.Unbind();
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Cleared here as well as by the disable event, so that DataLoop() waits for the host to
        // enable the function after the new bind.
        m_Enabled = false;
        // Sleeps for the whole off time; other notifications do not shorten it, only a stop does.
        if (m_Changed.wait_for(lock, off, [this] { return m_Stopping.load(); }))
        {
            return false;
        }
        // The unit is powered before the bind below, so it has settled on boot or application code
        // when the host's first packet arrives.
        m_Unit.PowerBack();
        m_AwaitingReset = false;
    }
    std::string reason;
    if (!m_Gadget.Bind(reason))
    {
        m_Log("gadget: power back, but the unit cannot be bound again: " + reason);
        return false;
    }
    m_Log("gadget: power back: the controller is bound again");
    return true;
}
