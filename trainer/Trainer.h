#pragma once

#include "BestTimes.h"
#include "Key.h"
#include "Tick.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace trainer {

// Whether the training field's text has gone wrong: it is no beginning of
// the reference, by the same exact comparison that decides a completion.
bool mistyped(QStringView fieldText, QStringView reference) noexcept;

// The longest reference: far past any password or passphrase, and an
// attempt at it is still something a person types in one go (over three
// minutes at a brisk five characters a second).
inline constexpr qsizetype kMaxReferenceLength = 1000;

// What of a reference text keys can type into the training field: line
// breaks, tabs and other control characters, which no key types there
// (Enter empties the field, Tab moves the focus), are left out.
QString typeable(QStringView text);

// What a screen reader says of a completed attempt: its time and the
// average, as the labels show them ("Время 0:459. Средняя скорость 6,35
// символа в секунду."). A figure with a decimal part takes the genitive
// singular, as Russian has it.
QString resultAnnouncement(QStringView time, QStringView average);

// The state and decisions behind the two fields: the window hands in the
// texts, the typed characters and their ticks, and shows what comes back.
class Trainer
{
public:
    explicit Trainer(QString decimalSeparator);

    // A key in the training field, before the field applies it. Typing is
    // what the field inserts (AltGr characters included) and Backspace;
    // Enter and Return empty the field; Tab, shortcuts with Ctrl, and keys
    // without text are not typing, and Alt or Meta with a character is a
    // mnemonic or shortcut the field must not insert; Backspace in the empty
    // field changes nothing and is no typing. The first typed key in
    // the empty field starts the clock; a later one whose text, appended at
    // the end of fieldText whatever the caret, makes the reference completes
    // the attempt, and its time text is then in the list.
    KeyOutcome E2_Key(const Key& key, QStringView fieldText, QStringView reference);

    // The training field's text changed, by a key or otherwise. Text that
    // fills the emptied field without a key (a paste, a drop) starts no
    // attempt, so its completion is timed from nothing and records nothing.
    void E2_Change(QStringView fieldText);

    void E1_Enter(QStringView reference);
    // Leaving the reference field with a changed text empties the list; the
    // time and average shown stay as they were. From then on the list
    // belongs to this reference, so leaving again without a change keeps it.
    void E1_Exit(QStringView reference);

    QString AvgSpeed(QStringView reference) const;

    BestTimes& bestTimes() noexcept { return LBTopResult; }
    const BestTimes& bestTimes() const noexcept { return LBTopResult; }

    std::optional<Tick> startTick() const noexcept { return StartTick; }
    Tick stopTick() const noexcept { return StopTick; }

private:
    static bool E2_KeyDown(int key) noexcept;
    KeyOutcome E2_KeyPress(QStringView fieldText, QStringView typed, QStringView reference, std::optional<Tick> now);

    QString SavedReference;
    // Set by the key that began the attempt, while the field holds its text.
    std::optional<Tick> StartTick;
    Tick StopTick = 0;
    BestTimes LBTopResult;
    QString m_decimalSeparator;
};

} // namespace trainer
