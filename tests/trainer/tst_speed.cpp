/*
 * Checks the average typing speed and the two-decimal text it is shown in. An entry is
 * "seconds:milliseconds", both plain numbers, and its speed is the reference's length divided by
 * its time. averageSpeed takes the mean of these speeds, and fixedTwoDecimals writes a number with
 * the separator given.
 */
#include "trainer/Speed.h"

#include <QTest>

class SpeedTest : public QObject
{
    Q_OBJECT

private slots:
    void averagesPerEntrySpeeds_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("average");

        QTest::newRow("empty list") << QStringList{} << 8 << "," << "0 c/s";
        QTest::newRow("ten characters in two and a half seconds")
            << QStringList{"2:500"} << 10 << "," << "4,00";
        // 8/2 = 4 and 8/4 = 2 give a mean of 3; 16 characters over 6 seconds would give 2,67.
        QTest::newRow("mean of speeds, not total over total")
            << QStringList{"2:0", "4:0"} << 8 << "," << "3,00";
        QTest::newRow("the period where the region uses it")
            << QStringList{"2:0", "4:0"} << 8 << "." << "3.00";
        // 3/3.045 = 0.985, shown as 0,99; read as 3.45 s it would be 0,87.
        QTest::newRow("3:45 is 3045 ms, not 3.45 s") << QStringList{"3:45"} << 3 << "," << "0,99";
        // The seconds may pass 59: 61005 ms for 61 characters is 0.9999 a second.
        QTest::newRow("a minute counts as sixty seconds") << QStringList{"61:5"} << 61 << "," << "1,00";
        QTest::newRow("an entry of no time has no speed") << QStringList{"0:0"} << 5 << "," << "0 c/s";
        // Only 4/2 = 2 counts. Were the two empty times counted as zero speeds, the mean would be
        // 0,67.
        QTest::newRow("entries of no time are left out of the mean")
            << QStringList{"0:0", "2:0", "0:0"} << 4 << "," << "2,00";
        QTest::newRow("large speeds are not grouped") << QStringList{"0:1"} << 1234 << "," << "1234000,00";
        // A time was taken here, so the speed is a real zero and is written "0,00", unlike the "0
        // c/s" for no usable entry.
        QTest::newRow("an empty reference types nothing") << QStringList{"2:0"} << 0 << "," << "0,00";
    }

    void averagesPerEntrySpeeds()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, length);
        QFETCH(QString, separator);
        QFETCH(QString, average);
        QCOMPARE(trainer::averageSpeed(entries, length, separator), average);
    }

    void roundsToTwoDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");

        QTest::newRow("rounds up") << 4.376 << "," << "4,38";
        QTest::newRow("rounds down") << 4.374 << "." << "4.37";
        // 1.005 and 2.675 are stored just below the half, so they round down.
        QTest::newRow("from the double's exact value, 1.005") << 1.005 << "," << "1,00";
        QTest::newRow("from the double's exact value, 2.675") << 2.675 << "," << "2,67";
        // The integer part has to come from the rounded number: 9.999 cut before rounding would
        // leave a 9.
        QTest::newRow("carries into the integer part") << 9.999 << "," << "10,00";
        QTest::newRow("no grouping of thousands") << 1234.5 << "," << "1234,50";
        QTest::newRow("zero") << 0.0 << "," << "0,00";
        QTest::newRow("a separator outside ASCII") << 1.5 << QString(QChar(0x066B)) << QString::fromUtf16(u"1\u066B50");
    }

    void roundsToTwoDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QCOMPARE(trainer::fixedTwoDecimals(value, separator), text);
    }
};

QTEST_GUILESS_MAIN(SpeedTest)
#include "tst_speed.moc"
