#include "MockLogind.h"

#include "RunCommand.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace
{

// A bus that lets everyone talk to everyone: it only lives for one test.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

constexpr int kPolls = 200; // of 50 ms: ten seconds

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

CMockLogind::CMockLogind(bool withLogind)
{
    std::string config = kBusConfig;
    const std::string socket = (m_folder / "bus").string();
    config.replace(config.find("@SOCKET@"), 8, socket);
    std::ofstream(m_folder / "bus.conf") << config;
    if (!m_bus.Start("/usr/bin/dbus-daemon", {"--config-file=" + (m_folder / "bus.conf").string(),
                                              "--nofork", "--print-address=1"}))
    {
        m_problem = "dbus-daemon did not start (bash scripts/bootstrap.sh installs dbus)";
        return;
    }
    m_address = m_bus.FirstLine();
    if (m_address.empty())
    {
        m_problem = "dbus-daemon gave no address: " + m_bus.Errors();
        return;
    }
    if (!withLogind)
    {
        m_ready = true;
        return;
    }
    if (!m_mock.Start("/usr/bin/env", {"DBUS_SYSTEM_BUS_ADDRESS=" + m_address, "/usr/bin/python3",
                                       "-m", "dbusmock", "--system", "--template", "logind"}))
    {
        m_problem = "python3-dbusmock did not start";
        return;
    }
    for (int poll = 0; poll < kPolls && !m_ready; ++poll)
    {
        m_ready = RunCommand("dbus-send --bus=" + m_address +
                             " --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
                             "org.freedesktop.login1.Manager.ListInhibitors >/dev/null 2>&1")
                      .status == 0;
        if (!m_ready)
        {
            Pause();
        }
    }
    if (!m_ready)
    {
        m_mock.Stop(SIGTERM);
        m_problem = "the mock logind did not answer: " + m_mock.Errors();
    }
}

CMockLogind::~CMockLogind()
{
    m_mock.Stop(SIGTERM);
    m_bus.Stop(SIGTERM);
}

std::string CMockLogind::Inhibitors() const
{
    return RunCommand("dbus-send --bus=" + m_address +
                      " --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
                      "org.freedesktop.login1.Manager.ListInhibitors 2>&1")
        .output;
}

int CMockLogind::WaitForLockCount(int count) const
{
    int seen = LockCount(Inhibitors());
    for (int poll = 0; poll < kPolls && seen != count; ++poll)
    {
        Pause();
        seen = LockCount(Inhibitors());
    }
    return seen;
}

int LockCount(const std::string& inhibitors)
{
    int count = 0;
    for (std::size_t at = inhibitors.find("struct {"); at != std::string::npos;
         at = inhibitors.find("struct {", at + 1))
    {
        ++count;
    }
    return count;
}
