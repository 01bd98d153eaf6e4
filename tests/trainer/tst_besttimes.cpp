#include "BestTimes.h"

#include <QSignalSpy>
#include <QTest>

using trainer::BestTimes;

namespace {

void fill(BestTimes& list, const QStringList& texts)
{
    for (const auto& text : texts)
        list.insert(text);
}

QStringList shown(const BestTimes& list)
{
    QStringList rows;
    for (int row = 0; row < list.rowCount(); ++row)
        rows << list.data(list.index(row)).toString();
    return rows;
}

// Ten entries whose text order is easy to read: "2:0" .. "2:9".
const QStringList kTen = {"2:0", "2:1", "2:2", "2:3", "2:4", "2:5", "2:6", "2:7", "2:8", "2:9"};

} // namespace

class BestTimesTest : public QObject
{
    Q_OBJECT

private slots:
    void ordersTextsNotTimes_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");

        QTest::newRow("colon before digits") << "1:5" << "10:5";
        QTest::newRow("ten seconds before two") << "10:5" << "2:0";
        QTest::newRow("more seconds by text before fewer") << "10:5" << "3:456";
        QTest::newRow("a beginning before the whole") << "3:45" << "3:450";
        QTest::newRow("digits in code order") << "3:1" << "3:2";
        QTest::newRow("empty before anything") << "" << "0:0";
    }

    void ordersTextsNotTimes()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QVERIFY(trainer::sortsBefore(first, second));
        QVERIFY(!trainer::sortsBefore(second, first));
        QVERIFY(!trainer::sortsBefore(first, first));
    }

    void insertedEntriesStandInTextOrder()
    {
        BestTimes list;
        fill(list, {"2:0", "3:450", "10:5", "3:45", "1:5"});
        QCOMPARE(shown(list), (QStringList{"1:5", "10:5", "2:0", "3:45", "3:450"}));
        QCOMPARE(list.entries(), shown(list));
    }

    void insertedEntryIsSelected()
    {
        BestTimes list;
        fill(list, {"2:0", "3:0"});
        list.insert("1:0");
        QCOMPARE(list.itemIndex(), 0);
        list.insert("2:5");
        QCOMPARE(list.itemIndex(), 2);
    }

    void duplicateSelectsTheExistingEntry()
    {
        BestTimes list;
        fill(list, {"2:0", "3:0", "4:0"});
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

        QTest::newRow("a text that sorts last is dropped again and nothing stays selected")
            << "2:99" << kTen << -1;
        QTest::newRow("a text that sorts among them stays selected and pushes out the last")
            << "2:45" << QStringList{"2:0", "2:1", "2:2", "2:3", "2:4", "2:45", "2:5", "2:6", "2:7", "2:8"} << 5;
        QTest::newRow("a faster time that sorts first stays selected")
            << "1:999" << QStringList{"1:999", "2:0", "2:1", "2:2", "2:3", "2:4", "2:5", "2:6", "2:7", "2:8"} << 0;
        QTest::newRow("a slower time stays when its text sorts first")
            << "10:0" << QStringList{"10:0", "2:0", "2:1", "2:2", "2:3", "2:4", "2:5", "2:6", "2:7", "2:8"} << 0;
        QTest::newRow("a duplicate in a full list changes nothing but the selection")
            << "2:3" << kTen << 3;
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

    void trimmingTheSelectionLeavesNoCurrentEntry()
    {
        // A view draws the current entry; it must not wander to a neighbour.
        BestTimes list;
        fill(list, kTen);
        list.insert("2:99");
        QVERIFY(!list.selectionModel()->currentIndex().isValid());
        QVERIFY(!list.selectionModel()->hasSelection());
    }

    void clearEmptiesListAndSelection()
    {
        BestTimes list;
        fill(list, {"1:0", "2:0"});
        list.clear();
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.itemIndex(), -1);
        list.insert("3:0");
        QCOMPARE(shown(list), QStringList{"3:0"});
        QCOMPARE(list.itemIndex(), 0);
    }

    void findsOnlyWholeTexts()
    {
        BestTimes list;
        fill(list, {"3:45", "3:450"});
        QCOMPARE(list.indexOf(u"3:45"), 0);
        QCOMPARE(list.indexOf(u"3:450"), 1);
        QCOMPARE(list.indexOf(u"3:4"), -1);
    }

    void selectionOutsideTheListSelectsNothing()
    {
        BestTimes list;
        fill(list, {"1:0", "2:0"});
        list.setItemIndex(5);
        QCOMPARE(list.itemIndex(), -1);
        list.setItemIndex(1);
        QCOMPARE(list.itemIndex(), 1);
        list.setItemIndex(-1);
        QCOMPARE(list.itemIndex(), -1);
    }
};

QTEST_GUILESS_MAIN(BestTimesTest)
#include "tst_besttimes.moc"
