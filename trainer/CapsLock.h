#pragma once

namespace trainer {

// The Caps Lock warning: shown while Caps Lock is on and one of the two
// fields has the keyboard focus.
class CapsLockWarning
{
public:
    // Each returns whether the warning came or went.
    bool setLocked(bool locked) noexcept;
    bool setFieldFocused(bool focused) noexcept;
    // Where the window system tells the lock only with key events: a key
    // event's modifiers hold the lock as it was before that key. The Caps
    // Lock key's press turns it over; its release comes before the lock's
    // update when it unlocks, so it tells nothing.
    bool key(bool press, bool capsLockKey, bool lockedBefore) noexcept;

    bool shown() const noexcept { return m_locked && m_fieldFocused; }

private:
    bool m_locked = false;
    bool m_fieldFocused = false;
};

} // namespace trainer
