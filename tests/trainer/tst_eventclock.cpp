#include "EventClock.h"

#include <QTest>

using trainer::EventClock;
using trainer::Tick;

class EventClockTest : public QObject
{
    Q_OBJECT

private slots:
    void timestampedEventsKeepTheirOwnTime()
    {
        Tick now = 5000;
        EventClock clock([&] { return now; });
        // The handler runs late; the event's own time still counts.
        QCOMPARE(clock.tickOf(1234), std::optional<Tick>(1234));
        now = 999999;
        QCOMPARE(clock.tickOf(1300), std::optional<Tick>(1300));
    }

    void eventsWithoutTimestampFollowOnTheSameTimeline_data()
    {
        QTest::addColumn<quint32>("monotonicAtStamp");
        QTest::addColumn<quint32>("stamp");
        QTest::addColumn<quint32>("monotonicLater");
        QTest::addColumn<quint32>("expected");

        QTest::newRow("server ahead of the clock") << 1000u << 50000u << 1250u << 50250u;
        QTest::newRow("server behind the clock") << 90000u << 400u << 90030u << 430u;
        QTest::newRow("the mapped tick wraps") << 0u << 4294967290u << 16u << 10u;
        QTest::newRow("the clock wraps") << 4294967290u << 100u << 6u << 112u;
    }

    void eventsWithoutTimestampFollowOnTheSameTimeline()
    {
        QFETCH(quint32, monotonicAtStamp);
        QFETCH(quint32, stamp);
        QFETCH(quint32, monotonicLater);
        QFETCH(quint32, expected);

        Tick now = monotonicAtStamp;
        EventClock clock([&] { return now; });
        clock.tickOf(stamp);
        now = monotonicLater;
        QCOMPARE(clock.tickOf(0), std::optional<Tick>(expected));
    }

    void anyInputEventTeachesTheTimeline()
    {
        // A click, say, before the first key.
        Tick now = 1000;
        EventClock clock([&] { return now; });
        clock.observe(70000);
        now = 1500;
        QCOMPARE(clock.tickOf(0), std::optional<Tick>(70500));
        clock.observe(0); // no timestamp: nothing learnt
        QCOMPARE(clock.tickOf(0), std::optional<Tick>(70500));
    }

    void beforeAnyTimestampTheTimeIsUnknown()
    {
        // The window system's clock may be another machine's.
        Tick now = 777;
        EventClock clock([&] { return now; });
        QCOMPARE(clock.tickOf(0), std::nullopt);
    }

    void commitTakesTheTimeOfTheKeyPressBeforeIt_data()
    {
        QTest::addColumn<quint32>("commitAfter");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("at once, as a dead key composes") << 0u << 60000u;
        QTest::newRow("after an input method's round trip") << 35u << 60000u;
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

    void commitBeforeAnyKeyIsAtAnUnknownTime()
    {
        EventClock clock([] { return Tick{5}; });
        QCOMPARE(clock.commitTick(), std::nullopt);
    }

    void keepsOnlyTheLowThirtyTwoBits()
    {
        EventClock clock([] { return Tick{0}; });
        QCOMPARE(clock.tickOf((std::uint64_t{1} << 32) + 42), std::optional<Tick>(42));
    }

    void steadyClockRuns()
    {
        const auto first = EventClock::steadyNow();
        QTRY_VERIFY(EventClock::steadyNow() != first);
    }
};

QTEST_GUILESS_MAIN(EventClockTest)
#include "tst_eventclock.moc"
