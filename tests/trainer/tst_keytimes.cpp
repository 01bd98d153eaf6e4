/*
 * Checks how a key gets back the time it was pressed after passing through stages that may have
 * lost it. Keys are first reported with their times; later they arrive, perhaps with time 0, or a
 * text is composed from them, and each has to be matched with a waiting report. The tests replay
 * such histories step by step on a fresh object, where the order of calls is all that counts. A
 * match that could be wrong must give no time at all. Further tests cover a text's first key,
 * marks in the queue, its size limit and the unknown time.
 */
#include "trainer/KeyTimes.h"

#include <QTest>

using trainer::KeyTimes;
using trainer::NativeKey;
using trainer::Tick;

namespace {

// One step of what the window system and the stages after it do: a key
// reported with its time, a key arriving with the timestamp it carries, or
// an input method's text; and for the last two, the time they must get
// (-1: unknown).
struct Step
{
    // The test of a text's first key also uses 'p', for a key that went on to the window. In the
    // other test a letter that is neither 'r' nor 'a' counts as composed.
    char what; // 'r' reported, 'a' arrived, 'c' composed
    std::uint32_t code = 0;
    bool press = true;
    // For a report the time of the event, for an arrival the time still carried, where 0 is what a
    // key has that lost it.
    quint64 timestamp = 0;
    // Signed and 64 bits wide, so that -1 can stand beside the largest 32-bit time, 4294967295.
    qint64 expected = -1;
};

// A report gets no answer, so its expected time is a mere filler and is not compared.
Step report(std::uint32_t code, quint64 time, bool press = true) { return {'r', code, press, time, -1}; }
Step arrive(std::uint32_t code, quint64 carried, qint64 expected, bool press = true)
{
    return {'a', code, press, carried, expected};
}
// Only the expected time counts here: composed() is given no key and has to work from what is
// waiting.
Step compose(qint64 expected) { return {'c', 0, true, 0, expected}; }

// A key typed, its release 10 ms after its press: as the window system
// reports it, and as it arrives without its time, with the time its press
// must get (its release, 10 ms later; -1: both unknown).
QList<Step> reportTyped(std::uint32_t code, quint64 time)
{
    return {report(code, time), report(code, time + 10, false)};
}
QList<Step> arriveTyped(std::uint32_t code, qint64 expected)
{
    // An unknown press makes the release unknown too; adding 10 to -1 would ask for a tick of 9.
    return {arrive(code, 0, expected), arrive(code, 0, expected < 0 ? -1 : expected + 10, false)};
}

} // namespace

// Lets a whole history of steps be one cell of a test table.
Q_DECLARE_METATYPE(QList<Step>)

class KeyTimesTest : public QObject
{
    Q_OBJECT

private slots:
    void eachKeyGetsItsOwnTimeOrNone_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        // The codes only need to differ from one another.
        const int a = 38, b = 56, dead = 21, e = 26;

        QTest::newRow("a key keeps the time it carries")
            << QList<Step>{report(a, 1000), arrive(a, 1000, 1000)};
        QTest::newRow("a key handed back without its time gets its report's")
            << QList<Step>{report(a, 1000), report(b, 1300), arrive(a, 0, 1000), arrive(b, 0, 1300)};
        QTest::newRow("time 0 is a time like any other, when reported")
            << QList<Step>{report(a, 0), arrive(a, 0, 0)};
        // The key that arrives may be the one from 1000 or the one from 1660, and nothing it
        // carries tells which.
        QTest::newRow("a key swallowed before an alike one leaves it unknown")
            << QList<Step>{report(a, 1000), report(a, 1660), arrive(a, 0, -1)};
        // The time 1660 names the second report exactly. The one from 1000 was passed over and
        // must not be lent to a later key.
        QTest::newRow("a swallowed key lends no later alike key its time")
            << QList<Step>{report(a, 1000), report(a, 1660), arrive(a, 1660, 1660), report(a, 2000),
                           arrive(a, 2000, 2000)};
        // The first could be either; had it been the second, the first was
        // swallowed, and a key arriving now would be one nobody reported.
        QTest::newRow("an alike key pressed before the first arrived leaves it unknown, and is the next")
            << QList<Step>{report(a, 1000), report(a, 1100), arrive(a, 0, -1), arrive(a, 0, 1100)};
        // Either report would give 1000, so the time is certain even though the match is not.
        QTest::newRow("alike keys sent at once, handed back without their time, share it")
            << QList<Step>{report(a, 1000), report(a, 1000), arrive(a, 0, 1000), arrive(a, 0, 1000)};
        // Reports do come in here, so an arrival without one is not believed, even when it carries
        // a time such as 5000.
        QTest::newRow("a key nobody reported has no time")
            << QList<Step>{report(a, 1000), arrive(b, 0, -1), arrive(b, 5000, -1)};
        // Keys keep their order: once the release from 1080 has arrived, the press from 1000
        // before it counts as swallowed, and a press arriving now has no report left.
        QTest::newRow("release and press are different keys")
            << QList<Step>{report(a, 1000), report(a, 1080, false), arrive(a, 0, 1080, false), arrive(a, 0, -1)};
        // 2^32 - 1 has to come through as a time; it would not fit a signed 32-bit number.
        QTest::newRow("the last key before the wrap")
            << QList<Step>{report(a, 4294967295u), arrive(a, 0, 4294967295u)};
        const auto none = trainer::kUnknownTime;
        // The untimed report still takes its place in the queue, so its key is matched and the
        // next one is not mistaken for it.
        QTest::newRow("a key reported without a time gets none, and the next keeps its own")
            << QList<Step>{report(a, none), report(b, 1300), arrive(a, 0, -1), arrive(b, 0, 1300)};
        QTest::newRow("a key reported without a time lends none to an alike key after it")
            << QList<Step>{report(a, none), arrive(a, 0, -1), report(a, 1500), arrive(a, 0, 1500)};
        // With no report at all there is nothing to check against, so a carried 1234 is taken as
        // it is, while 0 means no time.
        QTest::newRow("where nothing is reported (Wayland), a key's own time stands")
            << QList<Step>{arrive(a, 1234, 1234), arrive(a, 0, -1)};

        // The first a may be from 1000 or 1200 and the first b from 1100 or 1300, so both go
        // untimed. The second a can then only be 1200 and the second b 1300.
        QTest::newRow("a key that may be either of two leaves both for the keys after it")
            << QList<Step>{report(a, 1000), report(b, 1100), report(a, 1200), report(b, 1300), arrive(a, 0, -1),
                           arrive(b, 0, -1), arrive(a, 0, 1200), arrive(b, 0, 1300)};
        // If the first a was the one from 1200, the b after it is from 1300, otherwise from 1100:
        // still open. The e has a single report, and its arrival settles all before it, so the a
        // from 1500 is certain.
        QTest::newRow("keys swallowed before an alike key keep the next alike ones unknown, until one is certain")
            << QList<Step>{report(a, 1000), report(b, 1100), report(a, 1200), arrive(a, 0, -1), report(b, 1300),
                           arrive(b, 0, -1), report(e, 1400), arrive(e, 0, 1400), report(a, 1500),
                           arrive(a, 0, 1500)};
        {
            // The measurement: fcitx5 stopped once k and q of "kqzjv"
            // have come, then z j v and a second k q z j v typed, fcitx5
            // continued. The first attempt untimed, the second exact; never
            // the first's k to the second's v.
            const std::uint32_t k = 45, q = 24, z = 52, j = 44, v = 55;
            QList<Step> steps;
            steps << reportTyped(k, 1000) << arriveTyped(k, 1000) << reportTyped(q, 1300) << arriveTyped(q, 1300);
            // The first three are the rest of the first attempt, the other five the whole second
            // one.
            const QList<std::pair<std::uint32_t, quint64>> stopped{
                {z, 1350}, {j, 1410}, {v, 1480}, {k, 1500}, {q, 1531}, {z, 1572}, {j, 1623}, {v, 1784}};
            // All eight keys are reported before any arrives, which is what makes z, j and v
            // ambiguous.
            for (const auto& [code, time] : stopped)
                steps << reportTyped(code, time);
            // The first z may be from 1350 or 1572, and j and v have two candidates likewise.
            for (const auto code : {z, j, v})
                steps << arriveTyped(code, -1);
            // Skips the first attempt. The k from 1500 is the only k still waiting, so it is
            // certain, and the keys behind it follow from there.
            for (const auto& [code, time] : stopped.mid(3))
                steps << arriveTyped(code, qint64(time));
            QTest::newRow("an input method stopped with two attempts' keys in it times the second, not the first")
                << steps;
        }

        // A repeat is reported as a release and a press at the same time, here 1660 and 1700. The
        // releases keep their time; the presses get none, even the one carrying 1660, as no finger
        // made them.
        QTest::newRow("a key held down: the server's repeats have no time")
            << QList<Step>{report(a, 1000), report(a, 1660, false), report(a, 1660), report(a, 1700, false),
                           report(a, 1700), arrive(a, 1000, 1000), arrive(a, 1660, 1660, false), arrive(a, 1660, -1),
                           arrive(a, 0, 1700, false), arrive(a, 0, -1)};
        // Release and second press share a time here as in a repeat, but the first press was at
        // 1000 as well: a key down for 0 ms was not held, so the second press keeps its time.
        QTest::newRow("a doubled letter sent at once is typed twice")
            << QList<Step>{report(a, 1000), report(a, 1000, false), report(a, 1000), arrive(a, 1000, 1000),
                           arrive(a, 1000, 1000, false), arrive(a, 1000, 1000)};
        // The same with the key down for 1 ms, from 1000 to 1001, still far too short for a
        // repeat.
        QTest::newRow("a doubled letter sent across a millisecond is typed twice")
            << QList<Step>{report(a, 1000), report(a, 1001, false), report(a, 1001), arrive(a, 1000, 1000),
                           arrive(a, 1001, 1001, false), arrive(a, 1001, 1001)};
        QTest::newRow("a doubled letter typed is typed twice")
            << QList<Step>{report(a, 1000), report(a, 1080, false), report(a, 1150), arrive(a, 1000, 1000),
                           arrive(a, 0, 1080, false), arrive(a, 0, 1150)};
        // The press of the dead key does not arrive, only its release does. That settles what came
        // before, and e is the one key left to have made the text.
        QTest::newRow("text composed from a dead key takes the key that made it")
            << QList<Step>{report(dead, 1000), report(dead, 1050, false), arrive(dead, 1050, 1050, false),
                           report(e, 1100), compose(1100)};
        QTest::newRow("an input method's text just after its key")
            << QList<Step>{report(a, 1000), compose(1000), report(a, 1000, false), report(b, 1300),
                           compose(1300)};
        QTest::newRow("text made by a key reported without a time has none")
            << QList<Step>{report(a, none), compose(-1), report(b, 1300), compose(1300)};
        // The first text used up the only key waiting; the second must not be given 1000 again.
        QTest::newRow("text with no key waiting, as a click on a candidate, has no time")
            << QList<Step>{report(a, 1000), compose(1000), compose(-1)};
        // Five reports are waiting when the text comes, so its key is uncertain. It must not
        // remove any of them either: each key arriving afterwards still finds its own time.
        QTest::newRow("text made while keys before it are queued is untimed, and leaves them theirs")
            << QList<Step>{report(a, 1000), report(a, 1005, false), report(dead, 1010), report(dead, 1015, false),
                           report(e, 1020), compose(-1), report(e, 1025, false), report(b, 1030),
                           arrive(a, 1000, 1000), arrive(a, 1005, 1005, false), arrive(dead, 1015, 1015, false),
                           arrive(e, 1025, 1025, false), arrive(b, 1030, 1030)};
        // The doubt outlasts the three texts: the key from 1900 is new, but older ones may still
        // be unused, so its text stays untimed too.
        QTest::newRow("an input method resumed after several keys times none of its texts")
            << QList<Step>{report(a, 1000), report(b, 1100), report(e, 1200), compose(-1), compose(-1),
                           compose(-1), report(a, 1900), compose(-1)};
        // The arrival of e at 1500 shows that the keys before it are dealt with, which leaves the
        // one from 2000 alone for its text.
        QTest::newRow("a key passed on again makes its texts certain again")
            << QList<Step>{report(a, 1000), report(b, 1100), compose(-1), report(e, 1500), arrive(e, 1500, 1500),
                           report(a, 2000), compose(2000)};
    }

    void eachKeyGetsItsOwnTimeOrNone()
    {
        QFETCH(QList<Step>, steps);
        KeyTimes times;
        int index = 0;
        for (const auto& step : steps) {
            // The middle value is the modifier state, 0 throughout this test.
            const NativeKey key{step.code, 0, step.press};
            std::optional<Tick> got;
            if (step.what == 'r') {
                times.reported(key, step.timestamp);
            } else {
                got = step.what == 'a' ? times.arrived(key, step.timestamp) : times.composed().last;
                const auto expected = step.expected < 0 ? std::nullopt : std::optional<Tick>(Tick(step.expected));
                // A failed comparison names only the row of the table, and a history can have
                // dozens of steps; this adds which one it was, counted from 0.
                if (got != expected)
                    qWarning("step %d", index);
                QCOMPARE(got, expected);
            }
            ++index;
        }
    }

    // Where the keys of a composed text began: the steps, then the text,
    // and the time of its first key (-1: unknown). "p" is a key that went
    // on to the window and is no modifier.
    void aComposedTextBeganAtItsFirstKey_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<qint64>("first");
        const int x = 53, dead = 21, e = 26, multi = 108, o = 32, c = 54, shift = 50, insert = 118;
        const Step passedOn{'p'};

        QTest::newRow("one key's text began at that key") << QList<Step>{report(x, 1000)} << qint64{1000};
        // The dead key's press is swallowed and its release arrives: the sign that the press went
        // into the text, which therefore begins at 1000 and not at 1100.
        QTest::newRow("a dead key's character began at the dead key")
            << QList<Step>{report(dead, 1000), report(dead, 1050, false), arrive(dead, 1050, 1050, false),
                           report(e, 1100)}
            << qint64{1000};
        QTest::newRow("a compose sequence began at its first key")
            << QList<Step>{report(multi, 1000), report(multi, 1040, false), arrive(multi, 1040, 1040, false),
                           report(o, 1100), report(o, 1150, false), arrive(o, 1150, 1150, false), report(c, 1200)}
            << qint64{1000};
        // Shift arrives at the window in the middle of the sequence, yet a modifier does not end
        // it. No passed-on step follows it, unlike the x in the next row.
        QTest::newRow("Shift within the sequence keeps its start")
            << QList<Step>{report(multi, 1000), report(multi, 1040, false), arrive(multi, 1040, 1040, false),
                           report(shift, 1090), arrive(shift, 1090, 1090), report(c, 1100)}
            << qint64{1000};
        // The x reached the window as an ordinary key, so the dead key from 1000 is over and done
        // with; the text begins at the one from 1200.
        QTest::newRow("a key that went on between begins the next text anew")
            << QList<Step>{report(dead, 1000), report(dead, 1050, false), arrive(dead, 1050, 1050, false),
                           report(x, 1100), arrive(x, 1100, 1100), passedOn, report(dead, 1200),
                           report(dead, 1250, false), arrive(dead, 1250, 1250, false), report(e, 1300)}
            << qint64{1200};
        // Neither press nor release of the first key arrives, so it may not belong to the text at
        // all. The answer is then unknown, neither 1000 nor 1100.
        QTest::newRow("a key taken with its release, as a screen reader takes one, leaves it unknown")
            << QList<Step>{report(insert, 1000), report(insert, 1010, false), report(dead, 1100),
                           report(dead, 1150, false), arrive(dead, 1150, 1150, false), report(e, 1200)}
            << qint64{-1};
        // Two presses, from 1000 and 1010, are waiting when the first text comes. The second may
        // have made that text or begun the next, so the start of the next is not known.
        QTest::newRow("a press taken after a text, but reported before it, may have gone into either")
            << QList<Step>{report(dead, 1000), report(e, 1010), {'c'}, report(dead, 1020, false),
                           arrive(dead, 1020, 1020, false), report(e, 1030, false), arrive(e, 1030, 1030, false),
                           report(x, 1300)}
            << qint64{-1};
        // Here the dead key's release arrived before e was reported, so the first text surely used
        // both, and the next begins at its own key, 1300.
        QTest::newRow("a text before begins nothing of the next")
            << QList<Step>{report(dead, 1000), report(dead, 1050, false), arrive(dead, 1050, 1050, false),
                           report(e, 1100), {'c'}, report(e, 1150, false), arrive(e, 1150, 1150, false),
                           report(x, 1300)}
            << qint64{1300};
    }

    void aComposedTextBeganAtItsFirstKey()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(qint64, first);
        KeyTimes times;
        // The expected times within the steps are not looked at here; the calls only bring the
        // object into the state the final text meets.
        for (const auto& step : steps) {
            const NativeKey key{step.code, 0, step.press};
            if (step.what == 'r')
                times.reported(key, step.timestamp);
            else if (step.what == 'a')
                times.arrived(key, step.timestamp);
            else if (step.what == 'p')
                times.passedOn();
            else
                times.composed();
        }
        // This call is the text under test; a composed step inside a history is an earlier text.
        QCOMPARE(times.composed().first, first < 0 ? std::nullopt : std::optional<Tick>(Tick(first)));
    }

    void aTextStandsBeforeTheKeysReportedAfterIt()
    {
        const NativeKey x{53, 0, true}, xUp{53, 0, false}, e{26, 0, true}, eUp{26, 0, false};
        KeyTimes times;
        times.reported(x, 1000);
        times.reported(xUp, 1005);
        times.reported(e, 1020);
        // Three reports lie before the mark and two after it, among them a second press of x.
        const auto mark = times.mark();
        times.reported(eUp, 1025);
        times.reported(x, 1030);
        QCOMPARE(times.waiting(mark), std::size_t{3});
        // This x was reported before the mark, and its time tells it from the later one.
        QVERIFY(!times.reportedAfter(mark, x, 1000));
        // An alike key told apart by the time it kept.
        QVERIFY(times.reportedAfter(mark, x, 1030));
        // Without a time x may be the one from 1000 or from 1030, and a doubtful key does not
        // count as reported after the mark.
        QVERIFY(!times.reportedAfter(mark, x, 0));
        QVERIFY(!times.reportedAfter(mark, {99, 0, true}, 0));
        QVERIFY(times.arrived(x, 1000));
        QVERIFY(times.arrived(xUp, 1005));
        // The two arrivals leave only e waiting before the mark; the later reports are not
        // counted.
        QCOMPARE(times.waiting(mark), std::size_t{1});
        // This release was reported once, after the mark, so it is certain even without a time.
        QVERIFY(times.reportedAfter(mark, eUp, 0));
    }

    void aKeyReportedTooLongAgoIsForgotten()
    {
        KeyTimes times;
        times.reported({1, 0, true}, 5);
        // With the report above this makes one more than the queue holds, so just the oldest has
        // to go.
        for (std::size_t i = 0; i < KeyTimes::kMaxWaiting; ++i)
            times.reported({2, 0, true}, 10 + i);
        // Code 1 was reported only once: were it still waiting, the answer would be 5.
        QCOMPARE(times.arrived({1, 0, true}, 0), std::nullopt);
        // The oldest of the other reports is still there, so no more than needed was dropped.
        QCOMPARE(times.arrived({2, 0, true}, 10), std::optional<Tick>(10));
    }

    void modifiersTellKeysApart()
    {
        KeyTimes times;
        times.reported({38, 0, true}, 100);
        times.reported({38, 1, true}, 200); // with Shift
        // Same code, different modifiers: one report matches, so the time is 200. Compared by code
        // alone, the two reports would leave it unknown.
        QCOMPARE(times.arrived({38, 1, true}, 0), std::optional<Tick>(200));
    }

    void anUnknownTimeIsNoTick_data()
    {
        QTest::addColumn<quint64>("timestamp");
        QTest::addColumn<qint64>("tick");
        QTest::newRow("a time") << quint64{1234} << qint64{1234};
        QTest::newRow("0") << quint64{0} << qint64{0};
        QTest::newRow("the last millisecond before the wrap") << quint64{4294967295u} << qint64{4294967295u};
        // The unknown time must differ from 0 and from the largest 32-bit value, since both are
        // real ticks in the rows above.
        QTest::newRow("unknown") << quint64{trainer::kUnknownTime} << qint64{-1};
    }

    void anUnknownTimeIsNoTick()
    {
        QFETCH(quint64, timestamp);
        QFETCH(qint64, tick);
        QCOMPARE(trainer::keyTick(timestamp), tick < 0 ? std::nullopt : std::optional<Tick>(Tick(tick)));
    }
};

// Times and keys are plain numbers here, so a core application without a window system is enough.
QTEST_GUILESS_MAIN(KeyTimesTest)
#include "tst_keytimes.moc"
