// systemd-logind inhibitor locks (mode block) held while a display unit's memory is written, so
// that the machine neither shuts down, sleeps nor idles half way through, and so that neither
// the lid switch nor the power, suspend and hibernate keys act meanwhile: logind honours the
// handle-* locks even where its settings let a closed lid ignore the others. The locks are
// logind's: they last as long as the descriptor logind hands out is open.
//
// The handle-* locks need the privilege that logind's policy grants active local sessions. When
// logind refuses the full list (access denied), the plain shutdown and sleep lock is asked for
// instead, and Scope() says so: the caller tells the person once.
//
// The locks are a courtesy, never a condition: without a system bus, without logind, or when
// logind refuses, none are held and the update goes on. The bus is asked once (twice on a
// refusal), bounded by kTimeout in all, so a bus that does not answer delays an update by that
// much at most.
#pragma once

#include "UniqueFd.h"

#include <chrono>
#include <string>

class CShutdownInhibitor
{
public:
    // The longest a request for the locks may take.
    static constexpr std::chrono::milliseconds kTimeout{2000};

    // What is asked for first, and what is asked for when that is refused.
    static constexpr char kFullLocks[] =
        "shutdown:sleep:idle:handle-power-key:handle-suspend-key:handle-hibernate-key:"
        "handle-lid-switch";
    static constexpr char kPlainLocks[] = "shutdown:sleep";

    enum class Scope
    {
        None,  // no lock held
        Plain, // shutdown and sleep only: the lid and the keys still act
        Full,  // every lock of kFullLocks
    };

    CShutdownInhibitor() = default;

    // Asks logind for the locks. who: the program's name as a person knows it; why: a sentence
    // saying what stopping now would do.
    CShutdownInhibitor(const std::string& who, const std::string& why);

    bool IsHeld() const { return m_lock.IsValid(); }
    // What was granted (None once released).
    Scope Held() const { return IsHeld() ? m_scope : Scope::None; }

    // Lets go of the locks (nothing when none are held).
    void Release() { m_lock.Reset(); }

private:
    CUniqueFd m_lock;
    Scope m_scope = Scope::None;
};
