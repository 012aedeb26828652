// A systemd-logind inhibitor lock ("shutdown:sleep", mode block) held while a display unit's
// memory is written, so that the desktop neither shuts down nor suspends the machine half way
// through. The lock is logind's: it lasts as long as the descriptor logind hands out is open.
//
// The lock is a courtesy, never a condition: without a system bus, without logind, or when
// logind refuses, no lock is held and the update goes on. The bus is asked once, bounded by a
// short timeout, so a bus that does not answer delays an update by that much at most. The
// system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, or the standard one.
#pragma once

#include "UniqueFd.h"

#include <chrono>
#include <string>

class CShutdownInhibitor
{
public:
    // The longest a request for the lock may take.
    static constexpr std::chrono::milliseconds kTimeout{2000};

    CShutdownInhibitor() = default;

    // Asks logind for the lock. who: the program's name as a person knows it; why: a sentence
    // saying what stopping now would do.
    CShutdownInhibitor(const std::string& who, const std::string& why);

    bool IsHeld() const { return m_lock.IsValid(); }

    // Lets go of the lock (nothing when none is held).
    void Release() { m_lock.Reset(); }

private:
    CUniqueFd m_lock;
};
