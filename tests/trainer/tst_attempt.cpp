#include "trainer/Speed.h"
#include "trainer/Texts.h"
#include "trainer/Trainer.h"

#include <QRegularExpression>
#include <QTest>

using trainer::Tick;
using trainer::Trainer;

namespace {

using trainer::KeyFate;

// What the training field does with each fate, reduced to what matters here:
// a typed key leaves the text the trainer says it leaves, and the caret
// after what it typed.
struct TrainingField
{
    TrainingField(Trainer& t, QString ref)
        : trainer(t)
        , reference(std::move(ref))
    {
    }

    // Held by reference: the trainer must outlive this field, and tests also call it directly
    // between keys to change the reference or read the list.
    Trainer& trainer;
    // Passed to the trainer with each key and change, so a test that changes the reference
    // mid-attempt has to set it here as well as call E1_Change.
    QString reference;
    QString text;
    qsizetype caret = 0;
    // Means something only while selectionLength is above zero; otherwise an edit takes place at
    // the caret.
    qsizetype selectionStart = 0;
    qsizetype selectionLength = 0;
    // One entry for each completed attempt in the order they came, repeats included, unlike the
    // trainer's own list, which is sorted and holds a time once.
    QStringList times;
    QStringList averages;
    // The outcome of the latest key, or of an attempt that a text change without a key ended,
    // which overwrites it in changed().
    trainer::KeyOutcome last;
    // The mistype mark, and everything a screen reader is told.
    bool mistyped = false;
    // In the order said: what a key's outcome says comes before what the change of text that
    // follows it says.
    QStringList told;
    // How the mark reaches a screen reader.
    trainer::MarkTelling telling = trainer::MarkTelling::Announced;

    trainer::FieldState state() const { return {text, caret, selectionStart, selectionLength}; }

    // A missing tick stands for a key whose time is unknown. With the default code the trainer has
    // just the text and the modifiers to judge the key by.
    KeyFate key(const QString& typed, std::optional<Tick> tick, int code = Qt::Key_unknown,
                Qt::KeyboardModifiers modifiers = {})
    {
        // autoRepeat, composed and firstTick keep their defaults here; tests that need them build
        // the key themselves and call press().
        return press({code, modifiers, typed, tick});
    }

    // The trainer decides on the text as it was before the key, so state() must be read before any
    // edit. The edit and its report through changed() come afterwards, as they would from a real
    // field.
    KeyFate press(const trainer::Key& pressed)
    {
        const auto code = pressed.code;
        const auto typed = pressed.text.toString();
        const auto outcome = trainer.E2_Key(pressed, state(), reference);
        last = outcome;
        if (!outcome.said.isEmpty())
            told << outcome.said;
        // The average is asked for after E2_Key has put the new time in the list, so it already
        // counts this attempt.
        if (outcome.fate == KeyFate::Complete) {
            times << outcome.time;
            averages << trainer.AvgSpeed(reference);
        }
        // Goes through setText so that the trainer hears of the emptied field too; otherwise its
        // mark would still be about the text that is gone.
        if (outcome.emptiesField()) {
            setText({});
        } else if (outcome.fate == KeyFate::Type) {
            // Both values are taken before the edit: the old length tells how much Backspace
            // removed, and a selection, if there is one, is edited from its start wherever the
            // caret is.
            const auto before = text;
            const auto at = selectionLength > 0 ? selectionStart : caret;
            text = trainer::edited(state(), code, typed);
            // Backspace without a selection moves the caret back by what was removed: "abxcd" with
            // the caret at 3 becomes "abcd" with the caret at 2, and at 0 nothing is removed and
            // it stays. Delete, or Backspace over a selection, leaves it at the edit's start.
            // Typed text puts it after itself: "d" at 2 in "abc" gives "abdc" and 3.
            caret = code == Qt::Key_Backspace && selectionLength == 0 ? at - (before.size() - text.size())
                  : code == Qt::Key_Backspace || code == Qt::Key_Delete ? at
                                                                          : at + typed.size();
            selectionLength = 0;
            // A key can be typing and still leave the text equal, such as a selected letter
            // replaced by the same letter; then there is no change to report.
            if (text != before)
                changed();
        }
        return outcome.fate;
    }

    // The caret ends up after the selection, as if it had been dragged from left to right. A
    // length of zero just moves the caret.
    void select(qsizetype start, qsizetype length)
    {
        selectionStart = start;
        selectionLength = length;
        caret = start + length;
    }

    // Any change of the text, as the field reports it.
    void setText(const QString& newText)
    {
        // Compared before the assignment overwrites the old text. The local name hides the method,
        // which is why the call below needs this->.
        const bool changed = newText != text;
        text = newText;
        caret = text.size();
        selectionLength = 0;
        if (changed)
            this->changed();
    }

    // The mark comes only when it differs from what it was, so an absent one leaves mistyped as it
    // stands. An empty said means the mark changed silently.
    void changed()
    {
        const auto change = trainer.E2_Change(text, reference, telling);
        if (const auto& mark = change.mark) {
            mistyped = mark->mistyped;
            if (!mark->said.isEmpty())
                told << mark->said;
        }
        // Text that came without a key ended the attempt. Emptying the field calls this method
        // once more, now with empty text, which ends no attempt, so the recursion stops there.
        if (change.ended) {
            last = *change.ended;
            told << last.said;
            setText({});
        }
    }
};

// A key of a sequence; "\r" and "\b" stand for Return and Backspace.
struct Press
{
    QString typed;
    Tick tick;

    // The text alone picks the code. Other control characters, Escape's "\x1b" among them, go out
    // as Key_unknown, so the trainer has to recognise them by their text.
    int code() const
    {
        return typed == u"\r"     ? Qt::Key_Return
             : typed == u"\b"   ? Qt::Key_Backspace
             : typed == u"\x7f" ? Qt::Key_Delete
                               : Qt::Key_unknown;
    }
};

} // namespace

// Lets these types be columns of a data table, which stores values by metatype. The macro must
// stand outside any namespace and before the tests that use the types.
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(trainer::KeyFate)
Q_DECLARE_METATYPE(trainer::MarkTelling)

class AttemptTest : public QObject
{
    Q_OBJECT

private slots:
    // What the window shows and says after each kind of key: "\r" is Enter,
    // a tick of -1 a key without a time of its own.
    void eachOutcomeSaysWhatFollows_data()
    {
        QTest::addColumn<QString>("keys");
        // One tick for each character of keys; the test indexes this list by the key's position,
        // so a shorter list would be read past its end.
        QTest::addColumn<QList<int>>("ticks");
        // An empty text is different from "-": it means the label was given a new, empty text.
        QTest::addColumn<QString>("timeShown"); // "-": left as it is
        QTest::addColumn<QString>("timeSaid");
        QTest::addColumn<QString>("averageShown");
        QTest::addColumn<QString>("said");
        // 1250 - 1000 is 250 ms, and two characters in a quarter of a second are 8 a second. The
        // first time in an empty list is also the best, hence the words about a new best time.
        QTest::newRow("a completed attempt")
            << "ab" << QList<int>{1000, 1250} << "0:250"
            << QString::fromUtf8("Последний результат. Время 0 секунд 250 миллисекунд. Средняя скорость 8 символов в "
                                 "секунду.")
            << "8,00"
            << QString::fromUtf8("Время 0 секунд 250 миллисекунд. Новое лучшее время. Средняя скорость 8 символов в "
                                 "секунду.");
        // Without the first key's time there is nothing to measure from. The old time is cleared
        // from its label, while the average stays because the list did not change.
        QTest::newRow("an untimed attempt") << "ab" << QList<int>{-1, 1250} << "" << "" << "-"
                                            << trainer::texts::untimedAttempt(trainer::Untimed::UnknownTime);
        QTest::newRow("Enter on a begun attempt")
            << "a\r" << QList<int>{1000, 1100} << "-" << "" << "-" << QString::fromUtf8("Попытка сброшена");
        // One sentence covers both the reset and the mark's removal, so the listener does not hear
        // of the correction separately.
        QTest::newRow("Enter on a mistype") << "x\r" << QList<int>{1000, 1100} << "-" << "" << "-"
                                            << QString::fromUtf8("Попытка сброшена, отметка опечатки снята");
        // There is no attempt to throw away, so nothing is said.
        QTest::newRow("Enter in the empty field") << "\r" << QList<int>{1000} << "-" << "" << "-" << "";
        QTest::newRow("a typed key") << "a" << QList<int>{1000} << "-" << "" << "-" << "";
    }

    void eachOutcomeSaysWhatFollows()
    {
        QFETCH(QString, keys);
        QFETCH(QList<int>, ticks);
        QFETCH(QString, timeShown);
        QFETCH(QString, timeSaid);
        QFETCH(QString, averageShown);
        QFETCH(QString, said);
        // The language is named because the expected sentences are Russian; the comma is the
        // decimal separator in "8,00".
        Trainer trainer(",", trainer::Speech::Russian);
        TrainingField field(trainer, "ab");
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // Negative numbers can't be ticks, so -1 is free to mean an absent time in a column of
            // plain ints.
            const auto tick = ticks[i] < 0 ? std::nullopt : std::optional<Tick>(ticks[i]);
            field.key(keys.mid(i, 1), tick, keys[i] == u'\r' ? Qt::Key_Return : Qt::Key_unknown);
        }
        const auto& outcome = field.last;
        // Presence is compared first, so the label is opened only where there is one, and a label
        // that appears or is missing fails here rather than going unnoticed.
        QCOMPARE(outcome.timeLabel.has_value(), timeShown != "-");
        if (outcome.timeLabel) {
            QCOMPARE(outcome.timeLabel->shown, timeShown);
            QCOMPARE(outcome.timeLabel->said, timeSaid);
        }
        QCOMPARE(outcome.averageLabel.has_value(), averageShown != "-");
        if (outcome.averageLabel) {
            QCOMPARE(outcome.averageLabel->shown, averageShown);
            // The spoken average must come from the very text shown, so the label and the screen
            // reader can't give different numbers.
            QCOMPARE(outcome.averageLabel->said, trainer::spokenSpeed(averageShown, trainer::Speech::Russian));
        }
        QCOMPARE(outcome.said, said);
    }

    void keySequences_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QList<Press>>("keys");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("field");

        // 350 - 100 is 250 ms; the middle key's tick plays no part.
        QTest::newRow("timed from the first key to the completing key")
            << "abc" << QList<Press>{{"a", 100}, {"b", 200}, {"c", 350}} << QStringList{"0:250"} << "";
        // The pause between attempts counts for neither: the second runs from 1000 to 3045, which
        // is 2045 ms.
        QTest::newRow("the next key after a completion starts the next attempt")
            << "ab" << QList<Press>{{"a", 0}, {"b", 10}, {"a", 1000}, {"b", 3045}}
            << QStringList{"0:010", "2:045"} << "";
        // The same key both starts and stops the clock, so each difference is zero. Here the three
        // equal times are those told as the attempts ended, not entries of the best list.
        QTest::newRow("a one-character reference completes at its one key, in no time")
            << "a" << QList<Press>{{"a", 1}, {"a", 2}, {"a", 3}} << QStringList{"0:000", "0:000", "0:000"} << "";
        // The field and the reference are equal before any key, yet that completes nothing, and
        // once something is typed they differ for good.
        QTest::newRow("an empty reference never completes")
            << "" << QList<Press>{{"a", 1}, {"b", 2}} << QStringList{} << "ab";
        QTest::newRow("case must match") << "Abc" << QList<Press>{{"a", 1}, {"b", 2}, {"c", 3}} << QStringList{}
                                          << "abc";
        // The second "a" stays in the text, so "aab" is compared with "ab" although the last two
        // characters would match.
        QTest::newRow("a wrong character keeps the attempt from completing")
            << "ab" << QList<Press>{{"a", 1}, {"a", 2}, {"b", 3}} << QStringList{} << "aab";
        QTest::newRow("Enter empties the field and the next key restarts the clock")
            << "abc" << QList<Press>{{"a", 0}, {"b", 100}, {"\r", 200}, {"a", 1000}, {"b", 1100}, {"c", 1500}}
            << QStringList{"0:500"} << "";
        // The attempt still has its "a" when the wrong key is taken back, so the time runs from
        // 100 to 400 and includes the mistake.
        QTest::newRow("Backspace takes back a wrong key and the clock runs on")
            << "ab" << QList<Press>{{"a", 100}, {"x", 200}, {"\b", 300}, {"b", 400}} << QStringList{"0:300"} << "";
        // The text is empty again at 200, so the "a" at 300 is a first key and the time is 700 -
        // 300.
        QTest::newRow("Backspace to an empty field restarts the clock")
            << "ab" << QList<Press>{{"a", 100}, {"\b", 200}, {"a", 300}, {"b", 700}} << QStringList{"0:400"} << "";
        // The 32-bit tick runs out at 4294967296: 296 ms remain before it and 1704 follow, 2000 in
        // all. Unsigned subtraction gives this by itself; a comparison of which tick is larger
        // would not.
        QTest::newRow("the tick wraps mid-attempt")
            << "ab" << QList<Press>{{"a", 4294967000u}, {"b", 1704}} << QStringList{"2:000"} << "";
        // The part before the colon is whole seconds and does not roll over into minutes: 61005 ms
        // is 61 and 005.
        QTest::newRow("a minute keeps its seconds")
            << "ab" << QList<Press>{{"a", 0}, {"b", 61005}} << QStringList{"61:005"} << "";
        QTest::newRow("two keys in one millisecond")
            << "ab" << QList<Press>{{"a", 5}, {"b", 5}} << QStringList{"0:000"} << "";
        QTest::newRow("a Cyrillic last letter completes") << QString::fromUtf16(u"пароль")
            << QList<Press>{{QString::fromUtf16(u"п"), 0}, {QString::fromUtf16(u"а"), 1}, {QString::fromUtf16(u"р"), 2}, {QString::fromUtf16(u"о"), 3}, {QString::fromUtf16(u"л"), 4}, {QString::fromUtf16(u"ь"), 9}}
            << QStringList{"0:009"} << "";
        // The emoji is two code units in one key's text, so neither half may be taken for a key or
        // a mistype of its own.
        QTest::newRow("a character outside the BMP arrives as one key")
            << QString::fromUtf16(u"a\U0001F600") << QList<Press>{{"a", 0}, {QString::fromUtf16(u"\U0001F600"), 20}}
            << QStringList{"0:020"} << "";
        // Three characters arrive with one tick, and the attempt ends at that tick: 70 - 0.
        QTest::newRow("an input method commits several characters at once")
            << "abcd" << QList<Press>{{"a", 0}, {"bcd", 70}} << QStringList{"0:070"} << "";
        QTest::newRow("one commit of the whole reference completes it")
            << "abcd" << QList<Press>{{"abcd", 70}, {"abcd", 90}} << QStringList{"0:000", "0:000"} << "";
        // Keys without text, such as a lone Shift, must not start the clock at 0; the time is
        // counted from the "a" at 100.
        QTest::newRow("a key without text types nothing and starts nothing")
            << "ab" << QList<Press>{{"", 0}, {"a", 100}, {"", 150}, {"b", 300}} << QStringList{"0:200"} << "";
        // Were either control character put into the text, "ab" could not be reached. Delete comes
        // with the caret at the end, where it has nothing to remove; inside the text it does edit.
        QTest::newRow("Escape and Delete are no typing")
            << "ab" << QList<Press>{{"\x1b", 0}, {"a", 100}, {"\x7f", 150}, {"b", 300}} << QStringList{"0:200"}
            << "";
    }

    void keySequences()
    {
        QFETCH(QString, reference);
        QFETCH(QList<Press>, keys);
        QFETCH(QStringList, times);
        QFETCH(QString, field);

        Trainer trainer(",");
        TrainingField e2(trainer, reference);
        for (const auto& key : keys)
            e2.key(key.typed, key.tick, key.code());
        // The times alone would not show a field left full after a completion, or a wrong text
        // that merely failed to complete, so the remaining text is compared too.
        QCOMPARE(e2.times, times);
        QCOMPARE(e2.text, field);
    }

    // The mark and the completion compare alike: exactly, code unit by code
    // unit.
    void mistypedText_data()
    {
        // Calls the comparison directly, without keys, so the rule for the mark is pinned down
        // apart from when the mark is told.
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mistyped");

        QTest::newRow("an empty field") << "abc" << "" << false;
        // Text counts as right while the reference begins with it, so an unfinished attempt
        // carries no mark.
        QTest::newRow("a beginning") << "abc" << "ab" << false;
        QTest::newRow("the whole reference") << "abc" << "abc" << false;
        QTest::newRow("a wrong first character") << "abc" << "x" << true;
        QTest::newRow("a wrong character after a right one") << "abc" << "ax" << true;
        QTest::newRow("right, then wrong again") << "abc" << "abx" << true;
        // The reference begins the text here, not the other way round; a longer text can't lead to
        // a completion without taking something back.
        QTest::newRow("past the end") << "abc" << "abcd" << true;
        QTest::newRow("case differs") << "Abc" << "a" << true;
        // U+0440 looks like a Latin p but is another code unit, so an attempt that looks right on
        // the screen would not complete.
        QTest::newRow("a Cyrillic look-alike") << "pass" << QString::fromUtf16(u"\u0440") << true;
        // Both sides look like the same accented letter. They would be equal after Unicode
        // normalisation, so this row fails if either side is ever normalised.
        QTest::newRow("a decomposed accent") << QString::fromUtf16(u"\u00e9") << QString::fromUtf16(u"e\u0301")
                                             << true;
        QTest::newRow("anything against an empty reference") << "" << "a" << true;
    }

    void mistypedText()
    {
        QFETCH(QString, reference);
        QFETCH(QString, text);
        QFETCH(bool, mistyped);
        QCOMPARE(trainer::mistyped(text, reference), mistyped);
    }

    // What a screen reader is told as the text goes wrong and right, and as
    // Enter throws an attempt away: "\r" is Enter, "\b" Backspace. Where the
    // field's description says the mark as it comes, it is not told again.
    void whatIsToldOfTheMark_data()
    {
        QTest::addColumn<bool>("markSaid");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("mistyped");
        QTest::addColumn<QStringList>("told");

        const auto mark = trainer::texts::mistyped();
        const auto corrected = trainer::texts::mistypeCorrected();
        // Each row is made twice, and the suffix keeps the names apart. Only the coming of the
        // mark depends on markSaid: a correction and a reset are told either way.
        for (const bool markSaid : {false, true}) {
            // Fills the first column and hands the row back, so the caller adds the other three.
            const auto row = [markSaid](const char* name) -> QTestData& {
                return QTest::addRow("%s%s", name, markSaid ? ", the mark said by the field" : "") << markSaid;
            };
            const auto coming = markSaid ? QStringList{} : QStringList{mark};
            row("a mistype") << QString("ax") << true << coming;
            // Taking back the "x" leaves "a", which the reference begins with, so the mark goes
            // and that is told even where its coming was left to the field.
            row("a mistype, and Backspace") << QString("ax\b") << false << coming + QStringList{corrected};
            // The Backspace leaves "ax", still wrong. The mark came at "x" and has not changed
            // since, so it is told once and no correction follows.
            row("a second wrong key keeps the mark") << QString("axy\b") << true << coming;
            // The reset's text with true already says that the mark is gone; a separate correction
            // after it would say the same thing twice.
            row("Enter on a mistype") << QString("ax\r") << false
                                      << coming + QStringList{trainer::texts::attemptReset(true)};
            row("Enter on a right beginning") << QString("ab\r") << false
                                              << QStringList{trainer::texts::attemptReset(false)};
            row("Enter in the empty field, then a mistype") << QString("\rx") << true << coming;
            row("a completed attempt") << QString("abc") << false << QStringList{};
        }
    }

    void whatIsToldOfTheMark()
    {
        QFETCH(QString, keys);
        QFETCH(bool, markSaid);
        QFETCH(bool, mistyped);
        QFETCH(QStringList, told);
        Trainer trainer(",");
        TrainingField e2(trainer, "abc");
        e2.telling = markSaid ? trainer::MarkTelling::ByField : trainer::MarkTelling::Announced;
        Tick time = 0;
        // The tick is raised before it is used, so the keys come at 100, 200 and so on. Their
        // exact values don't matter to the mark.
        for (const QChar key : keys) {
            const int code = key == u'\b' ? Qt::Key_Backspace : key == u'\r' ? Qt::Key_Return : Qt::Key_unknown;
            e2.key(key, time += 100, code);
        }
        QCOMPARE(e2.mistyped, mistyped);
        // A completion says its result; the rest is about the mark.
        QCOMPARE(e2.told.filter(QRegularExpression("^(?!Время)")), told);
    }

    // The notice shows the number grouped as the locale groups it; what is
    // said has it as digits alone.
    void aRefusedReferenceSaysWhy_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia);
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    }

    void aRefusedReferenceSaysWhy()
    {
        QFETCH(QLocale, locale);
        const auto reason = trainer::texts::referenceTooLong();
        const auto refusal = trainer::referenceRefused(locale);
        // With no separator the shown and the spoken number would be the same text, and the two
        // comparisons below could not tell them apart.
        QVERIFY(!locale.groupSeparator().isEmpty());
        // The number is put together by hand from the locale's separator, so the expected text
        // does not rest on the same formatting call as the refusal.
        QCOMPARE(refusal.shown, reason.arg(QString("1") + locale.groupSeparator() + "000"));
        QCOMPARE(refusal.said, reason.arg("1000"));
    }

    // A reference changed under the training field's text marks it anew.
    // Typed in the reference field, it is not told: "Опечатка" there would
    // seem to be about the reference; the training field's description
    // tells it when the person comes back.
    void aChangedReferenceMarksAnew_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<trainer::MarkTelling>("telling");
        QTest::addColumn<bool>("told");
        QTest::newRow("edited in its field") << true << trainer::MarkTelling::OnReturn << false;
        QTest::newRow("set from outside its field, the training field focused") << false
                                                                                << trainer::MarkTelling::Announced << true;
        QTest::newRow("set from outside its field, the training field not focused")
            << false << trainer::MarkTelling::OnReturn << false;
    }

    void aChangedReferenceMarksAnew()
    {
        QFETCH(bool, editing);
        QFETCH(trainer::MarkTelling, telling);
        QFETCH(bool, told);
        Trainer trainer(",");
        TrainingField e2(trainer, "abc");
        e2.key("a", 0);
        e2.key("b", 10);
        // "ab" begins "abc", so there is no mark yet and the next change of the reference has one
        // to bring.
        QVERIFY(!e2.mistyped);
        // "axc" does not begin with the typed "ab", so the mark comes without a key in the
        // training field. The result carries it even when nothing is to be said.
        auto mark = trainer.E1_Change(u"axc", u"ab", editing, telling);
        QVERIFY(mark && mark->mistyped);
        QCOMPARE(mark->said, told ? trainer::texts::mistyped() : QString());
        // "ab" is wrong against "axd" as well. The mark stays as it was, so there is no change to
        // return.
        QVERIFY(!trainer.E1_Change(u"axd", u"ab", editing, telling));
        // "abd" begins with "ab" again, so the mark goes, and its removal is told under the same
        // conditions as its coming.
        mark = trainer.E1_Change(u"abd", u"ab", editing, telling);
        QVERIFY(mark && !mark->mistyped);
        QCOMPARE(mark->said, told ? trainer::texts::mistypeCorrected() : QString());
    }

    // What a pasted or dropped reference keeps.
    void typeableText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");

        QTest::newRow("plain") << "abc" << "abc";
        // All three kinds of line break go and leave nothing in their place, not even a space, so
        // the lines run together.
        QTest::newRow("line breaks") << "ab\ncd\r\nef\r" << "abcdef";
        QTest::newRow("tabs") << "\ta\tb" << "ab";
        // The literal is split because a hex escape takes every hex digit that follows it: "\x01b"
        // in one piece would be the single character 0x1B instead of 0x01 and a "b".
        QTest::newRow("other control characters") << "a\x01" "b\x7f" "\x1b" << "ab";
        QTest::newRow("Unicode's line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029c") << "abc";
        // A no-break space is a space like the others here: it stays, also at the ends, so nothing
        // is trimmed.
        QTest::newRow("spaces stay") << QString::fromUtf16(u" a b\u00a0c ") << QString::fromUtf16(u" a b\u00a0c ");
        QTest::newRow("a character outside the BMP stays") << QString::fromUtf16(u"a\U0001F600b")
                                                           << QString::fromUtf16(u"a\U0001F600b");
        // The halves are built from QChar because a string literal can't hold an unpaired
        // surrogate. The pair in the row above stays whole, so the filter has to look at
        // neighbours.
        QTest::newRow("a lone surrogate goes") << "a" + QString(QChar(0xd800)) + "b" + QChar(0xdc00) << "ab";
        // An invisible character that shapes the text before it is kept. The zero-width space and
        // the direction marks further down are invisible too, but go.
        QTest::newRow("a joiner stays") << QString::fromUtf16(u"a\u200db") << QString::fromUtf16(u"a\u200db");
        QTest::newRow("a Persian keyboard's non-joiner stays")
            << QString::fromUtf16(u"\u0645\u06cc\u200c\u0634\u0648\u062f")
            << QString::fromUtf16(u"\u0645\u06cc\u200c\u0634\u0648\u062f");
        QTest::newRow("an emoji's variation selector stays") << QString::fromUtf16(u"a\u2764\ufe0f")
                                                             << QString::fromUtf16(u"a\u2764\ufe0f");
        QTest::newRow("a flag's tags stay")
            << QString::fromUtf16(u"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")
            << QString::fromUtf16(u"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
        QTest::newRow("a zero-width space goes") << QString::fromUtf16(u"abc\u200b") << "abc";
        QTest::newRow("a byte order mark goes") << QString::fromUtf16(u"\ufeffabc") << "abc";
        QTest::newRow("a soft hyphen goes") << QString::fromUtf16(u"ab\u00adc") << "abc";
        QTest::newRow("direction marks and embeddings go") << QString::fromUtf16(u"\u200fab\u202ac\u202c\u200e")
                                                            << "abc";
        QTest::newRow("a word joiner goes") << QString::fromUtf16(u"a\u2060b") << "ab";
        // The same character stays between two Persian letters above. Here it stands first, with
        // nothing before it, so the place decides and not the character alone.
        QTest::newRow("a non-joiner with nothing to join goes") << QString::fromUtf16(u"\u200cab") << "ab";
        QTest::newRow("Cyrillic") << QString::fromUtf16(u"пароль\n") << QString::fromUtf16(u"пароль");
    }

    void typeableText()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(trainer::typeable(text), kept);
    }

    void charactersAreWhatAPersonSees_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("characters");

        QTest::newRow("nothing") << "" << 0;
        QTest::newRow("letters") << "abc" << 3;
        QTest::newRow("an emoji") << QString::fromUtf16(u"\U0001F600") << 1;
        QTest::newRow("a letter and two emoji") << QString::fromUtf16(u"a\U0001F600\U0001F600") << 3;
        // Two regional indicators are four code units and two code points but one flag, so neither
        // of those counts would give 1.
        QTest::newRow("a flag of two regional indicators") << QString::fromUtf16(u"\U0001F1F7\U0001F1FA") << 1;
        // Three emoji of two code units each and two joiners make eight code units, seen as one
        // picture.
        QTest::newRow("a family joined by zero-width joiners")
            << QString::fromUtf16(u"\U0001F468\u200d\U0001F469\u200d\U0001F467") << 1;
        // The base letter and its two accents are one character and the "x" is the second, though
        // the string has four code units.
        QTest::newRow("a letter with two combining accents") << QString::fromUtf16(u"e\u0301\u0323x") << 2;
        QTest::newRow("a precomposed letter") << QString::fromUtf16(u"\u00e9") << 1;
        QTest::newRow("a Hangul syllable of jamo") << QString::fromUtf16(u"\u1112\u1161\u11ab") << 1;
        // Text segmentation keeps this pair together as one character, so the count is not two.
        QTest::newRow("CR LF") << "\r\n" << 1;
    }

    void charactersAreWhatAPersonSees()
    {
        QFETCH(QString, text);
        QFETCH(int, characters);
        // The column is an int, and QCOMPARE wants both sides of one type, hence the conversion.
        QCOMPARE(trainer::characterCount(text), qsizetype(characters));
    }

    void speedCountsCharacters()
    {
        // "a" and two emoji in one second: three characters a second, not
        // five code units.
        const auto reference = QString::fromUtf16(u"a\U0001F600\U0001F600");
        Trainer trainer(",");
        TrainingField e2(trainer, reference);
        e2.key("a", 0);
        e2.key(QString::fromUtf16(u"\U0001F600"), 500);
        e2.key(QString::fromUtf16(u"\U0001F600"), 1000);
        QCOMPARE(e2.times, QStringList{"1:000"});
        QCOMPARE(e2.averages, QStringList{"3,00"});
    }

    void longestReferenceIsTypedAndCompleted()
    {
        // As long as the trainer allows. Since one letter is repeated, a completion that came too
        // early would leave a different time or a field that is not empty.
        const QString reference(trainer::kMaxReferenceLength, u'k');
        Trainer trainer(",");
        TrainingField e2(trainer, reference);
        for (Tick tick = 0; tick < Tick(trainer::kMaxReferenceLength); ++tick)
            e2.key("k", 1000 + 2 * tick);
        // Keys come 2 ms apart from 1000, the last at 1000 + 2 * 999 = 2998, which is 1998 ms
        // after the first.
        QCOMPARE(e2.times, QStringList{"1:998"});
        QCOMPARE(e2.averages, QStringList{"500,50"}); // 1,000 characters in 1.998 s
        QVERIFY(e2.text.isEmpty());
    }

    // Keys typed at the end, 100 ms apart; then the caret or the selection
    // is set as the arrows, Home or Ctrl+A leave it, and one more key comes.
    void theKeyGoesWhereTheCaretIs_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selected"); // characters selected before the caret
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("times");
        // Splitting at the empty string gives single characters but also an empty piece at each
        // end; skipping empty parts drops those, so they don't become keys without text.
        const auto keys = [](QStringView text) { return text.toString().split(QString(), Qt::SkipEmptyParts); };

        // The "d" goes in at 2, between "b" and "c". A trainer that simply added it to the end
        // would see "abcd" and complete wrongly.
        QTest::newRow("Left, then the last letter") << "abcd" << keys(u"abc") << 2 << 0 << "d" << "abdc"
                                                    << QStringList{};
        // The selection covers the three letters before the caret, so "d" replaces the lot and
        // stands alone.
        QTest::newRow("Ctrl+A, then the last letter") << "abcd" << keys(u"abc") << 3 << 3 << "d" << "d"
                                                      << QStringList{};
        // The keys come at 100, 200 and 300 and the "a" at 400, making "abcd". The clock started
        // with the first key typed, not with the first letter of the reference, so the time is 300
        // ms.
        QTest::newRow("Home, then the first letter") << "abcd" << keys(u"bcd") << 0 << 0 << "a" << ""
                                                     << QStringList{"0:300"};
        // The "x" typed at 400 is selected and replaced at 500. The rest of the text stays, so the
        // attempt keeps its start at 100.
        QTest::newRow("the wrong last letter selected, then the right one")
            << "abcd" << keys(u"abcx") << 4 << 1 << "d" << "" << QStringList{"0:400"};
        QTest::newRow("keypad Home with NumLock off, then the last digit")
            << "123" << keys(u"12") << 0 << 0 << "3" << "312" << QStringList{};
        // An edit that removes text can complete an attempt as well: five keys to 500, then Delete
        // at 600 leaves "abcd", 500 ms after the first.
        QTest::newRow("Delete takes out the wrong letter") << "abcd" << keys(u"abxcd") << 2 << 0 << "\x7f" << ""
                                                           << QStringList{"0:500"};
        QTest::newRow("Backspace takes out the wrong letter") << "abcd" << keys(u"abxcd") << 3 << 0 << "\b" << ""
                                                              << QStringList{"0:500"};
        // Nothing is removed, so the attempt neither completes nor loses its text, and the key
        // must not be entered as a character.
        QTest::newRow("Delete at the end changes nothing") << "abcd" << keys(u"abc") << 3 << 0 << "\x7f" << "abc"
                                                          << QStringList{};
        QTest::newRow("Backspace at the start changes nothing") << "abcd" << keys(u"abc") << 0 << 0 << "\b" << "abc"
                                                               << QStringList{};
        // With the caret at 2, Delete has to take the "e" and its accent together, two code units,
        // to leave "abc". Taking just one would leave the accent behind and complete nothing.
        QTest::newRow("Delete takes a letter with its combining accent")
            << "abc" << QStringList{"a", "b", "e", QString::fromUtf16(u"\u0301"), "c"} << 2 << 0 << "\x7f" << ""
            << QStringList{"0:500"};
    }

    void theKeyGoesWhereTheCaretIs()
    {
        QFETCH(QString, reference);
        QFETCH(QStringList, typed);
        QFETCH(int, caret);
        QFETCH(int, selected);
        QFETCH(QString, key);
        QFETCH(QString, field);
        QFETCH(QStringList, times);

        Trainer trainer(",");
        TrainingField e2(trainer, reference);
        Tick tick = 0;
        for (const auto& typedKey : typed)
            e2.key(typedKey, tick += 100);
        // The column counts the characters before the caret, so the selection starts that many
        // places back; zero gives a bare caret.
        e2.select(caret - selected, selected);
        // Made as a Press so that "\b" and "\x7f" get their key codes.
        const Press last{key, tick + 100};
        e2.key(last.typed, last.tick, last.code());
        QCOMPARE(e2.text, field);
        QCOMPARE(e2.times, times);
    }

    // The "a" at 1260 replaces the whole text, so nothing of the first attempt is left and the
    // clock starts there. The "f" comes at 1560, 300 ms later; had the start of the first "z" been
    // kept, the time would be 1560 ms.
    void retypingOverASelectionStartsAtTheKeyThatReplacedIt()
    {
        Trainer trainer(",");
        TrainingField e2(trainer, "abcdef");
        e2.key("z", 0);
        e2.key("z", 100);
        e2.key("z", 200);
        e2.select(0, 3);
        Tick tick = 1200;
        for (const auto& c : QStringList{"a", "b", "c", "d", "e", "f"})
            e2.key(c, tick += 60);
        QCOMPARE(e2.times, QStringList{"0:300"});
    }

    void anAttemptWithoutATimedStartRecordsNothing_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("lastFate");

        // Steps on the reference "abc", one letter a step: a key typed at
        // the next tick, "?" a key whose time is unknown (an input method's
        // commit before any timestamped event), "P" "ab" pasted over the
        // field, "<" Backspace, "=" Return.
        QTest::newRow("typed from the first key") << "abc" << QStringList{"0:200"} << "complete";
        QTest::newRow("pasted into the empty field, then the last key") << "Pc" << QStringList{} << "untimed";
        QTest::newRow("pasted after Backspace emptied the field") << "a<Pc" << QStringList{} << "untimed";
        QTest::newRow("Backspace in the empty field, then pasted") << "<Pc" << QStringList{} << "untimed";
        QTest::newRow("pasted after Return emptied the field") << "ab=Pc" << QStringList{} << "untimed";
        QTest::newRow("pasted after a completed attempt") << "abcPc" << QStringList{"0:200"} << "untimed";
        // The "a" had a tick, but the paste came without a key, so the start is dropped even
        // though the text is a right beginning.
        QTest::newRow("pasted over a started attempt, which is then not all typed") << "aPc" << QStringList{}
                                                                                  << "untimed";
        QTest::newRow("first key at an unknown time") << "?bc" << QStringList{} << "untimed";
        // A known start isn't enough: the time ends at the completing key's own tick, and that one
        // has none.
        QTest::newRow("last key at an unknown time") << "ab?" << QStringList{} << "untimed";
        // The untimed attempt empties the field, so the next "a" is a first key again, and "c"
        // follows it by two steps of 100.
        QTest::newRow("the next attempt after an untimed one is timed") << "Pcabc" << QStringList{"0:200"}
                                                                         << "complete";
    }

    void anAttemptWithoutATimedStartRecordsNothing()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, times);
        QFETCH(QString, lastFate);

        Trainer trainer(",");
        TrainingField e2(trainer, "abc");
        KeyFate fate = KeyFate::Pass;
        Tick tick = 1000;
        for (QChar step : steps) {
            // Raised for a paste too, so a step's tick depends on its place alone: "abc" is typed
            // at 1100, 1200 and 1300.
            tick += 100;
            // Straight to the text, without E2_Key: this is what makes it a paste for the trainer.
            // It replaces whatever was in the field.
            if (step == u'P')
                e2.setText("ab");
            else if (step == u'?')
                fate = e2.key(e2.reference.mid(e2.text.size(), 1), std::nullopt);
            else if (step == u'<')
                fate = e2.key("\b", tick, Qt::Key_Backspace);
            else if (step == u'=')
                fate = e2.key("\r", tick, Qt::Key_Return);
            else
                fate = e2.key(step, tick);
        }
        QCOMPARE(e2.times, times);
        // A paste does not set fate, but each row ends with a key, so this is the fate of the
        // completing one.
        QCOMPARE(fate, lastFate == u"complete" ? KeyFate::Complete : KeyFate::Untimed);
        QVERIFY(e2.text.isEmpty());
        // The list can be compared with the times told because a row has at most one; more would
        // come sorted and without repeats.
        QCOMPARE(trainer.bestTimes().entries(), times);
    }

    // Text composed of several keys: a dead key's character, an input
    // method's commit after its composition. -1: a time unknown.
    void composedTextStartsAtItsFirstKey_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("before"); // typed at 100 first, if anything
        QTest::addColumn<QString>("composed");
        QTest::addColumn<int>("firstKey");
        QTest::addColumn<int>("lastKey");
        QTest::addColumn<QString>("after"); // typed at 1500 last, if anything
        QTest::addColumn<QStringList>("times");

        // The commit arrives at 900, but the composition began at 200, and that is when the person
        // started typing: 700 ms. Taking the commit's own tick as the start would give zero.
        QTest::newRow("a commit of the whole reference, from its composition's first key")
            << QString::fromUtf16(u"你好") << "" << QString::fromUtf16(u"你好") << 200 << 900 << "" << QStringList{"0:700"};
        // The start is the dead key at 300 and the last letter comes at 1500, so the time is 1200
        // ms, not the 1050 counted from the commit at 450.
        QTest::newRow("a dead key's character begins the attempt at the dead key")
            << QString::fromUtf16(u"éa") << "" << QString::fromUtf16(u"é") << 300 << 450 << "a" << QStringList{"1:200"};
        // The attempt already runs from 100, so the composition's first key at 300 is ignored and
        // the time is 450 - 100.
        QTest::newRow("a character composed mid-attempt keeps the attempt's start")
            << QString::fromUtf16(u"aé") << "a" << QString::fromUtf16(u"é") << 300 << 450 << "" << QStringList{"0:350"};
        // The commit's tick is known but must not stand in for the missing one, or the attempt
        // would seem to have taken no time.
        QTest::newRow("a composition begun at an unknown time leaves the attempt untimed")
            << "ab" << "" << "ab" << -1 << 900 << "" << QStringList{};
        QTest::newRow("the key that completes a composition at an unknown time, too")
            << "ab" << "" << "ab" << 200 << -1 << "" << QStringList{};
    }

    void composedTextStartsAtItsFirstKey()
    {
        QFETCH(QString, reference);
        QFETCH(QString, before);
        QFETCH(QString, composed);
        QFETCH(int, firstKey);
        QFETCH(int, lastKey);
        QFETCH(QString, after);
        QFETCH(QStringList, times);
        const auto tick = [](int t) { return t < 0 ? std::nullopt : std::optional<Tick>(Tick(t)); };

        Trainer trainer(",");
        TrainingField e2(trainer, reference);
        if (!before.isEmpty())
            e2.key(before, 100);
        // Its tick is when the text arrived and firstTick when the first key of the composition
        // was pressed; a tick below zero becomes an absent one for either.
        trainer::Key commit{0, Qt::NoModifier, composed, tick(lastKey)};
        commit.composed = true;
        commit.firstTick = tick(firstKey);
        e2.press(commit);
        if (!after.isEmpty())
            e2.key(after, 1500);
        QCOMPARE(e2.times, times);
        QVERIFY(e2.text.isEmpty());
    }

    // A held key's repeats are no keys a person typed. "+" before a letter:
    // the window system repeated it.
    void heldKeysSayWhyTheAttemptIsUntimed()
    {
        Trainer trainer(",");
        TrainingField e2(trainer, "aaa");
        Tick tick = 1000;
        for (const auto* step : {"a", "+a", "+a"}) {
            // The last character is the letter typed; the plus sign is read separately below and
            // never reaches the trainer.
            const auto typed = QString::fromLatin1(step).right(1);
            trainer::Key key{Qt::Key_A, {}, typed, tick += 40};
            key.autoRepeat = step[0] == '+';
            e2.press(key);
        }
        QCOMPARE(e2.last.fate, KeyFate::Untimed);
        // Told once, as the attempt ends. The repeats do enter the text, otherwise "aaa" would not
        // be reached.
        QCOMPARE(e2.told, QStringList{trainer::texts::untimedAttempt(trainer::Untimed::HeldKey)});
        // If both reasons read the same, the comparison above would pass for the wrong reason too.
        QVERIFY(trainer::texts::untimedAttempt(trainer::Untimed::HeldKey)
                != trainer::texts::untimedAttempt(trainer::Untimed::UnknownTime));
    }

    // An attempt begun against one reference and completed against another
    // was never a re-typing of either.
    void aReferenceChangedMidAttemptLeavesItUntimed_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QStringList>("references"); // each in turn, while "ab" is typed
        // Each of these begins with the typed "ab", so the text stays a right beginning and the
        // attempt can still be completed.
        QTest::newRow("edited in its field") << true << QStringList{"abc", "abx", "abxy"};
        QTest::newRow("set from outside its field") << false << QStringList{"abxy"};
        // The reference ends up as it began, yet the attempt stays untimed: that it changed
        // counts, not what it is at the end.
        QTest::newRow("changed and changed back") << true << QStringList{"abxy", "abcd"};
    }

    void aReferenceChangedMidAttemptLeavesItUntimed()
    {
        QFETCH(bool, editing);
        QFETCH(QStringList, references);
        Trainer trainer(",");
        TrainingField e2(trainer, "abcd");
        e2.key("a", 100);
        e2.key("b", 200);
        for (const auto& reference : references) {
            // Set first so that the keys typed later are judged against the same reference the
            // trainer was told of.
            e2.reference = reference;
            trainer.E1_Change(reference, e2.text, editing);
        }
        // Leaves the reference field before typing goes on, as a person has to.
        trainer.E1_Focus(e2.reference, false);
        // The first two characters are in the field already, and all the references here have more
        // than two, so a key is left to complete the attempt.
        for (const auto& rest : e2.reference.sliced(2))
            e2.key(rest, 2000);
        QCOMPARE(e2.last.fate, KeyFate::Untimed);
        QCOMPARE(e2.told.last(), trainer::texts::untimedAttempt(trainer::Untimed::ReferenceChanged));
        QVERIFY(trainer.bestTimes().entries().isEmpty());
        // The next attempt is the new reference's own.
        Tick tick = 3000;
        // The keys come at 3100 to 3400, which gives 300 ms. The change must not spoil more than
        // the attempt it fell into.
        for (const auto& key : e2.reference)
            e2.key(key, tick += 100);
        QCOMPARE(e2.times, QStringList{"0:300"});
    }

    // Text that came without a key and made the field hold the reference:
    // no key is left to complete the attempt, so it ends there.
    void textWithoutAKeyThatMakesTheReferenceEndsTheAttempt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted"); // the field's text after it
        QTest::addColumn<bool>("ends");
        QTest::newRow("the rest pasted after typed keys") << "ab" << "abcd" << true;
        QTest::newRow("the whole reference pasted into the empty field") << "" << "abcd" << true;
        // Begins with the mark set, so the row also shows that the mark goes when the paste ends
        // the attempt.
        QTest::newRow("the whole reference pasted over a mistype") << "abx" << "abcd" << true;
        QTest::newRow("a paste that leaves it short ends nothing") << "a" << "abc" << false;
        QTest::newRow("a paste past the reference ends nothing") << "ab" << "abcde" << false;
    }

    void textWithoutAKeyThatMakesTheReferenceEndsTheAttempt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(bool, ends);
        Trainer trainer(",");
        TrainingField e2(trainer, "abcd");
        Tick tick = 100;
        for (const auto& key : typed)
            e2.key(key, tick += 100);
        // Typing "abx" has told the mark by now; what is looked at below has to come from the
        // paste.
        e2.told.clear();
        e2.setText(pasted);
        // When the attempt ends, the field empties itself inside setText, so the pasted text is
        // already gone here.
        QCOMPARE(e2.text, ends ? QString() : pasted);
        QCOMPARE(e2.last.fate == KeyFate::Untimed, ends);
        QCOMPARE(e2.told.contains(trainer::texts::untimedAttempt(trainer::Untimed::NotTyped)), ends);
        if (ends) {
            // The label is present with an empty text: an earlier time must not stay on show as if
            // it were this attempt's.
            QVERIFY(e2.last.timeLabel && e2.last.timeLabel->shown.isEmpty());
            QVERIFY(!e2.mistyped);
        }
        QVERIFY(trainer.bestTimes().entries().isEmpty());
    }

    void whatAKeyDoes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<KeyFate>("fate");
        QTest::addColumn<KeyFate>("atTheEmptyField");
        // atTheEmptyField: what the key does there, where that differs.
        const auto row = [](const char* name, int code, int modifiers, const QString& text, KeyFate fate,
                            std::optional<KeyFate> atTheEmptyField = std::nullopt) {
            // Most keys do the same at the empty field, so a row names a second fate only where it
            // differs.
            QTest::newRow(name) << code << modifiers << text << fate << atTheEmptyField.value_or(fate);
        };

        // Each after "a" of the reference "ab".
        row("a letter is typed", int(Qt::Key_X), 0, "x", KeyFate::Type);
        row("a capital with Shift is typed", int(Qt::Key_X), int(Qt::ShiftModifier), "X", KeyFate::Type);
        row("a keypad digit is typed", int(Qt::Key_5), int(Qt::KeypadModifier), "5", KeyFate::Type);
        // No modifier comes with it, so it looks like any other character. The next row has the
        // group switch set, which must not be taken for a shortcut either.
        row("an AltGr character is typed, as it arrives on X11", int(Qt::Key_At), 0, "@", KeyFate::Type);
        row("an AltGr character is typed, with a group switch",
            int(Qt::Key_Q), int(Qt::GroupSwitchModifier), "@", KeyFate::Type);
        row("a Cyrillic letter is typed", 0x0416, 0, QString::fromUtf16(u"ж"), KeyFate::Type);
        row("a space is typed", int(Qt::Key_Space), 0, " ", KeyFate::Type);
        // Typing in the sense that it edits the text. With nothing to take back it passes, and so
        // can't start the clock.
        row("Backspace is typed, but in the empty field it changes nothing",
            int(Qt::Key_Backspace), 0, "\b", KeyFate::Type, KeyFate::Pass);
        row("Return empties the field", int(Qt::Key_Return), 0, "\r", KeyFate::Empty);
        row("Enter on the keypad empties the field", int(Qt::Key_Enter), int(Qt::KeypadModifier), "\r", KeyFate::Empty);
        row("Shift+Return empties the field too", int(Qt::Key_Return), int(Qt::ShiftModifier), "\r", KeyFate::Empty);
        row("Tab moves the focus", int(Qt::Key_Tab), 0, "\t", KeyFate::Pass);
        row("Shift+Tab moves the focus", int(Qt::Key_Backtab), int(Qt::ShiftModifier), "\t", KeyFate::Pass);
        row("Escape is no typing", int(Qt::Key_Escape), 0, "\x1b", KeyFate::Pass);
        // The caret is behind the "a", so there is nothing for it to delete; before a character
        // the same key is typing.
        row("Delete is no typing", int(Qt::Key_Delete), 0, "\x7f", KeyFate::Pass);
        row("an arrow is no typing", int(Qt::Key_Left), 0, "", KeyFate::Pass);
        // The text is a control character, so the field can have the key. With Alt or Meta, as
        // below, the text is a plain letter that would look like typing, and the key is kept out
        // instead.
        row("Ctrl+letter is the field's shortcut", int(Qt::Key_Z), int(Qt::ControlModifier), "\x1a", KeyFate::Pass);
        row("Ctrl+Backspace is the field's shortcut",
            int(Qt::Key_Backspace), int(Qt::ControlModifier), "\b", KeyFate::Pass);
        row("Alt+letter is a mnemonic, kept from the field",
            int(Qt::Key_C), int(Qt::AltModifier), "c", KeyFate::KeepOut);
        row("Meta+letter is a shortcut, kept from the field",
            int(Qt::Key_C), int(Qt::MetaModifier), "c", KeyFate::KeepOut);
        row("Ctrl+Alt+letter is a shortcut, kept from the field",
            int(Qt::Key_C), int(Qt::ControlModifier | Qt::AltModifier), "c", KeyFate::KeepOut);
        // There is no letter to keep out here, so the modifier alone does not decide.
        row("Alt with no text is the field's", int(Qt::Key_Left), int(Qt::AltModifier), "", KeyFate::Pass);
    }

    void whatAKeyDoes()
    {
        QFETCH(int, code);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(KeyFate, fate);
        QFETCH(KeyFate, atTheEmptyField);

        Trainer trainer(",");
        TrainingField e2(trainer, "ab");
        // These two fates leave the text and the clock alone, so the attempt begun with "a" can
        // still be completed.
        const bool stillRunning = fate == KeyFate::Pass || fate == KeyFate::KeepOut;
        // At the empty field, only typing starts the clock.
        QCOMPARE(e2.key(text, 50, code, Qt::KeyboardModifiers(modifiers)), atTheEmptyField);
        // A start of 50 shows that the key was taken as the first of an attempt; any other fate
        // must leave the clock without a start.
        QCOMPARE(trainer.startTick(), atTheEmptyField == KeyFate::Type ? std::optional<Tick>(50) : std::nullopt);

        // Clears what the first half typed, so that the "a" below begins an attempt of its own.
        e2.setText({});
        e2.key("a", 100);
        QCOMPARE(e2.key(text, 300, code, Qt::KeyboardModifiers(modifiers)), fate);
        // Whatever is not typing leaves the attempt as it was: "b" completes
        // it, timed from "a". Typing and emptying do not let it complete.
        e2.key("b", 500);
        // 500 - 100 is 400 ms. Otherwise the "b" lands after an extra character, as in "axb", or
        // in a field that was just emptied, and completes nothing.
        QCOMPARE(e2.times, stillRunning ? QStringList{"0:400"} : QStringList{});
    }

    void completionSelectsItsTimeAndUpdatesTheAverage()
    {
        Trainer trainer(",");
        TrainingField e2(trainer, "abcd");
        // The first attempt takes 2000 ms and the second 14000 - 10000 = 4000, so the slower one
        // is placed below the best.
        for (Tick start : {0u, 10000u}) {
            e2.key("a", start);
            e2.key("b", start + 100);
            e2.key("c", start + 200);
            e2.key("d", start + (start ? 4000 : 2000));
        }
        QCOMPARE(trainer.bestTimes().entries(), (QStringList{"2:000", "4:000"}));
        // The selection follows the time just made, in second place, and does not stay on the
        // best.
        QCOMPARE(trainer.bestTimes().itemIndex(), 1);
        // The average is the mean of the entries' speeds: 4 / 2 is 2 and 4 / 4 is 1, so 1.5. Eight
        // characters over the six seconds together would give 1.33.
        QCOMPARE(e2.averages, (QStringList{"2,00", "1,50"}));
        QCOMPARE(trainer.AvgSpeed(u"abcd"), QString("1,50"));
        // The same entries over a longer reference read faster.
        QCOMPARE(trainer.AvgSpeed(u"abcdefgh"), QString("3,00"));
    }

    void zeroTimeHasNoSpeed()
    {
        Trainer trainer(".");
        TrainingField e2(trainer, "ab");
        e2.key("a", 42);
        e2.key("b", 42);
        // No time passed between the keys, so there is nothing to divide by. A fixed text stands
        // in place of a number, and the separator does not appear in it.
        QCOMPARE(e2.averages, QStringList{"0 c/s"});
    }

    void leavingAgainAfterAChangeKeepsTheNewTimes()
    {
        Trainer trainer(",");
        TrainingField e2(trainer, "ab");
        // The field is entered with one text and left with another without any E1_Change between,
        // so the trainer learns of the change from the leaving alone.
        trainer.E1_Focus(u"a", true);
        trainer.E1_Focus(u"ab", false);
        e2.key("a", 0);
        e2.key("b", 10);
        // A change seen only once the field was left: the list belongs to
        // "ab" now.
        trainer.E1_Change(u"ab", u"", false);
        // The late report brings the text the trainer already knew from the leaving, so the time
        // made since then must survive it.
        QCOMPARE(trainer.bestTimes().entries(), QStringList{"0:010"});
        // A text that really is new, while the field is not being edited, empties the list at once
        // instead of waiting for a leaving.
        trainer.E1_Change(u"abc", u"", false);
        QCOMPARE(trainer.bestTimes().count(), 0);
    }

    // The reference as it is while the focus comes and goes: "+" the field
    // gets the window's focus, "-" it loses it; any other step is its text
    // changing, while it has the focus or not.
    void leavingTheReferenceField_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("kept");

        QTest::newRow("unchanged keeps the list") << "abc" << QStringList{"+", "-"} << true;
        QTest::newRow("changed empties the list") << "abc" << QStringList{"+", "abcd", "-"} << false;
        QTest::newRow("changed in case only empties the list") << "abc" << QStringList{"+", "ABC", "-"} << false;
        QTest::newRow("emptied empties the list") << "abc" << QStringList{"+", "", "-"} << false;
        // The text on leaving is compared with the one on entering, so what it was in between does
        // not matter.
        QTest::newRow("changed and changed back keeps the list") << "abc" << QStringList{"+", "abcd", "abc", "-"}
                                                                 << true;
        // Nothing is decided until the field is left; a half-typed reference must not cost the
        // person their times.
        QTest::newRow("still being edited keeps the list") << "abc" << QStringList{"+", "abcd"} << true;
        // Were the second "+" taken as a new entering, "abcd" would become the text to compare
        // with, the leaving would see no change and the old times would stay.
        QTest::newRow("the focus told again while editing is no new start")
            << "abc" << QStringList{"+", "abcd", "+", "-"} << false;
        QTest::newRow("changed from outside empties the list at once") << "abc" << QStringList{"abcd"} << false;
        QTest::newRow("the same text set from outside keeps the list") << "abc" << QStringList{"abc"} << true;
    }

    void leavingTheReferenceField()
    {
        QFETCH(QString, entered);
        QFETCH(QStringList, steps);
        QFETCH(bool, kept);

        Trainer trainer(",");
        // Entering and leaving once tells the trainer which reference the coming times belong to,
        // so the first step of a row is measured against it.
        trainer.E1_Focus(entered, true);
        trainer.E1_Focus(entered, false);
        TrainingField e2(trainer, entered);
        e2.key("a", 0);
        e2.key("b", 10);
        e2.key("c", 20);
        // Without an entry to lose, a list that should have been emptied could not be told from
        // one that was empty all along.
        QCOMPARE(trainer.bestTimes().count(), 1);

        QString reference = entered;
        bool editing = false;
        for (const auto& step : steps) {
            if (step == "+" || step == "-") {
                editing = step == "+";
                // Gets the reference as it stands after the steps so far, which is what the
                // trainer compares on leaving.
                trainer.E1_Focus(reference, editing);
            } else {
                reference = step;
                // The training text is given as empty because the completed attempt emptied the
                // field; no mark can come of these changes.
                trainer.E1_Change(reference, u"", editing);
            }
        }
        QCOMPARE(trainer.bestTimes().count(), kept ? 1 : 0);
    }
};

// Runs the tests without a GUI application, so they need no display. The generated moc file is
// included below because the test class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AttemptTest)
#include "tst_attempt.moc"
