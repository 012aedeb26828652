// A private D-Bus bus of a test's own with a mock of logind on it (Debian's python3-dbusmock,
// its logind template), and on request one of the power daemon (its upower template): what the
// programs under test reach through DBUS_SYSTEM_BUS_ADDRESS instead of the machine's system
// bus. Started by the constructor, stopped with the object.
#pragma once

#include "SimProcess.h"
#include "TestFolder.h"

#include <optional>
#include <string>

// What the mock power daemon says feeds the computer.
struct MockPower
{
    bool onBattery = false;
    std::optional<double> batteryPercent; // none: no battery present
};

class CMockLogind
{
public:
    enum class Logind
    {
        None,           // the bus alone, nobody owning logind's name on it
        Grants,         // grants every lock asked for
        RefusesHandles, // refuses a request with any handle-* lock, as for an inactive session
    };
    explicit CMockLogind(Logind logind = Logind::Grants);
    explicit CMockLogind(bool withLogind) : CMockLogind(withLogind ? Logind::Grants : Logind::None)
    {
    }

    // Starts the mock power daemon on the bus; false with Problem() saying why.
    bool StartPower(const MockPower& power);
    ~CMockLogind();
    CMockLogind(const CMockLogind&) = delete;
    CMockLogind& operator=(const CMockLogind&) = delete;

    // True when the bus (and the mock) answer; Problem() says why not.
    bool Ready() const { return m_ready; }
    const std::string& Problem() const { return m_problem; }

    // The address for DBUS_SYSTEM_BUS_ADDRESS.
    const std::string& Address() const { return m_address; }

    // logind's ListInhibitors as dbus-send prints it: one "struct {" per lock, with its what,
    // who, why and mode strings.
    std::string Inhibitors() const;

    // The number of locks held, waited for (a released lock is seen by the mock a moment after
    // its descriptor closes) up to a generous bound; the count last seen when it never came.
    int WaitForLockCount(int count) const;

private:
    CTestFolder m_folder;
    CSimProcess m_bus;
    CSimProcess m_mock;
    CSimProcess m_power;
    std::string m_address;
    std::string m_problem;
    bool m_ready = false;
};

// How many locks Inhibitors() text lists.
int LockCount(const std::string& inhibitors);
