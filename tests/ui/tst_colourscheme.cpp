/*
 * Checks the palette that paletteFor picks from a colour scheme and the desktop's own palette, and
 * how well the fallback dark palette can be read. Both tests are table-driven: Qt Test runs the
 * slot ending in _data first, then calls its namesake once for each row. The first test expects
 * the desktop's palette back unchanged, save where a light palette meets the dark scheme and
 * fallbackDarkPalette takes over. The second measures that fallback alone, so a change to its
 * colours is judged there.
 */
#include "ui/ColourScheme.h"

#include "WindowFixture.h"

#include <QTest>

// Lets the scheme travel in a QVariant, which is how addColumn and QFETCH carry table values.
Q_DECLARE_METATYPE(ColourScheme)

namespace {

// Fusion's light colours, as a light theme has them.
QPalette lightDesktop()
{
    // The palette is returned by value, so it outlives the style, which the unique_ptr deletes at
    // the end of this statement.
    return std::unique_ptr<QStyle>(QStyleFactory::create("Fusion"))->standardPalette();
}

// Breeze Dark's, as Plasma's platform theme hands them over.
QPalette breezeDark()
{
    // The arguments are the button and window colours, in that order; Qt derives the other roles
    // from them, and the calls below replace some of those.
    QPalette dark(QColor(0x31, 0x36, 0x3b), QColor(0x20, 0x23, 0x26));
    // Without a colour group, setColor sets active, inactive and disabled alike.
    dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    return dark;
}

} // namespace

// Which colours the window wears for the desktop's scheme and theme.
class ColourSchemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowWearsColoursForTheScheme_data()
    {
        QTest::addColumn<ColourScheme>("scheme");
        QTest::addColumn<QPalette>("desktop");
        QTest::addColumn<bool>("ownDark");
        QTest::newRow("a light theme with no scheme keeps its colours")
            << ColourScheme::Unknown << lightDesktop() << false;
        QTest::newRow("a light theme in the light scheme keeps its colours")
            << ColourScheme::Light << lightDesktop() << false;
        QTest::newRow("a light theme in the dark scheme gives way to dark colours")
            << ColourScheme::Dark << lightDesktop() << true;
        QTest::newRow("a dark theme in the dark scheme keeps its colours")
            << ColourScheme::Dark << breezeDark() << false;
        QTest::newRow("a dark GTK theme in the dark scheme keeps its colours")
            << ColourScheme::Dark << darkPalette() << false;
        QTest::newRow("a dark theme with no scheme keeps its colours")
            << ColourScheme::Unknown << breezeDark() << false;
        // The scheme can darken a light palette but never lightens a dark one.
        QTest::newRow("a dark theme in the light scheme keeps its colours")
            << ColourScheme::Light << breezeDark() << false;
    }

    void windowWearsColoursForTheScheme()
    {
        QFETCH(ColourScheme, scheme);
        QFETCH(QPalette, desktop);
        QFETCH(bool, ownDark);
        const QPalette worn = paletteFor(scheme, desktop);
        QCOMPARE(worn, ownDark ? fallbackDarkPalette() : desktop);
        // Matters most where ownDark is true: the comparison above would pass even if the fallback
        // were light.
        QVERIFY(isDark(worn) == (ownDark || isDark(desktop)));
    }

    // Every text on what it is drawn on, at 4.5:1 or more, disabled too.
    void darkColoursAreLegible_data()
    {
        QTest::addColumn<QPalette::ColorRole>("text");
        QTest::addColumn<QPalette::ColorRole>("background");
        QTest::newRow("a caption on the window") << QPalette::WindowText << QPalette::Window;
        QTest::newRow("a caption on the button face") << QPalette::WindowText << QPalette::Button;
        QTest::newRow("a field's text") << QPalette::Text << QPalette::Base;
        QTest::newRow("a list's other rows") << QPalette::Text << QPalette::AlternateBase;
        QTest::newRow("a field's placeholder") << QPalette::PlaceholderText << QPalette::Base;
        QTest::newRow("a button's caption") << QPalette::ButtonText << QPalette::Button;
        QTest::newRow("a selected row") << QPalette::HighlightedText << QPalette::Highlight;
        QTest::newRow("a tool tip") << QPalette::ToolTipText << QPalette::ToolTipBase;
        QTest::newRow("a link") << QPalette::Link << QPalette::Base;
        QTest::newRow("a visited link") << QPalette::LinkVisited << QPalette::Base;
    }

    void darkColoursAreLegible()
    {
        QFETCH(QPalette::ColorRole, text);
        QFETCH(QPalette::ColorRole, background);
        const QPalette dark = fallbackDarkPalette();
        QVERIFY(isDark(dark));
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor on = dark.color(group, background);
            const QColor shown = dark.color(group, text);
            // A failure ends this row, leaving later groups unmeasured. The group prints as its
            // enum number, so "group 1" is Disabled, though the loop visits it last.
            QVERIFY2(contrast(shown, on) >= 4.5, qPrintable(QString("group %1: %2 on %3, %4:1")
                                                                .arg(group)
                                                                .arg(shown.name(), on.name())
                                                                .arg(contrast(shown, on))));
        }
    }
};

QTEST_MAIN(ColourSchemeTest)
#include "tst_colourscheme.moc"
