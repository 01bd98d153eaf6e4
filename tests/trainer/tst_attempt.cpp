#include "Trainer.h"

#include <QTest>

using trainer::Tick;
using trainer::Trainer;

namespace {

// What the training field does with a key, reduced to what matters here: the
// key-down logic, then the key-press logic, then the field applies the key at
// its caret unless the trainer kept it out.
struct TrainingField
{
    TrainingField(Trainer& t, QString ref)
        : trainer(t)
        , reference(std::move(ref))
    {
    }

    Trainer& trainer;
    QString reference;
    QString text;
    qsizetype caret = 0;
    QStringList times;
    QStringList averages;

    void key(const QString& typed, Tick tick, int key = 0)
    {
        if (Trainer::E2_KeyDown(key))
            setText({});
        if (const auto time = trainer.E2_KeyPress(text, typed, reference, tick)) {
            times << *time;
            averages << trainer.AvgSpeed(reference);
            setText({});
            return;
        }
        apply(typed);
    }

    void setText(const QString& newText)
    {
        text = newText;
        caret = text.size();
    }

private:
    void apply(const QString& typed)
    {
        if (typed == u"\b") {
            if (caret > 0)
                text.remove(--caret, 1);
        } else if (typed == u"\r" || typed.isEmpty()) {
            // a line edit inserts neither
        } else {
            text.insert(caret, typed);
            caret += typed.size();
        }
    }
};

struct Key
{
    QString typed;
    Tick tick;
};

} // namespace

Q_DECLARE_METATYPE(Key)

class AttemptTest : public QObject
{
    Q_OBJECT

private slots:
    void keySequences_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QList<Key>>("keys");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("field");

        QTest::newRow("timed from the first key to the completing key")
            << "abc" << QList<Key>{{"a", 100}, {"b", 200}, {"c", 350}} << QStringList{"0:250"} << "";
        QTest::newRow("the next key after a completion starts the next attempt")
            << "ab" << QList<Key>{{"a", 0}, {"b", 10}, {"a", 1000}, {"b", 3045}}
            << QStringList{"0:10", "2:45"} << "";
        QTest::newRow("a one-character reference never completes")
            << "a" << QList<Key>{{"a", 1}, {"a", 2}, {"a", 3}} << QStringList{} << "aaa";
        QTest::newRow("an empty reference never completes")
            << "" << QList<Key>{{"a", 1}, {"b", 2}} << QStringList{} << "ab";
        QTest::newRow("case must match") << "Abc" << QList<Key>{{"a", 1}, {"b", 2}, {"c", 3}} << QStringList{}
                                          << "abc";
        QTest::newRow("a wrong character keeps the attempt from completing")
            << "ab" << QList<Key>{{"a", 1}, {"a", 2}, {"b", 3}} << QStringList{} << "aab";
        QTest::newRow("Enter empties the field and the next key restarts the clock")
            << "abc" << QList<Key>{{"a", 0}, {"b", 100}, {"\r", 200}, {"a", 1000}, {"b", 1100}, {"c", 1500}}
            << QStringList{"0:500"} << "";
        QTest::newRow("Backspace is appended like any other character and the clock runs on")
            << "ab" << QList<Key>{{"a", 100}, {"x", 200}, {"\b", 300}, {"b", 400}} << QStringList{"0:300"} << "";
        QTest::newRow("Backspace to an empty field restarts the clock")
            << "ab" << QList<Key>{{"a", 100}, {"\b", 200}, {"a", 300}, {"b", 700}} << QStringList{"0:400"} << "";
        QTest::newRow("the tick wraps mid-attempt")
            << "ab" << QList<Key>{{"a", 4294967000u}, {"b", 1704}} << QStringList{"2:0"} << "";
        QTest::newRow("a minute keeps its seconds")
            << "ab" << QList<Key>{{"a", 0}, {"b", 61005}} << QStringList{"61:5"} << "";
        QTest::newRow("two keys in one millisecond")
            << "ab" << QList<Key>{{"a", 5}, {"b", 5}} << QStringList{"0:0"} << "";
        QTest::newRow("a Cyrillic last letter completes") << QString::fromUtf16(u"пароль")
            << QList<Key>{{QString::fromUtf16(u"п"), 0}, {QString::fromUtf16(u"а"), 1}, {QString::fromUtf16(u"р"), 2}, {QString::fromUtf16(u"о"), 3}, {QString::fromUtf16(u"л"), 4}, {QString::fromUtf16(u"ь"), 9}}
            << QStringList{"0:9"} << "";
        QTest::newRow("a character outside the BMP arrives as one key")
            << QString::fromUtf16(u"a\U0001F600") << QList<Key>{{"a", 0}, {QString::fromUtf16(u"\U0001F600"), 20}}
            << QStringList{"0:20"} << "";
        QTest::newRow("an input method commits several characters at once")
            << "abcd" << QList<Key>{{"a", 0}, {"bcd", 70}} << QStringList{"0:70"} << "";
        QTest::newRow("a key without text types nothing and starts nothing")
            << "ab" << QList<Key>{{"", 0}, {"a", 100}, {"", 150}, {"b", 300}} << QStringList{"0:200"} << "";
    }

    void keySequences()
    {
        QFETCH(QString, reference);
        QFETCH(QList<Key>, keys);
        QFETCH(QStringList, times);
        QFETCH(QString, field);

        Trainer trainer(",");
        TrainingField e2(trainer, reference);
        for (const auto& key : keys)
            e2.key(key.typed, key.tick, key.typed == u"\r" ? Qt::Key_Return : 0);
        QCOMPARE(e2.times, times);
        QCOMPARE(e2.text, field);
    }

    void longestReferenceIsTypedAndCompleted()
    {
        // A line edit holds at most 32,767 characters.
        const QString reference(32767, u'k');
        Trainer trainer(",");
        TrainingField e2(trainer, reference);
        for (Tick tick = 0; tick < 32767; ++tick)
            e2.key("k", 1000 + tick);
        QCOMPARE(e2.times, QStringList{"32:766"});
        QCOMPARE(e2.averages, QStringList{"1000,03"}); // 32,767 characters in 32.766 s
        QVERIFY(e2.text.isEmpty());
    }

    void completingKeyAppendsAtTheEndWhateverTheCaret()
    {
        Trainer trainer(",");
        TrainingField e2(trainer, "abc");
        e2.key("a", 100);
        e2.key("b", 200);
        e2.caret = 0;
        e2.key("c", 900);
        QCOMPARE(e2.times, QStringList{"0:800"});
        QCOMPARE(e2.text, QString());
    }

    void fieldFilledWithoutAKeyStartsNothing()
    {
        // Pasted text is no key press: the clock still holds the last start,
        // 0 before any key.
        Trainer trainer(",");
        TrainingField e2(trainer, "abc");
        e2.setText("abc");
        e2.key("c", 700);
        QVERIFY(e2.times.isEmpty());
        e2.setText("ab");
        e2.key("c", 700);
        QCOMPARE(e2.times, QStringList{"0:700"});
        QCOMPARE(trainer.startTick(), Tick{0});
        QCOMPARE(trainer.stopTick(), Tick{700});
    }

    void enterAndReturnEmptyTheField_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("empties");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << false;
        QTest::newRow("a letter") << int(Qt::Key_A) << false;
    }

    void enterAndReturnEmptyTheField()
    {
        QFETCH(int, key);
        QFETCH(bool, empties);
        QCOMPARE(Trainer::E2_KeyDown(key), empties);
    }

    void completionSelectsItsTimeAndUpdatesTheAverage()
    {
        Trainer trainer(",");
        TrainingField e2(trainer, "abcd");
        for (Tick start : {0u, 10000u}) {
            e2.key("a", start);
            e2.key("b", start + 100);
            e2.key("c", start + 200);
            e2.key("d", start + (start ? 4000 : 2000));
        }
        QCOMPARE(trainer.bestTimes().entries(), (QStringList{"2:0", "4:0"}));
        QCOMPARE(trainer.bestTimes().itemIndex(), 1);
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
        QCOMPARE(e2.averages, QStringList{"0 c/s"});
    }

    void leavingTheReferenceField_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("kept");

        QTest::newRow("unchanged keeps the list") << "abc" << "abc" << true;
        QTest::newRow("changed empties the list") << "abc" << "abcd" << false;
        QTest::newRow("changed in case only empties the list") << "abc" << "ABC" << false;
        QTest::newRow("emptied empties the list") << "abc" << "" << false;
    }

    void leavingTheReferenceField()
    {
        QFETCH(QString, entered);
        QFETCH(QString, left);
        QFETCH(bool, kept);

        Trainer trainer(",");
        TrainingField e2(trainer, entered);
        e2.key("a", 0);
        e2.key("b", 10);
        e2.key("c", 20);
        QCOMPARE(trainer.bestTimes().count(), 1);

        trainer.E1_Enter(entered);
        trainer.E1_Exit(left);
        QCOMPARE(trainer.bestTimes().count(), kept ? 1 : 0);
        QCOMPARE(trainer.savedReference(), entered);
    }
};

QTEST_GUILESS_MAIN(AttemptTest)
#include "tst_attempt.moc"
