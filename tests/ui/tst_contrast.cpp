#include "ui/Contrast.h"

#include <QColor>
#include <QTest>

#include <cmath>

// A colour moved just far enough from a background to stand out, as the
// controls' edges and the figures are drawn: in 8 bits a channel, over the
// background at the opacity they are drawn with.
class ContrastTest : public QObject
{
    Q_OBJECT

private:
    static QColor shownOver(const QColor& colour, const QColor& background, double opacity)
    {
        const auto mix = [&](int over, int under) { return int(std::lround(over * opacity + under * (1 - opacity))); };
        const QColor drawn(colour.rgb());
        return QColor(mix(drawn.red(), background.red()), mix(drawn.green(), background.green()),
                      mix(drawn.blue(), background.blue()));
    }

private slots:
    void standsOutFromTheBackground_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("opacity");
        QTest::newRow("white on a light window darkens") << QColor(Qt::white) << QColor(0xfcfcfc) << 3.0 << 1.0;
        QTest::newRow("black on a dark window lightens") << QColor(Qt::black) << QColor(0x1b1e20) << 3.0 << 1.0;
        QTest::newRow("a faint grey on white darkens") << QColor(0xc7c7c7) << QColor(Qt::white) << 3.0 << 1.0;
        QTest::newRow("a blue drawn at 80% still stands out")
            << QColor(0x3daee9) << QColor(0xfcfcfc) << 3.0 << 0.8;
        QTest::newRow("green text on a dark window is readable")
            << QColor(0, 128, 0) << QColor(0x353535) << 4.5 << 1.0;
    }

    void standsOutFromTheBackground()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        QFETCH(double, opacity);
        const QColor made = contrastingOn(colour, background, ratio, opacity);
        const double seen = contrastRatio(shownOver(made, background, opacity), background);
        QVERIFY2(seen >= ratio, qPrintable(QString("%1 on %2: %3:1").arg(made.name(), background.name()).arg(seen)));
        // Only its lightness moves: a coloured edge keeps its hue.
        if (colour.hslSaturationF() > 0.2F)
            QVERIFY2(std::abs(made.hslHue() - colour.hslHue()) <= 6, qPrintable(made.name()));
    }

    void aColourThatStandsOutStays()
    {
        QCOMPARE(contrastingOn(QColor(0x5a5a5a), QColor(Qt::white), 3).rgb(), QColor(0x5a5a5a).rgb());
    }
};

QTEST_GUILESS_MAIN(ContrastTest)
#include "tst_contrast.moc"
