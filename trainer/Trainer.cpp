/*
 * Times attempts at typing a reference text and decides what is shown and said of them. E2_Key()
 * predicts the text a key would leave, starts or stops the clock, and keeps the prediction in
 * m_typed. E2_Change() is to follow once the field has changed: text equal to m_typed came from
 * the key, while other text costs the attempt its start. StartTick, m_untimed and m_resetting
 * carry the attempt from one call to the next. The reference side, E1_Change() and E1_Focus(),
 * drops the start or empties the list when the reference changes. KeyListeners::told() stands
 * apart and sorts keys for a masked field.
 */
#include "trainer/Trainer.h"

#include "trainer/Speed.h"
#include "trainer/Texts.h"
#include "trainer/TimeText.h"

#include <QTextBoundaryFinder>
#include <Qt>

#include <algorithm>
#include <iterator>
#include <utility>

namespace trainer {

Trainer::Trainer(QString decimalSeparator, Speech speech)
    : LBTopResult(speech)
    , m_decimalSeparator(std::move(decimalSeparator))
    , m_speech(speech)
{
}

bool mistyped(QStringView fieldText, QStringView reference) noexcept
{
    // With the reference "abc", "ab" is still right, while "abd" and "abcd" are mistyped.
    return !reference.startsWith(fieldText);
}

namespace {

KeyOutcome fated(KeyFate fate)
{
    KeyOutcome outcome;
    outcome.fate = fate;
    return outcome;
}

// Whether a line edit would insert the text: a printable character, a
// formatting one, a private-use one or a whole surrogate pair.
bool insertable(QStringView text) noexcept
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    // Half of a surrogate pair is not printable by itself, so a character beyond the first 65536
    // code points passes only through the pair test.
    return first.isPrint() || first.category() == QChar::Other_Format || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// Unicode's default-ignorable code points: nothing shows them.
bool defaultIgnorable(char32_t c) noexcept
{
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [c](const auto& range) { return range.first <= c && c <= range.second; });
}

template<typename Each>
void forEachCharacter(QStringView text, Each each)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype start = 0;
    while (start < text.size()) {
        finder.setPosition(int(start));
        const auto end = finder.toNextBoundary();
        // The finder gives -1 when it has no further boundary. Taking the end of the text then
        // keeps the loop moving forward and the last slice in range.
        const qsizetype next = end < 0 ? text.size() : end;
        each(text.sliced(start, next - start));
        start = next;
    }
}

} // namespace

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    forEachCharacter(text, [&count](QStringView) { ++count; });
    return count;
}

Label referenceRefused(const QLocale& locale)
{
    const auto reason = texts::referenceTooLong();
    // The number goes in twice: as the locale groups it for the label, and through plain %1, which
    // ignores the locale, for speech.
    return {reason.arg(locale.toString(kMaxReferenceLength)), reason.arg(kMaxReferenceLength)};
}

QString typeable(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    forEachCharacter(text, [&kept](QStringView character) {
        const auto category = character.front().category();
        // Qt counts line and paragraph separators as printable, so insertable() alone would let
        // them through.
        if (!insertable(character) || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return;
        // Standing alone, it is no part of any character.
        const bool pair = character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate();
        const char32_t first = pair ? QChar::surrogateToUcs4(character[0], character[1]) : character[0].unicode();
        // Only an invisible code point that opens a cluster is dropped. A joiner after a letter
        // lies inside the letter's cluster, is not looked at here, and stays.
        if (defaultIgnorable(first))
            character = character.sliced(pair ? 2 : 1);
        kept += character;
    });
    return kept;
}

QString edited(const FieldState& field, int code, QStringView typed)
{
    auto text = field.text;
    const bool erasing = code == Qt::Key_Backspace || code == Qt::Key_Delete;
    if (field.selectionLength > 0) {
        const auto start = std::clamp<qsizetype>(field.selectionStart, 0, text.size());
        // Position and length are cut to the text, so a stale selection cannot reach past its end.
        // In "abcd" with 2 characters selected from 1, typing "x" gives "axd" and Delete gives
        // "ad".
        text.remove(start, std::min(field.selectionLength, text.size() - start));
        if (!erasing)
            text.insert(start, typed);
        return text;
    }
    const auto caret = std::clamp<qsizetype>(field.caret, 0, text.size());
    if (code == Qt::Key_Backspace) {
        if (caret == 0)
            return text;
        // Backspace takes one code point, both halves of a pair included: after "e" with a
        // separate combining accent it removes the accent alone. Delete before that "e" removes
        // the whole cluster.
        const bool pair = caret > 1 && text[caret - 1].isLowSurrogate() && text[caret - 2].isHighSurrogate();
        text.remove(caret - (pair ? 2 : 1), pair ? 2 : 1);
    } else if (code == Qt::Key_Delete) {
        if (caret == text.size())
            return text;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(int(caret));
        const auto next = finder.toNextBoundary();
        text.remove(caret, (next < 0 ? text.size() : next) - caret);
    } else {
        text.insert(caret, typed);
    }
    return text;
}

KeyOutcome Trainer::E2_Key(const Key& key, const FieldState& field, QStringView reference)
{
    auto outcome = E2_KeyFate(key, field, reference);
    // E2_Mark() takes this flag at the next text change. A field that is already empty will not
    // change, so setting the flag for it would silence the mark of some later, unrelated change.
    m_resetting = outcome.emptiesField() && !field.text.isEmpty();
    switch (outcome.fate) {
    case KeyFate::Empty:
        if (!field.text.isEmpty())
            outcome.said = texts::attemptReset(mistyped(field.text, reference));
        break;
    case KeyFate::Complete: {
        // E2_KeyFate() has already offered the new time to the list, so the average is taken from
        // the list as it stands after the attempt.
        auto average = AvgSpeed(reference);
        outcome.said = resultAnnouncement(outcome.time, outcome.placing, average, m_speech);
        // The time says what it is, with the average: flat review reads it
        // so, and "where am I" in the training field may give it.
        outcome.timeLabel = Label{outcome.time, lastResultSummary(outcome.time, average, m_speech)};
        outcome.averageLabel = Label{average, spokenSpeed(average, m_speech)};
        break;
    }
    case KeyFate::Untimed: // E2_Untimed() told it all
    case KeyFate::Type:
    case KeyFate::Pass:
    case KeyFate::KeepOut:
        break;
    }
    return outcome;
}

KeyOutcome Trainer::E2_KeyFate(const Key& key, const FieldState& field, QStringView reference)
{
    // Tested before the modifiers, so Enter drops the attempt with Ctrl or Alt held as well.
    if (E2_KeyDown(key.code)) {
        StartTick.reset();
        m_typed.reset();
        return fated(KeyFate::Empty);
    }
    // AltGr reaches us as no modifier (or a group switch), never as these.
    if (key.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        // Alt with "f" is kept out of the field, and so is Ctrl+Alt with a character. Ctrl alone
        // passes, so the field's own shortcuts work.
        const bool fieldWouldInsert = insertable(key.text) && (key.modifiers & (Qt::AltModifier | Qt::MetaModifier));
        return fated(fieldWouldInsert ? KeyFate::KeepOut : KeyFate::Pass);
    }
    // Backspace and Delete carry no insertable text, so they are let through by code. Passed on as
    // other keys, they would leave no prediction in m_typed, and E2_Change() would take their edit
    // for text not typed.
    const bool erasing = key.code == Qt::Key_Backspace || key.code == Qt::Key_Delete;
    if (!erasing && !insertable(key.text))
        return fated(KeyFate::Pass);
    auto candidate = edited(field, key.code, key.text);
    // Where it removes nothing, it changes nothing, so it starts nothing.
    if (erasing && candidate == field.text)
        return fated(KeyFate::Pass);
    return E2_KeyPress(key, field, std::move(candidate), reference);
}

KeyOutcome Trainer::E2_KeyPress(const Key& key, const FieldState& field, QString candidate, QStringView reference)
{
    // A key that leaves nothing of the text before it starts the clock, at
    // the first key pressed for what it typed.
    if (field.selectionLength == field.text.size() || candidate.isEmpty()) {
        StartTick = candidate.isEmpty() || key.autoRepeat ? std::nullopt : key.begun();
        // The reason is stored even when a start was set; it is read only if the attempt completes
        // without one.
        m_untimed = key.autoRepeat ? Untimed::HeldKey : Untimed::UnknownTime;
    } else if (key.autoRepeat) {
        StartTick.reset();
        m_untimed = Untimed::HeldKey;
    }
    // An empty candidate never completes, even against an empty reference.
    if (candidate.isEmpty() || candidate != reference) {
        m_typed = std::move(candidate);
        return fated(KeyFate::Type);
    }

    m_typed.reset();
    // Taking the start out as it is read ends the attempt, so no later key can complete against
    // the same start.
    const auto start = std::exchange(StartTick, std::nullopt);
    const auto now = key.autoRepeat ? std::nullopt : key.tick;
    if (!start || !now)
        return E2_Untimed(start ? Untimed::UnknownTime : m_untimed);
    StopTick = *now;
    // The subtraction survives a wrap of the counter: a start at 4294967290 and a stop at 300 give
    // 306 ms, "0:306".
    auto time = timeText(elapsedBetween(*start, StopTick));
    auto outcome = fated(KeyFate::Complete);
    outcome.placing = LBTopResult.insert(time);
    outcome.time = std::move(time);
    return outcome;
}

KeyOutcome Trainer::E2_Untimed(Untimed why)
{
    // The time shown goes, and a screen reader hears why.
    auto outcome = fated(KeyFate::Untimed);
    outcome.timeLabel = Label{};
    outcome.said = texts::untimedAttempt(why);
    return outcome;
}

FieldChange Trainer::E2_Change(QStringView fieldText, QStringView reference, MarkTelling telling)
{
    const bool byKey = m_typed && *m_typed == fieldText;
    // The prediction serves one change only. Kept longer, it could make a later undo or paste that
    // brings back the same text pass for typing.
    m_typed.reset();
    if (!byKey) {
        StartTick.reset();
        m_untimed = Untimed::NotTyped;
    }
    FieldChange change;
    change.mark = E2_Mark(fieldText, reference, telling);
    // No key is left to complete it: the attempt ends here, as the keys' own
    // completion would have ended it.
    if (!byKey && !fieldText.isEmpty() && fieldText == reference) {
        change.ended = E2_Untimed(m_untimed);
        // Set after E2_Mark() has run, because that call clears the flag. It is meant for the next
        // change, when the field is emptied.
        m_resetting = true;
    }
    return change;
}

std::optional<MarkChange> Trainer::E2_Mark(QStringView fieldText, QStringView reference, MarkTelling telling)
{
    // Cleared even when the mark stays as it was, so that a reset silences one change at most.
    const bool reset = std::exchange(m_resetting, false);
    const bool now = mistyped(fieldText, reference);
    if (now == m_mistyped)
        return std::nullopt;
    m_mistyped = now;
    MarkChange change{now, {}};
    // ByField covers only a mark that appears; one that goes is still announced, unless a reset
    // took it.
    const bool toldByField = telling == MarkTelling::OnReturn || (now && telling == MarkTelling::ByField);
    if (!reset && !toldByField)
        change.said = now ? texts::mistyped() : texts::mistypeCorrected();
    return change;
}

std::optional<MarkChange> Trainer::E1_Change(QStringView reference, QStringView fieldText, bool editing,
                                             MarkTelling telling)
{
    StartTick.reset();
    m_untimed = Untimed::ReferenceChanged;
    // Outside editing no later exit would notice the change, so the comparison with SavedReference
    // is made at once.
    if (!editing)
        E1_Exit(reference);
    return E2_Mark(fieldText, reference, telling);
}

void Trainer::E1_Focus(QStringView reference, bool editing)
{
    // A repeated report of the same state does nothing; a second entry would otherwise overwrite
    // SavedReference with the half-edited text.
    if (editing == std::exchange(m_editing, editing))
        return;
    editing ? E1_Enter(reference) : E1_Exit(reference);
}

bool Trainer::E2_KeyDown(int key) noexcept
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void Trainer::E1_Enter(QStringView reference)
{
    SavedReference = reference.toString();
}

void Trainer::E1_Exit(QStringView reference)
{
    // Only the text on leaving counts: "abc" changed to "abx" and back to "abc" keeps the list.
    if (reference != SavedReference)
        LBTopResult.clear();
    SavedReference = reference.toString();
}

QString Trainer::AvgSpeed(QStringView reference) const
{
    return averageSpeed(LBTopResult.entries(), characterCount(reference), m_decimalSeparator);
}

ToldAs KeyListeners::told(int code, Qt::KeyboardModifiers modifiers, QStringView text, bool pressed, bool masked,
                          bool numLock)
{
    // Tracked before the check for a masked field, so an Insert or Caps Lock pressed while another
    // widget had the focus still counts as held.
    if (code == Qt::Key_Insert)
        m_insertHeld = pressed;
    else if (code == Qt::Key_CapsLock)
        m_capsLockHeld = pressed;
    if (!masked || !insertable(text))
        return ToldAs::Itself;
    // Control alone types nothing: its shortcuts stay the field's.
    if (m_insertHeld || m_capsLockHeld || (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        || ((modifiers & Qt::KeypadModifier) && !numLock))
        return ToldAs::Command;
    // Reached only when Alt and Meta are up, so Ctrl+Alt with a character has already gone out as
    // a command.
    if (modifiers & Qt::ControlModifier)
        return ToldAs::Itself;
    return ToldAs::StandIn;
}

} // namespace trainer
