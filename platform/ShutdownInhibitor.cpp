/*
 * Takes the locks in the constructor, with one or two requests over a bus connection that closes
 * when the constructor ends; both requests share its deadline. The duplicated descriptor in m_lock
 * outlives the connection, and m_scope counts only while that descriptor is valid.
 */
#include "ShutdownInhibitor.h"

#include "SystemBus.h"

#include <fcntl.h>

namespace
{

constexpr char kAccessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";

// Asks for the locks in what; the reply, or nothing.
BusReply Inhibit(CSystemBus& bus, const char* what, const std::string& who, const std::string& why)
{
    std::vector<BusMessagePtr> calls;
    calls.push_back(bus.NewCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager", "Inhibit"));
    if (calls.back() != nullptr && sd_bus_message_append(calls.back().get(), "ssss", what,
                                                         who.c_str(), why.c_str(), "block") < 0)
    {
        // A half-filled message must not be sent; as null it yields an empty reply.
        calls.back().reset();
    }
    return std::move(bus.Call(calls).front());
}

// A copy of the reply's descriptor, ours to close: the message closes its own with it.
int TakeDescriptor(const BusReply& reply)
{
    int fd = -1;
    if (reply.message == nullptr || sd_bus_message_read(reply.message.get(), "h", &fd) <= 0)
    {
        return -1;
    }
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

} // namespace

CShutdownInhibitor::CShutdownInhibitor(const std::string& who, const std::string& why)
{
    CSystemBus bus(kTimeout);
    if (!bus.IsOpen())
    {
        return;
    }
    BusReply reply = Inhibit(bus, kFullLocks, who, why);
    m_scope = Scope::Full;
    // Only a refusal leads to the second request; a timeout or another error leaves no lock.
    if (reply.error == kAccessDenied)
    {
        reply = Inhibit(bus, kPlainLocks, who, why);
        m_scope = Scope::Plain;
    }
    m_lock.Reset(TakeDescriptor(reply));
}
