// Drives the trainer with random sequences of key texts, ticks, Enter,
// Backspace, pastes, reference changes and focus changes, and checks after
// every step what must hold whatever the steps were.

#include "trainer/BestTimes.h"
#include "trainer/Speed.h"
#include "trainer/TimeText.h"
#include "trainer/Trainer.h"

#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using trainer::Tick;

// Ends by abort(), which the fuzzing engine takes as a crash, so the input that broke a rule is
// reported.
[[noreturn]] void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "trainer_fuzzer: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Reads the fuzzer's bytes as a stream of choices. Past the end byte() gives 0 instead of failing,
// so a step that begins on the last byte can still be finished with zeros.
class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    Tick tick() { return static_cast<Tick>(word() | static_cast<Tick>(word()) << 16); }

    // One to three code units of anything: controls, lone surrogates, pairs.
    QString text()
    {
        QString typed;
        // The count comes from one byte: 1 + byte() % 3 is 1, 2 or 3, so the text is not empty,
        // though it may well be a control character.
        for (int n = 1 + byte() % 3; n > 0; --n)
            typed += QChar(word());
        return typed;
    }

    // A short text from a few characters that collide often.
    QString reference()
    {
        // The two surrogates are separate entries, so a reference may hold a whole pair, half of
        // one, or the halves in the wrong order.
        static const char16_t kPool[] = {u'a', u'b', u':', u'1', u'\x01', u'\b', 0xD83D, 0xDE00};
        QString result;
        for (int n = byte() % 9; n > 0; --n)
            result += QChar(kPool[byte() % std::size(kPool)]);
        return result;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

struct Session
{
    explicit Session(QString decimalSeparator)
        : separator(decimalSeparator)
        , trainer(std::move(decimalSeparator))
    {
    }

    QString separator;
    trainer::Trainer trainer;
    QString reference;
    QString field;
    bool editing = false;
    Tick now = 0;
    // Every time text a completion made, and the mark as the trainer told it.
    QSet<QString> produced;
    // Altered only by what the trainer reports, so a change it fails to report shows up as a
    // difference from the text.
    bool mistyped = false;

    void marked(const std::optional<trainer::MarkChange>& change)
    {
        // A report means a change: telling the same state twice is as wrong as leaving a change
        // out, which the comparison below catches.
        if (change) {
            if (change->mistyped == mistyped)
                fail("the mark was told to change to what it was");
            mistyped = change->mistyped;
        }
        if (mistyped != trainer::mistyped(field, reference))
            fail("the mark is not what the text is", field + " / " + reference);
    }

    // The field's text changed: by the key just typed, or by no key at all
    // (a paste, a drop), which leaves the attempt without a start.
    void setField(const QString& text, bool byKey = false)
    {
        if (text == field)
            return;
        field = text;
        const auto change = trainer.E2_Change(field, reference);
        marked(change.mark);
        if (!byKey && trainer.startTick())
            fail("text that came without a key kept the attempt's start", text);
        // No key is left to complete it: the attempt ends untimed.
        if (change.ended.has_value() != (!byKey && !field.isEmpty() && field == reference))
            fail("text that came without a key made the reference and the attempt went on, or the other way",
                 text);
        if (change.ended) {
            if (change.ended->fate != trainer::KeyFate::Untimed || change.ended->said.isEmpty())
                fail("an attempt ended by text without a key was not told untimed", text);
            setField({});
        }
    }

    // A change may leave the list as it was or empty it, depending on the focus. Taking out or
    // reordering single entries is what the comparison of before and after rules out.
    void setReference(const QString& text)
    {
        if (text == reference)
            return;
        const auto before = trainer.bestTimes().entries();
        reference = text;
        marked(trainer.E1_Change(reference, field, editing));
        const auto after = trainer.bestTimes().entries();
        if (after != before && !after.isEmpty())
            fail("a reference change did more to the list than empty it", after.join(u' '));
    }

    // The parameter is the new focus state and hides the member of the same name, which is the
    // clock.
    void setEditing(bool now)
    {
        const auto before = trainer.bestTimes().entries();
        editing = now;
        trainer.E1_Focus(reference, editing);
        const auto after = trainer.bestTimes().entries();
        // Entering the reference field must leave the list alone; leaving it may empty the list
        // but do nothing else to it.
        if (after != before && (editing || !after.isEmpty()))
            fail("the focus did more to the list than empty it as the reference was left", after.join(u' '));
    }

    // known: whether the key's time is known (an input method's commit
    // before any timestamped event has none).
    // repeated: the window system repeated it while it was held.
    void key(int code, const QString& typed, Qt::KeyboardModifiers modifiers = {}, bool known = true,
             bool repeated = false)
    {
        const auto startBefore = trainer.startTick();
        const auto listBefore = trainer.bestTimes().entries();
        const auto fieldBefore = field;
        const auto tick = known ? std::optional<Tick>(now) : std::nullopt;
        trainer::Key key{code, modifiers, typed, tick};
        key.autoRepeat = repeated;
        const auto outcome = trainer.E2_Key(key, trainer::FieldState::typingAtEnd(field), reference);
        // The key itself starts the attempt it types into the empty field.
        const auto start = fieldBefore.isEmpty() ? tick : startBefore;
        // Typed at the end, as people type: Backspace takes the last code
        // point, whatever text came with it.
        const bool pair = field.size() > 1 && field.back().isLowSurrogate()
                          && field[field.size() - 2].isHighSurrogate();
        const QString candidate = code == Qt::Key_Backspace
                                      ? field.chopped(std::min<qsizetype>(pair ? 2 : 1, field.size()))
                                      : field + typed;
        // The labels change, and anything is said, only as an attempt ends:
        // the time and the average shown are the ones that came of it.
        const bool complete = outcome.fate == trainer::KeyFate::Complete;
        const bool ends = complete || outcome.fate == trainer::KeyFate::Untimed;
        if (outcome.timeLabel.has_value() != ends)
            fail("the time shown changed by a key that ended no attempt", typed);
        if (outcome.timeLabel && outcome.timeLabel->shown != outcome.time)
            fail("the time shown is not the attempt's", outcome.timeLabel->shown);
        if (outcome.averageLabel.has_value() != complete)
            fail("the average shown changed without a completed attempt", typed);
        const auto& entries = trainer.bestTimes().entries();
        if (outcome.averageLabel
            && outcome.averageLabel->shown
                   != trainer::averageSpeed(entries, trainer::characterCount(reference), separator))
            fail("the average shown is not the list's", outcome.averageLabel->shown);
        if (ends && outcome.said.isEmpty())
            fail("a completed attempt said nothing", outcome.time);
        if (!complete && entries != listBefore)
            fail("the list changed without a completed attempt", typed);
        if (ends && candidate != reference)
            fail("completed without a match", candidate);
        switch (outcome.fate) {
        case trainer::KeyFate::Pass:
        case trainer::KeyFate::KeepOut:
            if (trainer.startTick() != startBefore)
                fail("a key that is no typing moved the clock", typed);
            return;
        case trainer::KeyFate::Type:
            if (fieldBefore.isEmpty() && !candidate.isEmpty() && trainer.startTick() != (repeated ? std::nullopt : tick))
                fail("the first key typed did not start the clock, or a held key's repeat did", typed);
            if (repeated && trainer.startTick())
                fail("a held key's repeat typed into an attempt that kept its start", typed);
            setField(candidate, true);
            return;
        case trainer::KeyFate::Untimed:
            if (start && known && !repeated)
                fail("an attempt with a start, completed by a timed key, went untimed", candidate);
            [[fallthrough]];
        case trainer::KeyFate::Empty:
            setField({});
            return;
        case trainer::KeyFate::Complete:
            break;
        }
        // A time only with a start, from the completing key's own time.
        if (!start || !known || repeated || trainer.stopTick() != now)
            fail("a time without a start or a stop of its own", outcome.time);
        const auto parsed = trainer::parseTimeText(outcome.time);
        if (!parsed || parsed->count() != trainer::elapsedBetween(*start, now).count())
            fail("time text does not read back as the time between the keys", outcome.time);
        const auto row = entries.indexOf(outcome.time);
        // A time that did not enter leaves the best selected.
        if (row != outcome.placing.place || trainer.bestTimes().itemIndex() != (row < 0 ? 0 : row))
            fail("the time is not where its placing says, selected", outcome.time);
        if (outcome.placing.equal != listBefore.contains(outcome.time))
            fail("an equal time told where none was listed, or the other way", outcome.time);
        produced.insert(outcome.time);
        setField({});
    }

    // The rules for the list and the average that hold between any two steps, whatever the last
    // step was.
    void check() const
    {
        const auto& list = trainer.bestTimes();
        const auto& entries = list.entries();
        if (entries.size() > trainer::BestTimes::kMaxEntries)
            fail("more entries than the list holds");
        std::optional<std::int64_t> previous;
        for (const auto& entry : entries) {
            const auto parsed = trainer::parseTimeText(entry);
            if (!produced.contains(entry) || !parsed)
                fail("an entry no completion made", entry);
            // Strictly rising times mean both best first and no repeats: 250 may be followed by
            // 251 but not by 250.
            if (previous && !(*previous < parsed->count()))
                fail("entries not best first, or repeated", entries.join(u' '));
            previous = parsed->count();
        }
        const int selected = list.itemIndex();
        if (selected < -1 || selected >= list.count())
            fail("selection outside the list");
        const auto average = trainer.AvgSpeed(reference);
        if (average == QStringView(trainer::kNoSpeed))
            return;
        // For "12,50" the groups are "12", "," and "50". With the separator lost, "1250" still
        // matches, as "1", "2" and "50", and the comparison of the middle group then fails it.
        static const QRegularExpression kFixed(QStringLiteral("^(\\d+)(.+)(\\d\\d)$"));
        const auto match = kFixed.match(average);
        if (!match.hasMatch() || match.captured(2) != separator)
            fail("average is not a number with two decimals", average);
        bool ok = false;
        const double value = (match.captured(1) + u'.' + match.captured(3)).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            fail("average is not finite", average);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    Session s(in.byte() % 2 ? QStringLiteral(",") : QStringLiteral("."));
    s.now = in.tick();
    while (!in.empty()) {
        switch (in.byte() % 8) {
        case 0: // the next character of the reference, as a typist would
        case 1:
            if (s.field.size() < s.reference.size() && s.reference.startsWith(s.field))
                s.key(Qt::Key_unknown, s.reference.mid(s.field.size(), 1 + (in.byte() % 2)));
            else
                s.key(Qt::Key_unknown, in.text());
            break;
        case 2: { // any key, with any modifiers
            static const int kCodes[] = {Qt::Key_unknown, Qt::Key_A, Qt::Key_Tab, Qt::Key_Backtab,
                                         Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Backspace};
            const int code = kCodes[in.byte() % std::size(kCodes)];
            static const Qt::KeyboardModifier kModifiers[] = {Qt::ShiftModifier, Qt::ControlModifier,
                                                              Qt::AltModifier,   Qt::MetaModifier,
                                                              Qt::KeypadModifier, Qt::GroupSwitchModifier};
            const auto bits = in.byte();
            Qt::KeyboardModifiers modifiers;
            for (std::size_t i = 0; i < std::size(kModifiers); ++i) {
                if (bits & 1u << i)
                    modifiers |= kModifiers[i];
            }
            const auto how = in.byte();
            s.key(code, in.text(), modifiers, how % 8 != 0, how % 16 == 1);
            break;
        }
        case 3:
            s.now += in.byte() % 2 ? in.byte() : in.tick();
            break;
        case 4:
            s.key(Qt::Key_Return, QStringLiteral("\r"));
            break;
        case 5:
            s.key(Qt::Key_Backspace, QStringLiteral("\b"));
            break;
        case 6: // the reference field entered or left, or its text changed
            if (in.byte() % 2)
                s.setEditing(!s.editing);
            else
                s.setReference(in.byte() % 4 == 0 ? s.reference.left(s.reference.size() - 1) : in.reference());
            break;
        case 7: // text put into the field without a key press
            s.setField(in.byte() % 2 ? s.reference.left(in.byte() % (s.reference.size() + 1)) : in.text());
            break;
        }
        s.check();
    }
    return 0;
}
