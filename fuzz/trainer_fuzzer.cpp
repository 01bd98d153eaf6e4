// Drives the trainer with random sequences of key texts, ticks, Enter,
// Backspace, pastes, reference changes and focus changes, and checks what
// must hold after every step.

#include "BestTimes.h"
#include "Speed.h"
#include "TimeText.h"
#include "Trainer.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using trainer::Tick;

[[noreturn]] void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "trainer_fuzzer: %s %s\n", what, qPrintable(detail));
    std::abort();
}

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
        for (int n = 1 + byte() % 3; n > 0; --n)
            typed += QChar(word());
        return typed;
    }

    // A short text from a few characters that collide often.
    QString reference()
    {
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
    Tick now = 0;
    QHash<QString, std::uint32_t> produced; // time text -> the elapsed time it was made from
    // When the attempt in the field began, by this fuzzer's own account: set
    // by the key typed into the empty field, gone with any text that came
    // without a key.
    std::optional<std::optional<Tick>> began;
    // What the list must hold, kept by this fuzzer in its own way: by the
    // elapsed times the texts were made from.
    QStringList expected;
    int expectedSelection = -1;

    void expectInsertion(const QString& time)
    {
        auto row = expected.indexOf(time);
        if (row < 0) {
            row = 0;
            while (row < expected.size() && produced.value(expected[row]) < produced.value(time))
                ++row;
            expected.insert(row, time);
        }
        expectedSelection = static_cast<int>(row);
        constexpr auto kMax = trainer::BestTimes::kMaxEntries;
        if (expected.size() > kMax) {
            expected.removeAt(kMax);
            if (expectedSelection == kMax)
                expectedSelection = -1;
        }
    }

    void leaveReference(const QString& entered)
    {
        trainer.E1_Exit(reference);
        if (reference != entered) {
            expected.clear();
            expectedSelection = -1;
        }
    }

    // The field's text changed: by the key just typed, or by no key at all
    // (a paste, a drop), which leaves the attempt without a start.
    void setField(const QString& text, bool byKey = false)
    {
        if (text == field)
            return;
        field = text;
        if (!byKey || field.isEmpty())
            began.reset();
        trainer.E2_Change(field);
    }

    // known: whether the key's time is known (an input method's commit
    // before any timestamped event has none).
    void key(int code, const QString& typed, Qt::KeyboardModifiers modifiers = {}, bool known = true)
    {
        const auto startBefore = trainer.startTick();
        const auto fieldBefore = field;
        const auto tick = known ? std::optional<Tick>(now) : std::nullopt;
        const auto outcome = trainer.E2_Key({code, modifiers, typed, tick}, trainer::FieldState::typingAtEnd(field),
                                            reference);
        // Typed at the end, as people type: Backspace takes the last code
        // point, whatever text came with it.
        const bool pair = field.size() > 1 && field.back().isLowSurrogate()
                          && field[field.size() - 2].isHighSurrogate();
        const QString candidate = code == Qt::Key_Backspace
                                      ? field.chopped(std::min<qsizetype>(pair ? 2 : 1, field.size()))
                                      : field + typed;
        const bool timed = began && *began && known;
        // The labels change, and anything is said, only as an attempt ends:
        // the time and the average shown are the ones that came of it.
        const bool ends = outcome.fate == trainer::KeyFate::Complete || outcome.fate == trainer::KeyFate::Untimed;
        if (outcome.timeLabel.has_value() != ends)
            fail("the time shown changed by a key that ended no attempt", typed);
        if (outcome.timeLabel && outcome.timeLabel->shown != outcome.time)
            fail("the time shown is not the attempt's", outcome.timeLabel->shown);
        if (outcome.averageLabel.has_value() != (outcome.fate == trainer::KeyFate::Complete))
            fail("the average shown changed without a completed attempt", typed);
        if (outcome.averageLabel && outcome.averageLabel->shown != trainer.AvgSpeed(reference))
            fail("the average shown is not the list's", outcome.averageLabel->shown);
        if (outcome.fate == trainer::KeyFate::Complete && outcome.said.isEmpty())
            fail("a completed attempt said nothing", outcome.time);
        switch (outcome.fate) {
        case trainer::KeyFate::Pass:
        case trainer::KeyFate::KeepOut:
            if (trainer.startTick() != startBefore)
                fail("a key that is no typing moved the clock", typed);
            return;
        case trainer::KeyFate::Empty:
            setField({});
            return;
        case trainer::KeyFate::Type:
            if (fieldBefore.isEmpty()) {
                if (trainer.startTick() != tick)
                    fail("the first key typed did not start the clock", typed);
                began = tick;
            }
            setField(candidate, true);
            return;
        case trainer::KeyFate::Untimed:
            if (candidate != reference)
                fail("completed without a match", candidate);
            if (timed)
                fail("an attempt typed wholly by keys went untimed", candidate);
            setField({});
            return;
        case trainer::KeyFate::Complete:
            break;
        }
        if (candidate != reference)
            fail("completed without a match", candidate);
        if (!timed)
            fail("an attempt without a start typed by a key was timed", candidate);
        const auto elapsed = trainer::elapsedBetween(**began, trainer.stopTick());
        if (trainer.stopTick() != now)
            fail("the completing key's time is not the stop", outcome.time);
        const auto parsed = trainer::parseTimeText(outcome.time);
        if (!parsed || parsed->count() != elapsed.count())
            fail("time text does not read back", outcome.time);
        produced.insert(outcome.time, elapsed.count());
        expectInsertion(outcome.time);
        setField({});
    }

    void check() const
    {
        const auto& list = trainer.bestTimes();
        const auto& entries = list.entries();
        if (entries.size() > trainer::BestTimes::kMaxEntries)
            fail("more than ten entries");
        for (qsizetype i = 1; i < entries.size(); ++i) {
            if (!(produced.value(entries[i - 1]) < produced.value(entries[i])))
                fail("entries not best first, or repeated", entries.join(u' '));
        }
        if (entries != expected)
            fail("the list is not what insertions and trimming make", entries.join(u' ') + " / " + expected.join(u' '));
        const int selected = list.itemIndex();
        if (selected < -1 || selected >= list.count())
            fail("selection outside the list");
        if (selected != expectedSelection)
            fail("wrong entry selected", QString::number(selected) + " / " + QString::number(expectedSelection));
        for (const auto& entry : entries) {
            const auto made = produced.find(entry);
            const auto parsed = trainer::parseTimeText(entry);
            if (made == produced.end() || !parsed || parsed->count() != *made)
                fail("entry does not read back as the time that made it", entry);
        }
        const auto average = trainer.AvgSpeed(reference);
        if (average == QStringView(trainer::kNoSpeed))
            return;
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
            s.key(code, in.text(), modifiers, in.byte() % 8 != 0);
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
        case 6: { // the reference edited, perhaps changed back, then left
            s.trainer.E1_Enter(s.reference);
            const auto before = s.reference;
            s.reference = in.reference();
            if (in.byte() % 4 == 0)
                s.reference = before;
            s.leaveReference(before);
            break;
        }
        case 7: // text put into the field without a key press
            s.setField(in.byte() % 2 ? s.reference.left(in.byte() % (s.reference.size() + 1)) : in.text());
            break;
        }
        s.check();
    }
    return 0;
}
