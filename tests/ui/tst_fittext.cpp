/*
 * Checks fitText on a control with no window around it. boxed builds a label or button at 10
 * points and sizes it by factors of its own size hint, fitText gets it with the right edge it may
 * reach, and the test reads back the width and font that result. The table covers growth, growth
 * stopped by the edge, and shrinking for want of width or height; two more tests cover the
 * smallest font and a button.
 */
#include "ui/FitText.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// A caption in a box of its own: what fitting leaves of its width and font,
// whatever the desktop's font measures.
class FitTextTest : public QObject
{
    Q_OBJECT

private:
    static constexpr int kLeft = 10;
    static constexpr double kPoints = 10;

    static int textWidth(const QLabel* label) { return label->fontMetrics().horizontalAdvance(label->text()); }

    static QString caption() { return QStringLiteral("Средняя скорость (символы/сек.):"); }

    // The room, in widths of the caption at 10 points, and the box's height
    // in its line heights.
    template<typename Control>
    std::unique_ptr<Control> boxed(double width, double height, double room, int* rightEdge, int margins = 0)
    {
        auto control = std::make_unique<Control>(caption());
        control->setContentsMargins(margins, margins, margins, margins);
        // As the window's captions are.
        if constexpr (std::is_same_v<Control, QLabel>)
            control->setTextFormat(Qt::PlainText);
        QFont font = control->font();
        font.setPointSizeF(kPoints);
        control->setFont(font);
        // Taken only after the margins and font are set, since both change the hint and the
        // factors are meant to scale the final one.
        const int text = control->sizeHint().width();
        control->setGeometry(kLeft, 0, int(text * width), int(control->fontMetrics().height() * height) + 2 * margins);
        *rightEdge = kLeft + int(text * room);
        return control;
    }

private slots:
    // Width and room count from the same left edge. With 0.5 and 0.8 the box starts at half the
    // caption and may reach 0.8 of it, so only a smaller font can do the rest. With height 0.7 the
    // width is ample and the line's height alone forces the shrinking.
    void aLabelGrowsOrShrinksToItsText_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("room");
        QTest::addColumn<int>("margins");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("fits as it is") << 1.2 << 1.0 << 1.2 << 0 << false;
        QTest::newRow("grows into the room") << 0.5 << 1.0 << 1.5 << 0 << false;
        QTest::newRow("grows with its margins") << 0.5 << 1.0 << 1.5 << 12 << false;
        QTest::newRow("grows to the edge, then shrinks") << 0.5 << 1.0 << 0.8 << 0 << true;
        QTest::newRow("no room to grow") << 0.7 << 1.0 << 0.7 << 0 << true;
        QTest::newRow("too low") << 1.2 << 0.7 << 1.2 << 0 << true;
    }

    void aLabelGrowsOrShrinksToItsText()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, room);
        QFETCH(int, margins);
        QFETCH(bool, smaller);
        int rightEdge = 0;
        auto label = boxed<QLabel>(width, height, room, &rightEdge, margins);
        const int before = label->width();

        fitText(label.get(), rightEdge);

        QCOMPARE(label->font().pointSizeF() < kPoints, smaller);
        QVERIFY(label->x() + label->width() <= rightEdge || label->width() == before);
        QVERIFY(label->width() >= before);
        QVERIFY2(textWidth(label.get()) <= label->contentsRect().width(),
                 qPrintable(QString("%1 wide in %2").arg(textWidth(label.get())).arg(label->contentsRect().width())));
        QVERIFY(label->fontMetrics().height() <= label->contentsRect().height());
        if (!smaller) {
            // Grown no wider than its text needs.
            QCOMPARE(label->width(), std::max(before, label->sizeHint().width()));
            return;
        }
        // No larger than fits: a step up would not.
        QFont larger = label->font();
        // If a quarter point more still fitted both ways, the font would have been shrunk further
        // than it had to be.
        larger.setPointSizeF(larger.pointSizeF() + 0.25);
        const QFontMetrics metrics(larger);
        QVERIFY(metrics.horizontalAdvance(label->text()) > label->contentsRect().width()
                || metrics.height() > label->contentsRect().height());
    }

    void aLabelThatCannotFitStopsAtTheSmallestFont()
    {
        int rightEdge = 0;
        // A twentieth of the caption's width is too little even at half the font size, so the
        // shrinking has to end at its floor.
        auto label = boxed<QLabel>(0.05, 1.0, 0.05, &rightEdge);
        fitText(label.get(), rightEdge);
        QCOMPARE(label->font().pointSizeF(), 5.0);
    }

    // A button measures its text with its bevel: a label's way would not.
    void aButtonGrowsToItsSizeHint()
    {
        int rightEdge = 0;
        // Two line heights leave space for the bevel, and the edge at three widths is too far to
        // stop the growth, so the font has no cause to change.
        auto button = boxed<QPushButton>(0.5, 2.0, 3.0, &rightEdge);
        fitText(button.get(), rightEdge);
        QCOMPARE(button->font().pointSizeF(), kPoints);
        QCOMPARE(button->width(), button->sizeHint().width());
    }
};

QTEST_MAIN(FitTextTest)
#include "tst_fittext.moc"
