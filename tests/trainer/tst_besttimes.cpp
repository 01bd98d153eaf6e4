/*
 * Checks a list of best times from the outside: how time texts are ordered, what an insertion
 * answers, which entries stay, which row is selected afterwards and how a row is named in words. A
 * time text is seconds and milliseconds joined by a colon, without leading zeros, so "2:99" is
 * 2.099 s and comes before "2:100". Functions ending in _data build tables, and Qt Test runs the
 * function of the same name once for each row. Each test makes its own list, so nothing carries
 * over from one to the next.
 */
#include "trainer/BestTimes.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using trainer::BestTimes;
using trainer::Speech;

// Lets the language be a column of a test table, whose cells are stored by meta-type. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Speech)

namespace {

// Goes through insert() for each text, in the order given, so the entry inserted last decides
// which row a test starts with selected: after "1:0", "2:0" it is row 1.
void fill(BestTimes& list, const QStringList& texts)
{
    for (const auto& text : texts)
        list.insert(text);
}

// Reads the rows as a view does, by rowCount(), index() and data() with the default display role,
// so the tests compare what the model gives out and not only what it stores.
QStringList shown(const BestTimes& list)
{
    QStringList rows;
    for (int row = 0; row < list.rowCount(); ++row)
        rows << list.data(list.index(row)).toString();
    return rows;
}

// Ten entries, 2.1 s to 3.002 s, best first.
const QStringList kTen = {"2:100", "2:200", "2:300", "2:400", "2:500", "2:600", "2:700", "2:800", "2:900", "3:2"};

} // namespace

// Private slots are the tests. The class lives in a .cpp file, so the moc output for Q_OBJECT has
// to be included at the end.
class BestTimesTest : public QObject
{
    Q_OBJECT

private slots:
    void ordersByTheTimeATextStandsFor_data()
    {
        QTest::addColumn<QString>("faster");
        QTest::addColumn<QString>("slower");

        // Pairs that text order would give the other way round.
        QTest::newRow("fewer seconds with more digits") << "3:456" << "10:200";
        // 2.099 s against 2.100 s: by characters "9" comes after "1", by value 99 is less than
        // 100.
        QTest::newRow("fewer milliseconds with fewer digits") << "2:99" << "2:100";
        // 45 ms against 450 ms, so 3.045 s against 3.450 s. Read as decimal fractions both would
        // be 3.45 and neither would be faster.
        QTest::newRow("milliseconds have no leading zeros") << "3:45" << "3:450";
        // 9.999 s against 61.005 s: the seconds run on past 59 instead of turning into minutes.
        QTest::newRow("a minute stays in the seconds") << "9:999" << "61:5";
        QTest::newRow("the same seconds") << "1:5" << "1:50";
        QTest::newRow("nothing beats nought") << "0:0" << "0:1";
    }

    void ordersByTheTimeATextStandsFor()
    {
        QFETCH(QString, faster);
        QFETCH(QString, slower);
        // The three checks together ask for a strict order: true one way, false the other way, and
        // false for a time against itself. Standard sorting and searching rely on this; a
        // comparison meaning "not slower" would fail the third.
        QVERIFY(trainer::fasterThan(faster, slower));
        QVERIFY(!trainer::fasterThan(slower, faster));
        QVERIFY(!trainer::fasterThan(faster, faster));
    }

    // Where an insertion says the time went: what the selection shows.
    void insertionTellsWhereTheTimeWent_data()
    {
        // The place is the row the time took or already held, or -1 if it did not stay; equal is
        // true when the same text was listed before.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("place");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<int>("selected");
        QTest::newRow("into the empty list") << QStringList{} << "1:0" << 0 << false << 0;
        QTest::newRow("a new best") << QStringList{"1:0", "2:0"} << "0:999" << 0 << false << 0;
        QTest::newRow("between") << QStringList{"1:0", "2:0"} << "1:500" << 1 << false << 1;
        QTest::newRow("last") << QStringList{"1:0", "2:0"} << "3:0" << 2 << false << 2;
        QTest::newRow("equal to one listed") << QStringList{"1:0", "2:0"} << "2:0" << 1 << true << 1;
        // Nine entries, 2:100 to 2:900, leave room for one more, so 2:950 takes row 9 and nothing
        // falls off.
        QTest::newRow("last of a full list") << kTen.mid(0, 9) << "2:950" << 9 << false << 9;
        // 3.003 s is slower than the slowest listed, 3.002 s. The place is -1, yet the selection
        // goes to row 0 and not to none.
        QTest::newRow("off a full list, the best selected") << kTen << "3:3" << -1 << false << 0;
        QTest::newRow("into a full list, its slowest off") << kTen << "0:1" << 0 << false << 0;
    }

    void insertionTellsWhereTheTimeWent()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, time);
        QFETCH(int, place);
        QFETCH(bool, equal);
        QFETCH(int, selected);
        BestTimes list;
        fill(list, before);
        const auto placing = list.insert(time);
        QCOMPARE(placing.place, place);
        QCOMPARE(placing.equal, equal);
        // Place and selection agree in the rows above except where the time fell off the list: -1
        // against 0.
        QCOMPARE(list.itemIndex(), selected);
    }

    void insertedEntriesStandBestFirst()
    {
        BestTimes list;
        // One to three digits of milliseconds are mixed here, and "10:5" must end up last although
        // its text would sort near the front.
        fill(list, {"2:0", "3:450", "10:5", "3:45", "1:5", "2:99", "2:100"});
        QCOMPARE(shown(list), (QStringList{"1:5", "2:0", "2:99", "2:100", "3:45", "3:450", "10:5"}));
        QCOMPARE(list.entries(), shown(list));
    }

    void insertedEntryIsSelected()
    {
        BestTimes list;
        fill(list, {"2:0", "3:0"});
        list.insert("1:0");
        QCOMPARE(list.itemIndex(), 0);
        // The list is 1:0, 2:0, 3:0 by now, so 2.005 s goes in at row 2.
        list.insert("2:5");
        QCOMPARE(list.itemIndex(), 2);
    }

    void duplicateSelectsTheExistingEntry()
    {
        BestTimes list;
        fill(list, {"2:0", "3:0", "4:0"});
        // Attached after filling, so it counts only what the duplicate causes. A row announced
        // without being added would leave views out of step with the model.
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        list.insert("3:0");
        QCOMPARE(shown(list), (QStringList{"2:0", "3:0", "4:0"}));
        QCOMPARE(list.itemIndex(), 1);
        QCOMPARE(inserted.count(), 0);
    }

    void eleventhEntryIsTrimmed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("selected");

        QTest::newRow("a slower time than all is dropped again and the best is selected")
            << "12:1" << kTen << 0;
        // By characters "10:0" sorts before "2:100". Trimming by text order would keep it and push
        // out a faster time.
        QTest::newRow("a time whose text sorts first is dropped when it is the slowest")
            << "10:0" << kTen << 0;
        // 2.450 s goes in between 2:400 and 2:500 at row 4. The entry that leaves, 3:2, stands
        // below it, so the selected row number does not shift.
        QTest::newRow("a time among them stays selected and pushes out the slowest")
            << "2:450" << QStringList{"2:100", "2:200", "2:300", "2:400", "2:450", "2:500", "2:600", "2:700", "2:800",
                                      "2:900"}
            << 4;
        QTest::newRow("a faster time stays first")
            << "1:999" << QStringList{"1:999", "2:100", "2:200", "2:300", "2:400", "2:500", "2:600", "2:700", "2:800",
                                      "2:900"}
            << 0;
        QTest::newRow("a duplicate in a full list changes nothing but the selection")
            << "2:300" << kTen << 2;
    }

    void eleventhEntryIsTrimmed()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, kept);
        QFETCH(int, selected);

        BestTimes list;
        fill(list, kTen);
        list.insert(text);
        QCOMPARE(shown(list), kept);
        QCOMPARE(list.itemIndex(), selected);
    }

    void droppedTimeSelectsTheBestWithNoCurrentEntry()
    {
        // The current entry is the keyboard's: the list's focus makes the
        // selected one current, and the best is there to be found.
        BestTimes list;
        fill(list, kTen);
        // A row in the middle is selected first, so a selection on row 0 can only come from the
        // dropped insertion.
        list.setItemIndex(4);
        list.insert("12:1");
        QVERIFY(!list.selectionModel()->currentIndex().isValid());
        QCOMPARE(list.selectionModel()->selectedIndexes(), QModelIndexList{list.index(0)});
    }

    // A row shows its time text and is named in words with its place, in
    // the language of speech: "0:616" said is two bare numbers.
    void rowsAreNamedWithTheirPlace_data()
    {
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<Speech>("speech");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        // Given slowest first; the rows come out as 0:150, 0:616, 1:151, 7:784, and the place
        // spoken is the row number plus one.
        const QStringList four = {"7:784", "1:151", "0:616", "0:150"};
        // Russian nouns change with the number: секунда after 1, секунды after 2 to 4, секунд
        // after 0, 5 to 20. One and two are expected as feminine words, одна and две, the other
        // numbers as digits.
        QTest::newRow("ru the only one") << QStringList{"1:4"} << Speech::Russian << 0
                                         << QString::fromUtf8("одна секунда 4 миллисекунды, место 1 из 1");
        QTest::newRow("ru the second of four") << four << Speech::Russian << 1
                                               << QString::fromUtf8("0 секунд 616 миллисекунд, место 2 из 4");
        QTest::newRow("ru the last of four") << four << Speech::Russian << 3
                                             << QString::fromUtf8("7 секунд 784 миллисекунды, место 4 из 4");
        QTest::newRow("ru the tenth") << kTen << Speech::Russian << 9
                                      << QString::fromUtf8("3 секунды две миллисекунды, место 10 из 10");
        QTest::newRow("en the best of four") << four << Speech::English << 0
                                             << "0 seconds 150 milliseconds, place 1 of 4";
        // English needs the singular for exactly 1, in both parts.
        QTest::newRow("en the only one") << QStringList{"1:1"} << Speech::English << 0
                                         << "1 second 1 millisecond, place 1 of 1";
        QTest::newRow("en the tenth") << kTen << Speech::English << 9 << "3 seconds 2 milliseconds, place 10 of 10";
    }

    void rowsAreNamedWithTheirPlace()
    {
        QFETCH(QStringList, times);
        QFETCH(Speech, speech);
        QFETCH(int, row);
        QFETCH(QString, name);
        BestTimes list(speech);
        fill(list, times);
        QCOMPARE(list.data(list.index(row), Qt::AccessibleTextRole).toString(), name);
        // The words belong to the accessible role alone; the display role still gives the stored
        // text.
        QCOMPARE(list.data(list.index(row)).toString(), list.entries().at(row));
        // No mark a synthesiser reads out by name, as it does ":".
        QVERIFY2(QRegularExpression(QStringLiteral("^[\\p{L}\\d ,.]+$")).match(name).hasMatch(), qPrintable(name));
    }

    // Each row's place counts the rows: an insertion renames them all.
    void insertionRenamesEveryRow()
    {
        BestTimes list(Speech::Russian);
        fill(list, {"2:0", "3:0"});
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        list.insert("1:0");
        // The entry 3:0 was place 2 of 2 before; its own text is unchanged, but both numbers in
        // its name are not.
        QCOMPARE(list.data(list.index(2), Qt::AccessibleTextRole).toString(),
                 QString::fromUtf8("3 секунды 0 миллисекунд, место 3 из 3"));
        // One signal spans the rows from first to last, and it names only the accessible role,
        // which tells views that the displayed texts stayed as they were.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex(), list.index(0));
        QCOMPARE(changed.first().at(1).toModelIndex(), list.index(2));
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{Qt::AccessibleTextRole});
    }

    void clearEmptiesListAndSelection()
    {
        BestTimes list;
        fill(list, {"1:0", "2:0"});
        list.clear();
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.itemIndex(), -1);
        // A cleared list takes entries again from row 0, with no trace of the old selection.
        list.insert("3:0");
        QCOMPARE(shown(list), QStringList{"3:0"});
        QCOMPARE(list.itemIndex(), 0);
    }

    void findsOnlyWholeTexts()
    {
        BestTimes list;
        fill(list, {"3:45", "3:450"});
        // One text is the beginning of the other, and "3:4" begins both: a search by prefix would
        // find a row where -1 is expected.
        QCOMPARE(list.indexOf(u"3:45"), 0);
        QCOMPARE(list.indexOf(u"3:450"), 1);
        QCOMPARE(list.indexOf(u"3:4"), -1);
    }

    void selectionOutsideTheListSelectsNothing()
    {
        BestTimes list;
        fill(list, {"1:0", "2:0"});
        // Row 1 is selected after filling, and 5 lies past the end: the old selection is to go,
        // not to stay.
        list.setItemIndex(5);
        QCOMPARE(list.itemIndex(), -1);
        list.setItemIndex(1);
        QCOMPARE(list.itemIndex(), 1);
        list.setItemIndex(-1);
        QCOMPARE(list.itemIndex(), -1);
    }

    void keepsItsSelectionInAViewsModel()
    {
        BestTimes list;
        fill(list, {"1:0", "3:0"});
        // A second selection model on the same list, as a view has one. Declared after the list,
        // it is destroyed before the model it refers to.
        QItemSelectionModel views(&list);
        list.keepSelectionIn(&views);
        // What was selected goes along.
        QCOMPARE(views.selectedIndexes(), QModelIndexList{list.index(1)});
        // 2:0 takes row 1 and moves 3:0 to row 2. Exactly one index may be selected, so the old
        // entry must not stay selected alongside.
        list.insert("2:0");
        QCOMPARE(views.selectedIndexes(), QModelIndexList{list.index(1)});
        // An entry picked in the view is the list's selection.
        views.select(list.index(0), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(list.itemIndex(), 0);
        list.clear();
        QVERIFY(!views.hasSelection());
    }

    void keepsItsOwnSelectionWhenGivenItBack()
    {
        BestTimes list;
        fill(list, {"1:0", "3:0"});
        // Replacing a model usually means discarding the former one; here both are the same
        // object, which has to survive with row 1 still selected.
        list.keepSelectionIn(list.selectionModel());
        QVERIFY(list.selectionModel());
        QCOMPARE(list.itemIndex(), 1);
    }
};

// Runs with a core application and no window system: models and selection models need no display.
QTEST_GUILESS_MAIN(BestTimesTest)
#include "tst_besttimes.moc"
