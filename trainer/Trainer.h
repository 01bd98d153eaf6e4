#pragma once

#include "trainer/BestTimes.h"
#include "trainer/Key.h"
#include "trainer/Spoken.h"
#include "trainer/Tick.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace trainer {

// Whether the training field's text has gone wrong: it is no beginning of
// the reference, by the same exact comparison that decides a completion.
bool mistyped(QStringView fieldText, QStringView reference) noexcept;

// How many characters a person sees in the text: an emoji, a flag or a
// letter with its combining accents is one (a grapheme cluster), however
// many code points make it.
qsizetype characterCount(QStringView text);

// The longest reference, in characters: far past any password or
// passphrase, and an attempt at it is still something a person types in
// one go (over three minutes at a brisk five characters a second).
inline constexpr qsizetype kMaxReferenceLength = 1000;

// A reference refused for its length: the notice under the field, with the
// number as the locale writes it, and what is said, with the number as
// digits alone: espeak-ng reads a grouped "1 000" digit by digit ("один
// ноль ноль ноль").
Label referenceRefused(const QLocale& locale);

// What of a reference text keys can type into the training field. Left out:
// line breaks, tabs and other control characters, which no key types there
// (Enter empties the field, Tab moves the focus); and the invisible ones
// that come along with a paste (a zero-width space, a byte order mark, a
// soft hyphen, direction marks), each a character of its own that nothing
// shows. Joiners, variation selectors and emoji tags stay: they are part of
// the character before them, and keyboards type them so (Persian layouts
// type the zero-width non-joiner).
QString typeable(QStringView text);

// The text the field holds after a typing key: typed text replaces the
// selection or goes in at the caret; Backspace and Delete remove the
// selection, or else the code point before the caret or the character
// after it, as a line edit does.
QString edited(const FieldState& field, int code, QStringView typed);

// The mistype mark came or went: whether it shows now, and what a screen
// reader is told of it, if anything.
struct MarkChange
{
    bool mistyped = false;
    QString said;
};

// How a change of the mark reaches a screen reader. Announced, where the
// training field has the focus; or, where the reader says each change of
// the focused field's description, by the field (a mark coming; one going
// leaves nothing there to say). Not now, where the training field has not
// the focus: the person is at work elsewhere, and the field's description
// tells the mark when they come back to it.
enum class MarkTelling { Announced, ByField, OnReturn };

// What follows from a change of the training field's text: the mark, and
// where text that came without a key made it hold the reference, the end of
// that attempt, untimed (the window empties the field and shows and says it).
struct FieldChange
{
    std::optional<MarkChange> mark;
    std::optional<KeyOutcome> ended;
};

// The state and decisions behind the two fields: the window hands in the
// texts, the typed characters and their ticks, and shows what comes back.
class Trainer
{
public:
    // The average's decimal separator, and the language results are said in.
    explicit Trainer(QString decimalSeparator, Speech speech = Speech::Russian);

    // A key in the training field, before the field applies it. Typing is
    // what the field inserts (AltGr characters included), and Backspace and
    // Delete where they remove something; Enter and Return empty the field;
    // Tab, shortcuts with Ctrl, and keys without text are not typing, and
    // Alt or Meta with a character is a mnemonic or shortcut the field must
    // not insert. A typed key that leaves nothing of the text before it (in
    // the empty field, or over all of it selected) starts the clock; a later
    // one after which the field would hold exactly the reference completes
    // the attempt, and its time text is then in the list: also where that
    // key is the attempt's first (a one-character reference, an input
    // method's commit of the whole of it). The attempt starts where the
    // person began to type its first text (Key::begun()). A key the window
    // system repeated while it was held is no typed key: it starts nothing,
    // and an attempt it typed into completes untimed. Where the field
    // empties, the outcome holds what the labels show and what is said: a
    // completed attempt's time, the average and the result in words; an
    // untimed one clears the time and says why; Enter on a begun attempt
    // says it was reset, and whether the mistype mark went with it.
    KeyOutcome E2_Key(const Key& key, const FieldState& field, QStringView reference);

    // The training field's text changed, by a key or otherwise. Text that
    // came without a typed key (a paste, a drop, an undo) leaves the
    // attempt it is part of without a start: its completion records
    // nothing; where it makes the field hold the reference, the attempt ends
    // there, untimed.
    FieldChange E2_Change(QStringView fieldText, QStringView reference,
                          MarkTelling telling = MarkTelling::Announced);

    // The reference's text changed: an attempt under way was begun against
    // another, so it goes on without a start. Changed while the reference
    // field is not being edited (a drop, an assistive tool setting the
    // text), it is entered, edited and left at once.
    std::optional<MarkChange> E1_Change(QStringView reference, QStringView fieldText, bool editing,
                                        MarkTelling telling = MarkTelling::Announced);

    // The reference field is being edited while the window's focus is in
    // it: switching windows or opening the field's menu does not leave it.
    // Leaving it with a changed text empties the list; the time and average
    // shown stay as they were. From then on the list belongs to this
    // reference, so leaving again without a change keeps it.
    void E1_Focus(QStringView reference, bool editing);

    QString AvgSpeed(QStringView reference) const;

    BestTimes& bestTimes() noexcept { return LBTopResult; }
    const BestTimes& bestTimes() const noexcept { return LBTopResult; }

    std::optional<Tick> startTick() const noexcept { return StartTick; }
    Tick stopTick() const noexcept { return StopTick; }

private:
    static bool E2_KeyDown(int key) noexcept;
    KeyOutcome E2_KeyFate(const Key& key, const FieldState& field, QStringView reference);
    KeyOutcome E2_KeyPress(const Key& key, const FieldState& field, QString candidate, QStringView reference);
    static KeyOutcome E2_Untimed(Untimed why);
    void E1_Enter(QStringView reference);
    void E1_Exit(QStringView reference);
    std::optional<MarkChange> E2_Mark(QStringView fieldText, QStringView reference, MarkTelling telling);

    QString SavedReference;
    bool m_editing = false;
    bool m_mistyped = false;
    // The key just handled empties a field that holds text: the mark, if
    // any, goes with the reset, which says so.
    bool m_resetting = false;
    // Set by the key that began the attempt, while the field holds what keys
    // typed since.
    std::optional<Tick> StartTick;
    // Why the attempt under way has no start, should it complete so.
    Untimed m_untimed = Untimed::UnknownTime;
    // What the field is to hold once it has applied the last typed key.
    std::optional<QString> m_typed;
    Tick StopTick = 0;
    BestTimes LBTopResult;
    QString m_decimalSeparator;
    Speech m_speech;
};

} // namespace trainer
