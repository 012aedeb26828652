/*
 * Builds a chain of child processes, a private dbus-daemon first and then python3-dbusmock
 * services that connect to the address it prints. Startup is confirmed by polling each service
 * with dbus-send until a real call succeeds, because a started process may not yet own its name.
 * The constructor does not report failure by throwing: it leaves Ready() false and the reason in
 * Problem(), so check that before StartPower or the lock queries, which all need the address. The
 * lock queries ask the mock anew each time and count entries in the printed reply.
 */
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

CMockLogind::CMockLogind(Logind logind)
{
    std::string config = kBusConfig;
    const std::string socket = (m_folder / "bus").string();
    // The 8 is the length of the @SOCKET@ placeholder. The bus listens inside this object's own
    // folder, so tests running at the same time do not share a socket.
    config.replace(config.find("@SOCKET@"), 8, socket);
    // The unnamed stream closes at the end of this statement, which puts the whole text on disk
    // before the daemon reads it.
    std::ofstream(m_folder / "bus.conf") << config;
    if (!m_bus.Start("/usr/bin/dbus-daemon", {"--config-file=" + (m_folder / "bus.conf").string(),
                                              "--nofork", "--print-address=1"}))
    {
        m_problem = "dbus-daemon did not start (bash scripts/bootstrap.sh installs dbus)";
        return;
    }
    // --print-address=1 sends the address to standard output, and --nofork keeps the daemon the
    // very process that was started, so stopping m_bus ends it.
    m_address = m_bus.FirstLine();
    if (m_address.empty())
    {
        m_problem = "dbus-daemon gave no address: " + m_bus.Errors();
        return;
    }
    if (logind == Logind::None)
    {
        m_ready = true;
        return;
    }
    if (!m_mock.Start("/usr/bin/env", {"DBUS_SYSTEM_BUS_ADDRESS=" + m_address, "/usr/bin/python3",
                                       "-m", "dbusmock", "--system", "--template",
                                       logind == Logind::Grants
                                           ? std::string("logind")
                                           : std::string(MOCK_TEMPLATES "/logind_no_handles.py")}))
    {
        m_problem = "python3-dbusmock did not start";
        return;
    }
    // A try that succeeds ends the loop at once; only a failed one is followed by a pause. The
    // time the calls themselves take comes on top of the ten seconds.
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

bool CMockLogind::StartPower(const MockPower& power)
{
    // The template takes its parameters as JSON, hence the bare words true and false.
    const std::string parameters =
        std::string("{\"OnBattery\": ") + (power.onBattery ? "true" : "false") + "}";
    if (!m_power.Start("/usr/bin/env",
                       {"DBUS_SYSTEM_BUS_ADDRESS=" + m_address, "/usr/bin/python3", "-m",
                        "dbusmock", "--system", "--template", "upower", "-p", parameters}))
    {
        m_problem = "python3-dbusmock did not start";
        return false;
    }
    const std::string send =
        "dbus-send --bus=" + m_address +
        " --print-reply --dest=org.freedesktop.UPower /org/freedesktop/UPower ";
    bool up = false;
    for (int poll = 0; poll < kPolls && !up; ++poll)
    {
        up = RunCommand(send + "org.freedesktop.DBus.Properties.Get string:org.freedesktop.UPower "
                               "string:OnBattery >/dev/null 2>&1")
                 .status == 0;
        if (!up)
        {
            Pause();
        }
    }
    if (!up)
    {
        m_problem = "the mock power daemon did not answer: " + m_power.Errors();
        return false;
    }
    // Without a percentage the display device is left as the template made it, and only OnBattery
    // has been set.
    if (!power.batteryPercent)
    {
        return true;
    }
    // The display device: a discharging battery (type 2, state 2) at that charge.
    const std::string percent = std::to_string(*power.batteryPercent);
    // The percentage goes in twice, as charge level and as energy out of a full 100, so the two
    // agree: 40 gives 40 percent and 40 of 100.
    const CommandResult setup = RunCommand(
        send + "org.freedesktop.DBus.Mock.SetupDisplayDevice uint32:2 uint32:2 double:" + percent +
        " double:" + percent +
        " double:100 double:10 int64:3600 int64:0 boolean:true string:battery uint32:1 "
        "2>&1");
    if (setup.status != 0)
    {
        m_problem = "the mock battery was not set up: " + setup.output;
        return false;
    }
    return true;
}

CMockLogind::~CMockLogind()
{
    // The services go before the bus they are connected to. Stop is called on all three even when
    // the constructor gave up early or StartPower was never used.
    m_power.Stop(SIGTERM);
    m_mock.Stop(SIGTERM);
    m_bus.Stop(SIGTERM);
}

std::string CMockLogind::Inhibitors() const
{
    // Error output is merged in, so a failed call returns dbus-send's message in place of a list.
    return RunCommand("dbus-send --bus=" + m_address +
                      " --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
                      "org.freedesktop.login1.Manager.ListInhibitors 2>&1")
        .output;
}

int CMockLogind::WaitForLockCount(int count) const
{
    // The first count is taken without waiting. The loop wants the exact number, so it serves for
    // locks being taken as well as released, and the caller compares the result with what it asked
    // for.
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
    // The search resumes one character past the last match; starting at the match itself would
    // find it again forever. Text with no entry gives 0.
    for (std::size_t at = inhibitors.find("struct {"); at != std::string::npos;
         at = inhibitors.find("struct {", at + 1))
    {
        ++count;
    }
    return count;
}
