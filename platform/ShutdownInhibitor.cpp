#include "ShutdownInhibitor.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <memory>

namespace
{

// Closed without a flush: there is nothing to send, and a flush waits for a silent bus.
struct BusCloser
{
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref
{
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

struct InhibitReply
{
    bool answered = false;
    int fd = -1; // a copy of logind's descriptor, ours to close
};

int OnInhibitReply(sd_bus_message* reply, void* userdata, sd_bus_error* /*error*/)
{
    auto* result = static_cast<InhibitReply*>(userdata);
    result->answered = true;
    int fd = -1;
    if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "h", &fd) > 0)
    {
        // The message owns its descriptor and closes it with the message.
        result->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    return 0;
}

uint64_t NowUsec()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

CShutdownInhibitor::CShutdownInhibitor(const std::string& who, const std::string& why)
{
    const uint64_t timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(kTimeout).count();
    const uint64_t deadline = NowUsec() + timeout;

    // Outlives the bus, which holds the reply's handler until it closes.
    InhibitReply reply;
    sd_bus* opened = nullptr;
    if (sd_bus_open_system(&opened) < 0)
    {
        return; // no system bus
    }
    const std::unique_ptr<sd_bus, BusCloser> bus(opened);

    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &made, "org.freedesktop.login1",
                                       "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                       "Inhibit") < 0)
    {
        return;
    }
    const std::unique_ptr<sd_bus_message, MessageUnref> call(made);
    if (sd_bus_message_append(call.get(), "ssss", "shutdown:sleep", who.c_str(), why.c_str(),
                              "block") < 0)
    {
        return;
    }

    // Asked without waiting, then waited for here against one deadline: a plain call would wait
    // for the bus's own authentication bound, far longer, when the bus takes the connection
    // and says nothing.
    if (sd_bus_call_async(bus.get(), nullptr, call.get(), OnInhibitReply, &reply, timeout) < 0)
    {
        return;
    }
    while (!reply.answered)
    {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0)
        {
            break;
        }
        if (processed > 0)
        {
            continue;
        }
        const uint64_t now = NowUsec();
        if (now >= deadline || sd_bus_wait(bus.get(), deadline - now) < 0)
        {
            break;
        }
    }
    m_lock.Reset(reply.fd);
}
