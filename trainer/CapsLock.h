#pragma once

#include <QString>

#include <optional>

namespace trainer {

// Which of the two fields has the keyboard focus, if either.
enum class Field { None, Reference, Training };

// Where the Caps Lock warning shows after a change, and what is told.
struct CapsLockOutcome
{
    Field shownIn = Field::None;
    // Changed by the lock, not by the focus: a screen reader has said the
    // lock's own key, so the field's description changes without telling.
    bool quietly = false;
    // A lock learnt late, from another key, which nobody has said.
    QString said;
};

// The Caps Lock warning: shown in the focused field while Caps Lock is on.
class CapsLockWarning
{
public:
    // The window system told the lock, or its own key did. Each returns
    // what follows where the warning came or went.
    std::optional<CapsLockOutcome> setLocked(bool locked);
    // The focus moved: the warning, shown or not, may move with it.
    CapsLockOutcome setFocus(Field focused);
    // Where the window system tells the lock only with key events: a key
    // event's modifiers hold the lock as it was before that key. The Caps
    // Lock key's press turns it over; its release comes before the lock's
    // update when it unlocks, so it tells nothing.
    std::optional<CapsLockOutcome> key(bool press, bool capsLockKey, bool lockedBefore);

    bool shown() const noexcept { return m_locked && m_focused != Field::None; }

private:
    std::optional<CapsLockOutcome> lock(bool locked, bool heard);
    CapsLockOutcome outcome() const { return {shown() ? m_focused : Field::None, false, {}}; }

    bool m_locked = false;
    Field m_focused = Field::None;
};

} // namespace trainer
