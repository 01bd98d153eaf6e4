/*
 * Checks that the window's controls keep their laid-out places and still have room for their text
 * in the environment the process was started with. Some tests compare live widget geometry with
 * scaled layout figures. Others first enter a reference and attempts through the fixture, so that
 * long times or ten entries are on show, and then measure the text against the room left for it.
 * The window is opened before each case and closed after it, so the tests need no particular
 * order.
 */
#include "WindowFixture.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>

// Run by CTest for each font the desktop may have in place of the layout's
// and each DPI, with Qt's scaling on and off: FIT_FONT names the family the
// window must end up with, FIT_SCALE how much the layout grows.
class FittingTest : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void theFontIsTheOneTried()
    {
        // QFontInfo reports the family the font system really resolved, where QFont::family()
        // would only repeat the one asked for.
        QCOMPARE(QFontInfo(control<QLabel>("Label1")->font()).family(), qEnvironmentVariable("FIT_FONT"));
    }

    void controlsStandWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("laidOut");
        // At 96 dpi, as the form holds them.
        QTest::newRow("average caption") << "Label3" << QRect(13, 82, 237, 17);
        QTest::newRow("best times") << "LBTopResult" << QRect(448, 6, 129, 135);
        QTest::newRow("reference field") << "E1" << QRect(141, 26, 199, 19);
        QTest::newRow("training field") << "E2" << QRect(141, 51, 199, 19);
        QTest::newRow("exit button") << "SpTBXButton1" << QRect(13, 115, 103, 20);
        QTest::newRow("reference caption") << "Label1" << QRect(14, 28, 0, 16);
        QTest::newRow("training caption") << "Label2" << QRect(14, 53, 0, 16);
    }

    void controlsStandWhereTheLayoutPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QRect, laidOut);
        // A missing or unreadable variable gives 0 here, which turns every expected figure below
        // into 0.
        const double scale = qEnvironmentVariable("FIT_SCALE").toDouble();
        const auto at = [scale](int figure) { return int(std::lround(figure * scale)); };
        auto* widget = control<QWidget>(qPrintable(name));
        QCOMPARE(widget->pos(), QPoint(at(laidOut.x()), at(laidOut.y())));
        // The edges are rounded and then subtracted, not the height itself. At scale 1.5 the
        // training field runs from 76.5 to 105, so from 77 to 105, and is 28 high; rounding 19 *
        // 1.5 alone would give 29.
        QCOMPARE(widget->height(), at(laidOut.y() + laidOut.height()) - at(laidOut.y()));
        if (laidOut.width() > 0) // 0: it may grow to its text
            QCOMPARE(widget->width(), at(laidOut.x() + laidOut.width()) - at(laidOut.x()));
    }

    // Text width and height against the room the control has for text.
    void everyTextFitsItsControl_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Label1", "Label2", "Label3", "LTime", "LAvgSpeed", "ChkBIsPassword", "SpTBXButton1"})
            QTest::newRow(name) << name;
    }

    void everyTextFitsItsControl()
    {
        QFETCH(QString, name);
        // The longest figures there are.
        enterReference("ab");
        // The largest 32-bit tick count gives the widest time. The quick attempt after it proves
        // that the label follows the latest attempt, and the long one is then repeated so that the
        // wide text is on show when it is measured.
        attempt("ab", 4294967295u);
        attempt("ab", 2);
        QCOMPARE(timeShown(), QString("0:002"));
        attempt("ab", 4294967295u);
        QVERIFY(averageShown().size() >= 6);

        auto* widget = control<QWidget>(qPrintable(name));
        const QFontMetrics metrics(widget->font());
        QRect room = widget->contentsRect();
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The indicator takes part of a check box, so the style is asked what is left for the
            // text.
            QStyleOptionButton option;
            option.initFrom(box);
            room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            text = box->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // The style's margin is taken off left and right only; the height is compared with the
            // full button.
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            room = button->rect().marginsRemoved({margin, 0, margin, 0});
            text = button->text();
        }
        // An empty text would fit any room, and a widget of a type not handled above would also
        // arrive here with none.
        QVERIFY(!text.isEmpty());
        QVERIFY2(metrics.horizontalAdvance(text) <= room.width(),
                 qPrintable(QString("%1 wide, room for %2").arg(metrics.horizontalAdvance(text)).arg(room.width())));
        QVERIFY2(metrics.height() <= room.height(),
                 qPrintable(QString("%1 high, room for %2").arg(metrics.height()).arg(room.height())));
    }

    void tenEntriesFitTheListWithTheirText()
    {
        enterReference("ab");
        // Ten different times, 100 to 1000 in steps of 100, so that ten rows are filled.
        for (trainer::Tick elapsed = 100; elapsed < 1100; elapsed += 100)
            attempt("ab", elapsed);
        QCOMPARE(entries().size(), 10);
        QVERIFY(!list()->verticalScrollBar()->isVisible());
        const QFontMetrics metrics(list()->font());
        for (int row = 0; row < 10; ++row) {
            const QRect rect = list()->visualRect(list()->model()->index(row, 0));
            QVERIFY2(metrics.height() <= rect.height(), qPrintable(QString("row %1 high, text %2").arg(rect.height())
                                                                       .arg(metrics.height())));
            // The row may reach one pixel past the viewport on the right and at the bottom.
            QVERIFY(list()->viewport()->rect().contains(rect.adjusted(0, 0, -1, -1)));
        }
        // And fill it: less than a row's height is left below the last.
        const QRect last = list()->visualRect(list()->model()->index(9, 0));
        // QRect::bottom() is the last row of pixels inside, hence the - 1: a viewport 131 high
        // with a last bottom of 129 has 1 pixel left.
        QVERIFY2(list()->viewport()->height() - last.bottom() - 1 < last.height(),
                 qPrintable(QString("%1 left below rows %2 high").arg(list()->viewport()->height() - last.bottom() - 1)
                                .arg(last.height())));
    }

    void controlsDoNotOverlap()
    {
        enterReference("ab");
        // The widest time is shown first, because labels that grow with their text are the
        // likeliest to reach a neighbour.
        attempt("ab", 4294967295u);
        verifyControlsApart();
    }
};

QTEST_MAIN(FittingTest)
#include "tst_fitting.moc"
