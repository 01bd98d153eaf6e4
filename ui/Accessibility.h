#pragma once

#include "trainer/Key.h"

#include <QKeyEvent>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <memory>

class QAbstractItemView;
class QLabel;
class QEvent;
class QObject;

// Where the program mends what Qt tells assistive technology, in one place.
// Each mend says which Qt it is for; all were tried on Qt 6.4 (Debian 12,
// Orca 43) and Qt 6.8 (Debian 13, Orca 48).
namespace accessibility {

// Installs, once, everything below that works for the whole program:
// - masked events: Qt's events tell the very characters typed into a
//   password line edit (its text interface gives nothing, but every
//   insertion and removal goes out with the real text): they go out with a
//   "*" for each character (Qt 6.4 and 6.8);
// - focus order: a line edit tabbed into moves its caret and selects its
//   text before Qt tells its focus, and the field left drops its selection;
//   a screen reader then reads the text before the field's name, or says
//   the field left was unselected. The new focus goes out first, and the
//   selections that are read with it stay back (Qt 6.4 and 6.8);
// - unfocused views: an item view tells its current entry as focused even
//   when it has no focus, and a screen reader loses the real focus; such
//   claims stay back (Qt 6.4 and 6.8);
// - the frame role: to assistive technology the window is a frame with its
//   title, as a desktop's windows are; Qt makes a plain widget window a
//   filler (Qt 6.4 and 6.8);
// - the bus coming back: the program joins a new accessibility bus and is
//   listed by a new registry (AccessibilityBusWatcher.h; Qt 6.4 and 6.8);
// - the fields' own interface (AccessibleField.h), on Qt 6.4 the
//   announcements' notification objects (Announcer.h), and from Qt 6.5 on
//   the best-times list as a plain list (PlainAccessibleList.h).
void install();

// A field's caption and the field say one name. A screen reader's flat
// review reads a field with no letters in its text (masked, or empty) by
// its name, beside the caption that says the same: "Тренажерное поле
// Тренажерное поле" (Orca 43 and 48). While the field shows no letters its
// caption stays out of assistive technology's view, and the field names
// itself; the field's labelled-by relation keeps naming the caption.
void keepCaptionOutWhileFieldShowsNoLetters(QLabel* caption);

// A list tabbed into has its selected entry as its current one, which a
// screen reader takes for the focused entry, and tells that entry's focus
// (Qt 6.4 and 6.8 tell only of the list); a list left has none, so no entry
// claims the focus.
void focusSelectedEntry(QAbstractItemView* list);

// Qt's bridge tells a screen reader's key listeners each key with its
// character, code and modifiers, also one typed into a password line edit,
// before the edit has it (Qt 6.4 and 6.8); Orca even says the character
// where it has not yet heard that the field is masked. Such a key
// (trainer::KeyListeners) passes the bridge as a stand-in: the event itself
// made a "*", the asterisk's keysym with no key code and no modifiers,
// since the bridge takes only events from the window system. The stand-in,
// or the bridge's copy of it, turns back into the real key before anything
// else sees it, in its turn among the keys the bridge holds back. A
// screen reader's command, told as it is, never reaches the password line
// edit.
class MaskedKeys
{
public:
    // For a key from the window system as it reaches a window (stamped with
    // its time): the key as it was, where the event is now its stand-in,
    // until restore(); else null.
    std::unique_ptr<QKeyEvent> makeStandIn(QObject* receiver, QEvent* event);
    static void restore(QEvent* event, const QKeyEvent& real);
    // For a stand-in, or the bridge's copy of one: the real key to send in
    // its place, or null for any other event. To a window it comes as the
    // bridge's copy of the real key would, with no time; to a widget, with
    // its time.
    std::unique_ptr<QKeyEvent> real(QObject* receiver, QEvent* event);
    // Whether a key reaching a widget is a screen reader's command that was
    // told as it is, and so must not type into the masked field.
    bool keptFromField(QObject* receiver, QEvent* event);

    // Stand-ins and commands remembered until they come back: as many as
    // the bridge may hold back (KeyTimeStamper::kMaxHeld).
    static constexpr std::size_t kMaxPending = 32768;

private:
    struct Pending
    {
        QString standIn;
        std::unique_ptr<QKeyEvent> real;
    };

    trainer::KeyListeners m_listeners;
    std::deque<Pending> m_pending;
    // The texts of commands told as they are: the bridge's copy shares it.
    std::deque<QString> m_commands;
};

// Whether the screen reader says each change of the focused field's
// description. Debian 13's Orca 48 (with Qt 6.8) does: there a result in
// the description would be said twice, and the mark needs no announcement
// of its own as it comes. (It also keeps a described-by label's text for up
// to a minute, so "where am I" cannot have the last result from one.)
// Debian 12's Orca 43 (with Qt 6.4) reads a description only when asked.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
inline constexpr bool kDescriptionChangesSaid = true;
#else
inline constexpr bool kDescriptionChangesSaid = false;
#endif

} // namespace accessibility
