#pragma once

#include "trainer/Tick.h"

#include <QString>
#include <QStringView>
#include <Qt>

#include <optional>

namespace trainer {

// A key as the window system delivers it to the training field. An input
// method's commit is a key with no code and no modifiers.
struct Key
{
    int code = 0; // a Qt::Key
    Qt::KeyboardModifiers modifiers;
    QStringView text;
    std::optional<Tick> tick; // none: when the key came is unknown
    // Text composed of several keys (a dead key or a Compose sequence, an
    // input method's composition) began at the first of them, whose time is
    // firstTick (none: unknown); tick is then the time of the key that
    // completed it. Not composed, the text is the key's own.
    bool composed = false;
    std::optional<Tick> firstTick{};
    // Repeated by the window system while a key is held down: no key a
    // person typed.
    bool autoRepeat = false;

    // When the person began to type the text.
    std::optional<Tick> begun() const noexcept { return composed ? firstTick : tick; }
};

// The training field as a key finds it: its text, the caret, and the
// selection (positions in UTF-16 code units, as the field counts them).
struct FieldState
{
    QString text;
    qsizetype caret = 0;
    qsizetype selectionStart = 0;
    qsizetype selectionLength = 0; // 0: nothing selected

    // As people type: the caret at the end, nothing selected.
    static FieldState typingAtEnd(const QString& text) { return {text, text.size(), 0, 0}; }
};

// What the window does with a key.
enum class KeyFate {
    Type,     // typing: the field applies it as usual (Backspace deletes)
    Pass,     // not typing (navigation, a shortcut): the field handles it
    KeepOut,  // neither typed nor handled: the field never sees it
    Empty,    // kept out, and the field is emptied
    Complete, // the attempt is complete: kept out, the field emptied
    Untimed,  // complete, but it had no timed start: kept out, the field
              // emptied, and no time recorded
};

// Where a completed attempt's time went in the best-times list.
struct Placing
{
    int place = -1;     // its row, best first; -1 where it fell off a full list
    bool equal = false; // the same time was listed already
    friend bool operator==(const Placing&, const Placing&) = default;
};

// A figure's label: what it shows, and what assistive technology reads of
// it, in words. Both empty clear it.
struct Label
{
    QString shown;
    QString said;
};

// Why an attempt completed without a time.
enum class Untimed {
    UnknownTime,      // when its first or completing key came is unknown
    HeldKey,          // a key held down typed into it
    ReferenceChanged, // it was begun against another reference
    NotTyped,         // text came into it without a key (a paste, a drop)
};

struct KeyOutcome
{
    KeyFate fate = KeyFate::Pass;
    QString time;    // the completed attempt's time text
    Placing placing; // and where it went
    // What the window shows and says after it: the time's label and the
    // average's where they change, and what a screen reader is told, if
    // anything.
    std::optional<Label> timeLabel;
    std::optional<Label> averageLabel;
    QString said;

    // Whether the field must not see the key, and whether it is emptied.
    bool keptFromField() const noexcept { return fate != KeyFate::Type && fate != KeyFate::Pass; }
    bool emptiesField() const noexcept { return keptFromField() && fate != KeyFate::KeepOut; }
};

// How a key goes past a screen reader's key listeners.
enum class ToldAs {
    Itself,  // as it is: it types no character of a masked field
    StandIn, // as a "*": a masked field's character, which they never learn
    Command, // as it is, for the screen reader's command, and never typed
             // into the masked field, taken or not
};

// Which keys a screen reader's key listeners are told of, and how. Qt
// tells them each key with its character before the field has it; typed
// into a masked field, that would give them the text. Such a key goes past
// them as a stand-in. A key a screen reader needs still goes to them as it
// is: every key of a shown field, every key that types no character (Tab,
// Enter, the arrows), and its commands: with Control, Alt or Meta, while
// its own modifier (Insert, or Caps Lock in a laptop layout) is held, and
// the keypad's keys while Num Lock is off, which are its review keys. A
// command that would type a character (Insert with a letter, KP_Add's "+")
// has been told as it is, so a masked field never takes it.
class KeyListeners
{
public:
    // A key press or release on its way to the focused field.
    ToldAs told(int code, Qt::KeyboardModifiers modifiers, QStringView text, bool pressed, bool masked,
                bool numLock);
    // The window lost the keyboard: a modifier held now is let go elsewhere.
    void forget() noexcept { m_insertHeld = m_capsLockHeld = false; }

private:
    bool m_insertHeld = false;
    bool m_capsLockHeld = false;
};

} // namespace trainer
