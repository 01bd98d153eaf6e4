/*
 * Turns lock and focus changes into where the Caps Lock warning shows and what is said. Lock
 * changes all go through lock(), which answers only when the warning comes or goes; a focus change
 * always answers.
 */
#include "trainer/CapsLock.h"

#include "trainer/Texts.h"

namespace trainer {

std::optional<CapsLockOutcome> CapsLockWarning::setLocked(bool locked)
{
    return lock(locked, true);
}

CapsLockOutcome CapsLockWarning::setFocus(Field focused)
{
    m_focused = focused;
    return outcome();
}

std::optional<CapsLockOutcome> CapsLockWarning::key(bool press, bool capsLockKey, bool lockedBefore)
{
    if (!capsLockKey)
        return lock(lockedBefore, false);
    return press ? lock(!lockedBefore, true) : std::nullopt;
}

std::optional<CapsLockOutcome> CapsLockWarning::lock(bool locked, bool heard)
{
    // Read before m_locked changes, because shown() depends on it. With no field focused both
    // readings are false, so nothing is told.
    const bool was = shown();
    m_locked = locked;
    if (shown() == was)
        return std::nullopt;
    auto changed = outcome();
    changed.quietly = true;
    if (!heard)
        changed.said = shown() ? texts::capsLockOn() : texts::capsLockOff();
    return changed;
}

} // namespace trainer
