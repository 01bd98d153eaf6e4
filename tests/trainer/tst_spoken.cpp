/*
 * Checks the Russian and English wording of durations, average speeds, placings and whole results.
 * The first tests cover each phrase on its own, with tables whose rows carry a figure, a language
 * and the expected words; the last two cover the sentences joined from those phrases. The
 * functions under test take the texts as the window shows them, such as "0:306" or "11,66", so the
 * tables also fix how such text is read.
 */
#include "trainer/Speed.h"
#include "trainer/Spoken.h"

#include <QTest>

using namespace std::chrono_literals;
using trainer::Speech;

// Table columns hold their values through Qt's meta-type system, so the test's own column types
// are declared to it.
Q_DECLARE_METATYPE(Speech)
Q_DECLARE_METATYPE(trainer::Placing)

namespace {

// A row maker for a table of what is said of a figure, in one language:
// each row is named with the language first.
template <typename Figure>
auto rowsIn(Speech speech)
{
    // The values go in as figure, language, words, so a table using this must add its three
    // columns in that order. Naming Figure explicitly, as in rowsIn<qint64>, turns a plain literal
    // such as 0 into the column's exact type, which Qt Test checks when a row is filled.
    return [speech](const char* name, Figure figure, const char* said) {
        QTest::addRow("%s %s", speech == Speech::Russian ? "ru" : "en", name)
            << figure << speech << QString::fromUtf8(said);
    };
}

} // namespace

class SpokenTest : public QObject
{
    Q_OBJECT

private slots:
    // The plural forms of Russian and English, and the feminine numerals
    // that espeak-ng would read as masculine from digits.
    void durationIsSaidWithItsUnits_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<Speech>("speech");
        QTest::addColumn<QString>("said");
        const auto ru = rowsIn<qint64>(Speech::Russian);
        ru("0", 0, "0 секунд 0 миллисекунд");
        // Only 1 and 2 become words, since only they have a feminine form; 3 and 4 below stay
        // digits but still take the noun's form for a few.
        ru("1", 1001, "одна секунда одна миллисекунда");
        ru("2", 2002, "две секунды две миллисекунды");
        ru("3", 3004, "3 секунды 4 миллисекунды");
        ru("5", 5005, "5 секунд 5 миллисекунд");
        // 11 to 14 take the plural for many, although 11 ends in 1 and 12 in 2, so the last two
        // digits must be tested before the last one.
        ru("11", 11011, "11 секунд 11 миллисекунд");
        ru("12", 12012, "12 секунд 12 миллисекунд");
        ru("14", 14014, "14 секунд 14 миллисекунд");
        // A number ending in 1 or 2 is split so that the last digit can be a feminine word: 21
        // becomes "20" and "одна".
        ru("21", 21021, "20 одна секунда 20 одна миллисекунда");
        ru("22", 22022, "20 две секунды 20 две миллисекунды");
        // 111 ends in 11 and stays whole, while 101 below splits into 100 and one.
        ru("111", 111111, "111 секунд 111 миллисекунд");
        ru("101", 101101, "100 одна секунда 100 одна миллисекунда");
        ru("0:306", 306, "0 секунд 306 миллисекунд");
        // The largest 32-bit count of milliseconds: 4294967295 divided by 1000 is 4294967 with 295
        // left over.
        ru("the longest", 4294967295, "4294967 секунд 295 миллисекунд");
        const auto en = rowsIn<qint64>(Speech::English);
        en("0", 0, "0 seconds 0 milliseconds");
        // English needs the singular for exactly 1 and no splitting, so 21 below stays whole and
        // plural.
        en("1", 1001, "1 second 1 millisecond");
        en("2", 2002, "2 seconds 2 milliseconds");
        en("21", 21021, "21 seconds 21 milliseconds");
        en("the longest", 4294967295, "4294967 seconds 295 milliseconds");
    }

    void durationIsSaidWithItsUnits()
    {
        QFETCH(qint64, ms);
        QFETCH(Speech, speech);
        QFETCH(QString, said);
        QCOMPARE(trainer::spokenDuration(std::chrono::milliseconds(ms), speech), said);
    }

    // The average as one number with its unit: a decimal comma would reach
    // the synthesiser as two numbers.
    void averageIsSaidAsOneNumber_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Speech>("speech");
        QTest::addColumn<QString>("said");
        const auto ru = rowsIn<QString>(Speech::Russian);
        ru("a fraction", "11,66", "11 целых 66 сотых символа в секунду");
        // The hundredths are read as a number, so "01" is one and loses its zero; both parts are
        // feminine here.
        ru("one whole, one hundredth", "1,01", "одна целая одна сотая символа в секунду");
        ru("two hundredths", "0,02", "0 целых две сотых символа в секунду");
        ru("21 whole, 5 hundredths", "21,05", "20 одна целая 5 сотых символа в секунду");
        ru("11 hundredths", "2,11", "две целых 11 сотых символа в секунду");
        // A zero fraction is dropped, and the noun then agrees with the whole part. That noun is
        // masculine, so 1 and 2 can stay digits in the rows below.
        ru("a whole number", "30,00", "30 символов в секунду");
        ru("one", "1,00", "1 символ в секунду");
        ru("two", "2,00", "2 символа в секунду");
        ru("21", "21,00", "21 символ в секунду");
        ru("111", "111,00", "111 символов в секунду");
        ru("a large one", "123456,78", "123456 целых 78 сотых символа в секунду");
        // Either separator is accepted in either language; the English rows show a comma coming
        // out as a point.
        ru("a point for a comma", "6.35", "6 целых 35 сотых символа в секунду");
        // The text shown when there is no average has a unit after the figure, and is still read
        // as zero.
        ru("no average", "0 c/s", "0 символов в секунду");
        const auto en = rowsIn<QString>(Speech::English);
        en("a fraction", "11.66", "11.66 characters per second");
        // The zero in "11.06" must survive: in English the fraction is spoken as decimals, not as
        // a count of hundredths.
        en("a comma for a point", "11,06", "11.06 characters per second");
        en("one", "1.00", "1 character per second");
        en("a whole number", "30.00", "30 characters per second");
        en("no average", "0 c/s", "0 characters per second");
    }

    void averageIsSaidAsOneNumber()
    {
        QFETCH(QString, shown);
        QFETCH(Speech, speech);
        QFETCH(QString, said);
        QCOMPARE(trainer::spokenSpeed(shown, speech), said);
    }

    // Where the time went, as the selection shows it.
    void placingIsSaid_data()
    {
        QTest::addColumn<trainer::Placing>("placing");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        QTest::newRow("a new best") << trainer::Placing{0, false} << QString::fromUtf8("Новое лучшее время")
                                    << "A new best time";
        // The place is counted from zero and spoken from one, so 2 is said as 3.
        QTest::newRow("third") << trainer::Placing{2, false} << QString::fromUtf8("Место в списке 3")
                               << "Place 3 in the list";
        // The second value decides here: place 0 alone would be announced as a new best.
        QTest::newRow("equal to the best") << trainer::Placing{0, true}
                                           << QString::fromUtf8("Такое время уже есть в списке")
                                           << "Equal to a listed time";
        // A place of -1 stands for no place and must not be turned into "Place 0".
        QTest::newRow("off a full list") << trainer::Placing{-1, false} << QString::fromUtf8("В список не вошло")
                                         << "Not in the list";
    }

    void placingIsSaid()
    {
        QFETCH(trainer::Placing, placing);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        QCOMPARE(trainer::spokenPlacing(placing, Speech::Russian), russian);
        QCOMPARE(trainer::spokenPlacing(placing, Speech::English), english);
    }

    void resultIsSaidInTheLocalesLanguage()
    {
        QCOMPARE(trainer::resultAnnouncement(u"0:306", {1, false}, u"11,66",
                                             trainer::speechFor(QLocale(QLocale::Russian))),
                 QString::fromUtf8("Время 0 секунд 306 миллисекунд. Место в списке 2. Средняя скорость 11 целых 66 "
                                   "сотых символа в секунду."));
        // "61:5" is 61 seconds and 5 milliseconds: the part after the colon is a count, not a
        // fraction, and minutes are not split off. The average keeps its last zero, as "2.50".
        QCOMPARE(trainer::resultAnnouncement(u"61:5", {0, false}, u"2.50",
                                             trainer::speechFor(QLocale(QLocale::English))),
                 QString::fromUtf8("Time 61 seconds 5 milliseconds. A new best time. Average speed 2.50 characters "
                                   "per second."));
        // A language with no wording of its own here gets English.
        QCOMPARE(trainer::speechFor(QLocale(QLocale::German)), Speech::English);
    }

    // What the labels show, in words; a label that shows nothing (before
    // the first result, after an untimed attempt) is not made up.
    void lastResultIsSummedUp_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("average");
        // The language travels as an int in this table and is cast back to Speech in the test.
        QTest::addColumn<int>("speech");
        QTest::addColumn<QString>("summary");
        QTest::newRow("both") << "0:241" << "29,05" << int(Speech::Russian)
                              << QString::fromUtf8("Последний результат. Время 0 секунд 240 одна миллисекунда. "
                                                   "Средняя скорость 29 целых 5 сотых символа в секунду.");
        QTest::newRow("English") << "1:1" << "3.00" << int(Speech::English)
                                 << "Last result. Time 1 second 1 millisecond. Average speed 3 characters per second.";
        // With no time the opening words "Последний результат" go too, leaving just the average.
        // 21 hundredths are split as in the duration table.
        QTest::newRow("untimed, the average stays") << "" << "7,21" << int(Speech::Russian)
                                                    << QString::fromUtf8("Средняя скорость 7 целых 20 одна сотая символа в "
                                                                         "секунду.");
        // With both labels empty the whole summary is empty, with no opening words left over.
        QTest::newRow("nothing yet") << "" << "" << int(Speech::Russian) << QString();
    }

    void lastResultIsSummedUp()
    {
        QFETCH(QString, time);
        QFETCH(QString, average);
        QFETCH(int, speech);
        QFETCH(QString, summary);
        // The texts are passed just as the labels would hold them, empty ones included.
        QCOMPARE(trainer::lastResultSummary(time, average, Speech(speech)), summary);
    }
};

QTEST_APPLESS_MAIN(SpokenTest)
#include "tst_spoken.moc"
