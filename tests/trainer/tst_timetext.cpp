/*
 * Checks the "seconds:milliseconds" text in both directions and the interval between two 32-bit
 * ticks. One table serves both writing and reading, so each listed duration must survive the round
 * trip; a separate table holds texts the parser must refuse.
 */
#include "trainer/TimeText.h"

#include <QTest>

using trainer::Milliseconds;
using trainer::Tick;

class TimeTextTest : public QObject
{
    Q_OBJECT

private slots:
    void showsSecondsAndMilliseconds_data()
    {
        QTest::addColumn<quint32>("elapsed");
        QTest::addColumn<QString>("text");

        QTest::newRow("nothing elapsed") << 0u << "0:000";
        QTest::newRow("five milliseconds") << 5u << "0:005";
        QTest::newRow("just under a second") << 999u << "0:999";
        // Milliseconds are padded to three digits, so 1000 gives "1:000" and 3045 gives "3:045".
        QTest::newRow("a whole second keeps three zeros") << 1000u << "1:000";
        QTest::newRow("milliseconds keep leading zeros") << 3045u << "3:045";
        QTest::newRow("milliseconds keep trailing zeros") << 3450u << "3:450";
        QTest::newRow("seconds have no leading zeros") << 12000u << "12:000";
        QTest::newRow("just under a minute") << 59999u << "59:999";
        QTest::newRow("a minute keeps its seconds") << 61005u << "61:005";
        QTest::newRow("an hour is 3600 seconds") << 3600000u << "3600:000";
        QTest::newRow("the longest interval the tick can hold") << 4294967295u << "4294967:295";
    }

    void showsSecondsAndMilliseconds()
    {
        QFETCH(quint32, elapsed);
        QFETCH(QString, text);
        QCOMPARE(trainer::timeText(Milliseconds{elapsed}), text);
    }

    // Shares the table above; Qt Test looks for a _data slot under the test's own name, hence this
    // forwarder.
    void readsBackTheDurationItWasMadeFrom_data() { showsSecondsAndMilliseconds_data(); }

    void readsBackTheDurationItWasMadeFrom()
    {
        QFETCH(quint32, elapsed);
        QFETCH(QString, text);
        const auto parsed = trainer::parseTimeText(text);
        // A failed check returns from the slot, so the empty result is not dereferenced below.
        QVERIFY(parsed);
        QCOMPARE(parsed->count(), static_cast<long long>(elapsed));
    }

    void rejectsWhatIsNotATimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("no colon") << "15";
        QTest::newRow("no seconds") << ":5";
        QTest::newRow("no milliseconds") << "1:";
        QTest::newRow("letters") << "a:b";
        QTest::newRow("a second colon") << "1:2:3";
        QTest::newRow("a sign") << "-1:5";
        QTest::newRow("spaces") << " 1:5";
        // Twenty nines exceed even an unsigned 64-bit number, so the parser must report failure
        // instead of a wrapped value.
        QTest::newRow("too many digits to be a duration") << "99999999999999999999:0";
    }

    void rejectsWhatIsNotATimeText()
    {
        QFETCH(QString, text);
        QVERIFY(!trainer::parseTimeText(text));
    }

    void intervalSurvivesTheTickWrapping_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("stop");
        QTest::addColumn<quint32>("elapsed");

        QTest::newRow("same tick") << 500u << 500u << 0u;
        QTest::newRow("no wrap") << 1000u << 4045u << 3045u;
        // 296 ticks remain up to the wrap at 4294967296, and 1704 follow it: 2000 in all.
        QTest::newRow("wrap between the keys") << 4294967000u << 1704u << 2000u;
        QTest::newRow("stop exactly at the wrap") << 4294967295u << 0u << 1u;
        // A stop one tick below the start reads as nearly a full turn, never as a negative time.
        QTest::newRow("longest interval") << 1u << 0u << 4294967295u;
    }

    void intervalSurvivesTheTickWrapping()
    {
        QFETCH(quint32, start);
        QFETCH(quint32, stop);
        QFETCH(quint32, elapsed);
        // Unsigned subtraction modulo 2^32 gives the expected figures; a longer interval could not
        // be told from a shorter one.
        QCOMPARE(trainer::elapsedBetween(Tick{start}, Tick{stop}).count(), elapsed);
    }
};

QTEST_GUILESS_MAIN(TimeTextTest)
#include "tst_timetext.moc"
