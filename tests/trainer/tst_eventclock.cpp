/*
 * Checks how EventClock puts key events and committed text on one timeline of 32-bit milliseconds.
 * A key event brings its own time; a commit has none, so its tick is worked out from the last
 * observed event and the time passed since on a monotonic clock. The tests hand in that clock as a
 * function, and move time by assigning to a local variable. An event must be observed before
 * commitTick has a value to give.
 */
#include "EventClock.h"

#include <QTest>

using trainer::EventClock;
using trainer::Tick;

class EventClockTest : public QObject
{
    Q_OBJECT

private slots:
    void keysKeepTheirOwnTime_data()
    {
        QTest::addColumn<quint64>("timestamp");
        QTest::addColumn<quint32>("tick");
        QTest::newRow("a time") << quint64{1234} << 1234u;
        QTest::newRow("time 0 is a time like any other") << quint64{0} << 0u;
        QTest::newRow("the last millisecond before the wrap") << quint64{4294967295u} << 4294967295u;
        // The parentheses hold a shift, the other << are the row's: 2^32 + 42 goes in, 42 comes
        // out.
        QTest::newRow("only the low 32 bits count") << (quint64{1} << 32) + 42 << 42u;
    }

    void keysKeepTheirOwnTime()
    {
        QFETCH(quint64, timestamp);
        QFETCH(quint32, tick);
        Tick now = 5000;
        // The lambda captures by reference, so the clock sees each later change of now.
        EventClock clock([&] { return now; });
        // The handler runs late; the event's own time still counts.
        QCOMPARE(clock.keyTick(timestamp), Tick{tick});
        now = 999999;
        QCOMPARE(clock.keyTick(timestamp), Tick{tick});
    }

    void commitsFollowOnTheKeysTimeline_data()
    {
        QTest::addColumn<quint32>("monotonicAtStamp");
        QTest::addColumn<quint32>("stamp");
        QTest::addColumn<quint32>("monotonicLater");
        QTest::addColumn<quint32>("expected");

        // Long after the last event, so no key press made the commit.
        QTest::newRow("server ahead of the clock") << 1000u << 50000u << 3250u << 52250u;
        // The commit is 92030 - 90000 = 2030 ms after the stamp, hence 400 + 2030 = 2430.
        QTest::newRow("server behind the clock") << 90000u << 400u << 92030u << 2430u;
        // 4294967290 + 2016 passes 2^32 and leaves 2010.
        QTest::newRow("the mapped tick wraps") << 0u << 4294967290u << 2016u << 2010u;
        // The difference is taken modulo 2^32 too: 2006 - 4294967290 gives 2012, and 100 + 2012 =
        // 2112.
        QTest::newRow("the clock wraps") << 4294967290u << 100u << 2006u << 2112u;
        QTest::newRow("the server was at 0") << 7000u << 0u << 9000u << 2000u;
    }

    void commitsFollowOnTheKeysTimeline()
    {
        QFETCH(quint32, monotonicAtStamp);
        QFETCH(quint32, stamp);
        QFETCH(quint32, monotonicLater);
        QFETCH(quint32, expected);

        Tick now = monotonicAtStamp;
        EventClock clock([&] { return now; });
        // This must come before now moves on, as it pairs the stamp with the clock's reading at
        // this moment.
        clock.observe(stamp); // a click, say
        now = monotonicLater;
        QCOMPARE(clock.commitTick(), std::optional<Tick>(expected));
    }

    void commitTakesTheTimeOfTheKeyPressBeforeIt_data()
    {
        QTest::addColumn<quint32>("commitAfter");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("at once, as a dead key composes") << 0u << 60000u;
        QTest::newRow("after an input method's round trip") << 35u << 60000u;
        // Too late to belong to the press, so the time passed is added: 60000 + 1001. After 35 ms
        // the press's own 60000 still stood.
        QTest::newRow("a second later, as a click on a candidate") << 1001u << 61001u;
    }

    void commitTakesTheTimeOfTheKeyPressBeforeIt()
    {
        QFETCH(quint32, commitAfter);
        QFETCH(quint32, expected);
        Tick now = 100;
        EventClock clock([&] { return now; });
        clock.observeKeyPress(60000);
        now += commitAfter;
        QCOMPARE(clock.commitTick(), std::optional<Tick>(expected));
    }

    void commitBeforeAnyEventIsAtAnUnknownTime()
    {
        // The window system's clock may be another machine's.
        EventClock clock([] { return Tick{5}; });
        QCOMPARE(clock.commitTick(), std::nullopt);
    }

    void steadyClockRuns()
    {
        const auto first = EventClock::steadyNow();
        // Two readings may fall in the same tick, so the comparison is retried until the clock has
        // moved or the time-out ends it.
        QTRY_VERIFY(EventClock::steadyNow() != first);
    }
};

QTEST_GUILESS_MAIN(EventClockTest)
#include "tst_eventclock.moc"
