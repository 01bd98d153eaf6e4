/*
 * Drives the main window with synthetic keys, input method commits, mouse, focus and drag events,
 * then reads the result back from its labels, fields and list. Most typing tests follow one path:
 * set a reference in E1, type into E2 with chosen timestamps, and check the time, the average and
 * the listed entries. Others check geometry, colours, focus order, accessibility and the ways to
 * exit. Each test starts from a newly opened window, and those that need another palette, style or
 * locale open it again before they look up a control.
 */
#include "WindowFixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

using trainer::Tick;

// QObject has to be the first base, as moc requires of a class with Q_OBJECT. The fixture brings
// m_window, the accessors for the controls and the typing helpers.
class MainWindowTest : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each data
    // row, so no row inherits the list, the focus or a half-typed attempt of another.
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void startsEmptyAndUnmaskedWithTheReferenceFocused()
    {
        QCOMPARE(QApplication::focusWidget(), e1());
        QVERIFY(e1()->text().isEmpty());
        QVERIFY(e2()->text().isEmpty());
        QCOMPARE(e1()->echoMode(), QLineEdit::Normal);
        QCOMPARE(e2()->echoMode(), QLineEdit::Normal);
        QVERIFY(!control<QCheckBox>("ChkBIsPassword")->isChecked());
        QCOMPARE(list()->model()->rowCount(), 0);
        QVERIFY(timeShown().isEmpty());
        QVERIFY(averageShown().isEmpty());
        QCOMPARE(m_window->windowTitle(), QString::fromUtf8("Измеритель-тренажер скорости набора паролей"));
    }

    // Equal minimum and maximum sizes are what keep the window from being resized; the flags are
    // checked apart, since a fixed size alone does not remove the minimize and maximize buttons.
    void windowHasAFixedSizeAndOnlyACloseButton()
    {
        QCOMPARE(m_window->size(), atOurDpi(QRect(0, 0, 748, 183)).size());
        QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
        const auto flags = m_window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void windowOpensWhereTheLayoutPutsItWhenThatIsOnTheScreen()
    {
        const QRect laidOut(atOurDpi(QRect(335, 354, 748, 183)));
        const QRect screen = m_window->screen()->availableGeometry();
        // CTest runs this on a small screen and on a large one.
        if (screen.contains(laidOut))
            QCOMPARE(m_window->pos(), laidOut.topLeft());
        else
            QVERIFY(screen.contains(m_window->geometry()));
    }

    void controlsStandWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("laidOut");
        // True where a caption or figure may be wider than its laid-out rectangle because the font
        // in use needs more room. Position and height are held to the layout in both cases.
        QTest::addColumn<bool>("growsToText");

        // The layout's own figures, for a screen of 120 pixels per inch.
        QTest::newRow("reference caption") << "Label1" << QRect(18, 35, 145, 20) << true;
        QTest::newRow("average caption") << "Label3" << QRect(16, 102, 296, 21) << false;
        QTest::newRow("training caption") << "Label2" << QRect(18, 66, 146, 20) << true;
        QTest::newRow("best times") << "LBTopResult" << QRect(560, 8, 161, 169) << false;
        QTest::newRow("time") << "LTime" << QRect(432, 66, 49, 20) << true;
        QTest::newRow("average") << "LAvgSpeed" << QRect(312, 102, 93, 20) << true;
        QTest::newRow("mask check box") << "ChkBIsPassword" << QRect(176, 10, 115, 18) << true;
        QTest::newRow("reference field") << "E1" << QRect(176, 32, 249, 24) << false;
        QTest::newRow("training field") << "E2" << QRect(176, 64, 249, 24) << false;
        QTest::newRow("exit button") << "SpTBXButton1" << QRect(16, 144, 129, 25) << false;
    }

    void controlsStandWhereTheLayoutPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QRect, laidOut);
        QFETCH(bool, growsToText);

        const QRect geometry = atOurDpi(laidOut);
        auto* widget = m_window->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->pos(), geometry.topLeft());
        QCOMPARE(widget->height(), geometry.height());
        if (growsToText)
            QCOMPARE(widget->width(), std::max(geometry.width(), widget->sizeHint().width()));
        else
            QCOMPARE(widget->width(), geometry.width());
    }

    void captionsAreWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("reference caption") << "Label1";
        QTest::newRow("average caption") << "Label3";
        QTest::newRow("training caption") << "Label2";
        QTest::newRow("mask check box") << "ChkBIsPassword";
        QTest::newRow("exit button") << "SpTBXButton1";
    }

    // The size hint is the room the text needs in the current font, so a hint wider than the
    // widget means a caption cut off. Height is compared by the font's line height instead.
    void captionsAreWhole()
    {
        QFETCH(QString, name);
        auto* widget = m_window->findChild<QWidget*>(name);
        QVERIFY(widget);
        QVERIFY2(widget->sizeHint().width() <= widget->width(),
                 qPrintable(QStringLiteral("needs %1, has %2").arg(widget->sizeHint().width()).arg(widget->width())));
        QVERIFY(widget->fontMetrics().height() <= widget->height());
    }

    void figuresAndTheAverageCaptionAreGreenAndBold()
    {
        // The time and average labels are empty in a new window, so a completed attempt must come
        // first or there would be no glyphs to count.
        enterReference("ab");
        attempt("ab", 1234);
        for (const char* name : {"Label3", "LTime", "LAvgSpeed"}) {
            auto* label = control<QLabel>(name);
            QVERIFY(label->font().bold());
            const auto image = label->grab().toImage();
            int green = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Adds 1 for each clearly green pixel. Antialiased glyph edges blend with the
                    // background and may miss these limits, which is why the check below asks for
                    // just more than 10 such pixels and not for a share of the image.
                    green += c.green() > 90 && c.red() < 60 && c.blue() < 60;
                }
            }
            QVERIFY2(green > 10, name);
        }
    }

    // Green and readable (4.5:1, WCAG's AA for normal text) on the window's
    // colour, whatever the desktop's palette, set before the window or
    // while it is open.
    void figuresStayGreenAndReadable_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("whileOpen");
        for (const bool whileOpen : {false, true}) {
            for (const auto& desktop : desktops()) {
                QTest::addRow("%s%s", desktop.name, whileOpen ? ", changed while open" : "")
                    << desktop.style << desktop.palette << whileOpen;
            }
        }
    }

    void figuresStayGreenAndReadable()
    {
        QFETCH(QString, style);
        QFETCH(QPalette, palette);
        QFETCH(bool, whileOpen);
        if (whileOpen) {
            // Opens under the palette in force and changes it afterwards, so colours worked out
            // once at opening would fail these rows. The other branch has the desktop's palette in
            // place before the window exists.
            openWindowWith(style, QApplication::palette());
            QApplication::setPalette(palette);
        } else {
            openWindowWith(style, palette);
        }

        // A change of the desktop's palette reaches the window as an event.
        QTRY_COMPARE(m_window->palette().color(QPalette::Window), palette.color(QPalette::Button));
        const QColor window = m_window->palette().color(QPalette::Window);
        for (const char* name : {"Label3", "LTime", "LAvgSpeed"}) {
            const QColor text = control<QLabel>(name)->palette().color(QPalette::WindowText);
            QVERIFY2(contrast(text, window) >= 4.5, qPrintable(QString("%1: %2 on %3, %4:1")
                                                                   .arg(name, text.name(), window.name())
                                                                   .arg(contrast(text, window))));
            // Pure green has hue 120, so 110 to 130 passes. The saturation limit turns down a
            // near-grey that would reach the contrast but no longer look green; a true grey has
            // hue -1 and fails the first half.
            QVERIFY2(std::abs(text.hslHue() - 120) <= 10 && text.hslSaturationF() > 0.5, qPrintable(text.name()));
        }
    }

    // Each control's edge as drawn, against the window around it: 3:1, the
    // contrast that lets a control be found, in light and dark alike.
    void edgesStandOutFromTheWindow_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QPalette>("palette");
        for (const auto& desktop : desktops())
            QTest::addRow("%s", desktop.name) << desktop.style << desktop.palette;
    }

    void edgesStandOutFromTheWindow()
    {
        QFETCH(QString, style);
        QFETCH(QPalette, palette);
        openWindowWith(style, palette);
        auto* box = control<QCheckBox>("ChkBIsPassword");
        QStyleOptionButton option;
        // The style needs the box's own state, font and rectangle to say where the indicator is.
        // Its answer is relative to the check box, hence the translation by the box's position
        // before it is looked up in the window's image.
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // The second edge below is that of a focused field, which a style may draw differently, so
        // the focus is made certain before the picture is taken.
        QVERIFY(control<QLineEdit>("E1")->hasFocus());
        const QList<std::pair<const char*, QRect>> edges = {
            {"the check box", indicator.translated(box->pos())},
            {"the focused reference", control<QLineEdit>("E1")->geometry()},
            {"the training field", control<QLineEdit>("E2")->geometry()},
            {"the list", list()->geometry()}};

        const QImage image = m_window->grab().toImage();
        // A point of bare window: no control in the layout starts left of x 16, so the pixel at
        // (3, 3) shows the background that the edges must stand out from.
        const QColor window = image.pixelColor(3, 3);
        for (const auto& [name, rect] : edges) {
            const double seen = edgeContrast(image, rect, window);
            QVERIFY2(seen >= 3, qPrintable(QString("%1: %2:1 against %3").arg(name).arg(seen).arg(window.name())));
        }
    }

    // Checks both the drawn pixel and the palette: the window's Window role has to carry the
    // application's Button colour, the same rule that figuresStayGreenAndReadable waits for after
    // a palette change.
    void windowWearsTheButtonFaceColour()
    {
        const auto image = m_window->grab().toImage();
        QCOMPARE(image.pixelColor(3, 3), m_window->palette().color(QPalette::Button));
        QCOMPARE(m_window->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    }

    void controlsDoNotOverlap()
    {
        // The count guards the next check, which would pass too easily if some of the controls
        // were not found.
        QCOMPARE(layoutControls().size(), 10);
        verifyControlsApart();
    }

    void longTimesAndSpeedsStayWhole()
    {
        enterReference("ab");
        // 4294967295 ms is the largest 32-bit figure and is shown as 4294967 seconds and 295
        // thousandths. A label wide enough for it, and still ending left of the list, has room for
        // shorter times too.
        attempt("ab", 4294967295u);
        QCOMPARE(timeShown(), QString("4294967:295"));
        auto* time = control<QLabel>("LTime");
        QVERIFY(time->sizeHint().width() <= time->width());
        QVERIFY(time->geometry().right() < list()->x());
        auto* average = control<QLabel>("LAvgSpeed");
        QVERIFY(average->sizeHint().width() <= average->width());
    }

    void completeAttemptIsTimedAndShown()
    {
        enterReference("abc");
        typeAt(e2(), "abc", {100, 200, 350});
        QCOMPARE(timeShown(), QString("0:250"));
        QVERIFY(e2()->text().isEmpty());
        QCOMPARE(entries(), QStringList{"0:250"});
        QCOMPARE(selectedRow(), 0);
        // The clock runs from the first key to the last: 350 - 100 = 250 ms. Three characters in
        // 0.25 s make 12 a second. The separator is taken from the default locale so that the test
        // passes under any regional settings.
        QCOMPARE(averageShown(), "12" + QLocale().decimalPoint() + "00");
    }

    void averageUsesTheRegionalDecimalSeparator_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("average");
        QTest::newRow("Russian settings") << QLocale(QLocale::Russian, QLocale::Russia) << "12,00";
        QTest::newRow("US settings") << QLocale(QLocale::English, QLocale::UnitedStates) << "12.00";
    }

    void averageUsesTheRegionalDecimalSeparator()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, average);
        // A default-constructed QLocale is a copy of the current default, kept here to be put
        // back.
        const QLocale before;
        QLocale::setDefault(locale);
        openWindow();
        // The default is restored before anything is typed, so a failure further down cannot leak
        // the locale into later tests. It also means the window must have taken its locale while
        // opening, not when the average is shown.
        QLocale::setDefault(before);
        enterReference("abc");
        typeAt(e2(), "abc", {0, 100, 250});
        QCOMPARE(averageShown(), average);
    }

    void timeComesFromTheKeyEventsOwnTimestamps_data()
    {
        QTest::addColumn<QList<Typed>>("keys");
        QTest::addColumn<QString>("time");

        QTest::newRow("server times, whatever the handler's clock says")
            << QList<Typed>{{"a", 500000}, {"b", 501234}} << "1:234";
        // Unsigned 32-bit subtraction carries over the wrap: 296 ms from 4294967000 up to
        // 4294967296, where the clock is 0 again, and 1704 more make 2000.
        QTest::newRow("server time wraps between the keys")
            << QList<Typed>{{"a", 4294967000u}, {"b", 1704}} << "2:000";
        // The 32-bit clock passes 0 every 49.7 days, and some compositors
        // and virtual keyboards send it.
        QTest::newRow("a first key at time 0") << QList<Typed>{{"a", 0}, {"b", 777}} << "0:777";
        QTest::newRow("a last key at time 0, across the wrap")
            << QList<Typed>{{"a", 4294966796u}, {"b", 0}} << "0:500";
    }

    void timeComesFromTheKeyEventsOwnTimestamps()
    {
        QFETCH(QList<Typed>, keys);
        QFETCH(QString, time);

        enterReference("ab");
        typeStamped(e2(), keys);
        QCOMPARE(timeShown(), time);
        QVERIFY(e2()->text().isEmpty());
    }

    void inputMethodCommitWithoutAKnownKeyTimeCompletesUntimed()
    {
        // Offscreen, no window system reports the key that made a commit.
        enterReference("ab");
        typeStamped(e2(), {{"a", 800000}, {"x", 800100}});
        // Rubs out the wrong "x", so that the commit below completes "ab". The last key with a
        // known time is then this Backspace at 800200, and its time must not be borrowed for the
        // commit, which would show 0:200.
        press(e2(), Qt::Key_Backspace, "\b", 800200);
        QInputMethodEvent commit;
        commit.setCommitString("b");
        QApplication::sendEvent(e2(), &commit);
        QVERIFY(timeShown().isEmpty());
        QVERIFY(e2()->text().isEmpty());
        QCOMPARE(m_window->findChild<QListView*>("LBTopResult")->model()->rowCount(), 0);
    }

    void inputMethodTextGoesThroughTheSameLogic()
    {
        enterReference(QString::fromUtf8("éж"));
        typeStamped(e2(), {{QString::fromUtf8("é"), 1000}});
        QInputMethodEvent compose;
        compose.setCommitString(QString::fromUtf8("x"));
        // A commit that does not complete the reference lands in the field like a typed wrong
        // letter and shows no time.
        QApplication::sendEvent(e2(), &compose);
        QCOMPARE(e2()->text(), QString::fromUtf8("éx"));
        QVERIFY(timeShown().isEmpty());

        // Return empties the field of the wrong text, so the second attempt starts anew and its
        // commit is the one that completes.
        press(e2(), Qt::Key_Return, "\r", 2000);
        typeStamped(e2(), {{QString::fromUtf8("é"), 3000}});
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("ж"));
        QApplication::sendEvent(e2(), &commit);
        QVERIFY2(e2()->text().isEmpty(), "the completing commit is kept out of the field");
    }

    void completingKeyNeverReachesTheField()
    {
        enterReference("ab");
        QStringList seen;
        // Connected before the first key, so each state of the text is recorded. Had the
        // completing "b" been inserted and then cleared, the list would read "a", "ab", "".
        connect(e2(), &QLineEdit::textChanged, this, [&](const QString& text) { seen << text; });
        typeAt(e2(), "ab", {0, 10});
        QCOMPARE(seen, (QStringList{"a", ""}));
    }

    void emptyingTheFieldCannotBeUndone_data()
    {
        QTest::addColumn<bool>("byCompletion");
        QTest::newRow("emptied by a completed attempt") << true;
        QTest::newRow("emptied by Return") << false;
    }

    void emptyingTheFieldCannotBeUndone()
    {
        QFETCH(bool, byCompletion);
        enterReference("password");
        typeAt(e2(), "passwor", {0, 10, 20, 30, 40, 50, 60});
        if (byCompletion)
            QTest::keyClick(e2(), 'd');
        else
            QTest::keyClick(e2(), Qt::Key_Return);
        QVERIFY(e2()->text().isEmpty());
        // Taken after the emptying, because the completed attempt may have added an entry by then
        // and the one ended by Return has not.
        const auto listed = entries();

        QTest::keyClick(e2(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(e2()->text().isEmpty(), qPrintable(e2()->text()));
        // If undo had brought back "passwor", this "d" would complete the password a second time.
        // It must land alone in the empty field and add nothing to the list.
        QTest::keyClick(e2(), 'd');
        QCOMPARE(e2()->text(), QString("d"));
        QCOMPARE(entries(), listed);
    }

    void onlyTypingCountsForTheAttempt_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("completes");

        // After "ab" of the reference, one key.
        QTest::newRow("a letter") << "abc" << int(Qt::Key_C) << 0 << "c" << true;
        // Qt numbers the key of a letter by its capital, so small "ж" comes with 0x0416, the code
        // of "Ж". The text, not the key code, carries the character that is typed.
        QTest::newRow("a Cyrillic letter") << QString::fromUtf8("abж") << 0x0416 << 0 << QString::fromUtf8("ж") << true;
        QTest::newRow("an AltGr character as X11 and Wayland deliver it")
            << "ab@" << int(Qt::Key_At) << 0 << "@" << true;
        QTest::newRow("an AltGr character with a group switch")
            << QString::fromUtf8("ab€") << int(Qt::Key_E) << int(Qt::GroupSwitchModifier) << QString::fromUtf8("€")
            << true;
        QTest::newRow("Alt+letter is a mnemonic") << "abc" << int(Qt::Key_C) << int(Qt::AltModifier) << "c" << false;
        QTest::newRow("Meta+letter is a shortcut") << "abc" << int(Qt::Key_C) << int(Qt::MetaModifier) << "c"
                                                   << false;
        // A reference holds no control character: what no key types into
        // the training field is left out of it.
        QTest::newRow("Ctrl+letter is a shortcut") << "abc" << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03"
                                                   << false;
        QTest::newRow("Tab is navigation") << "abc" << int(Qt::Key_Tab) << 0 << "\t" << false;
    }

    void onlyTypingCountsForTheAttempt()
    {
        QFETCH(QString, reference);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, completes);

        enterReference(reference);
        typeAt(e2(), "ab", {100, 200});
        press(e2(), key, text, 300, Qt::KeyboardModifiers(modifiers));
        // The keys come at 100, 200 and 300, so a completing one shows 300 - 100 = 200 ms. One
        // that does not count must leave the time empty as well as the field unchanged.
        QCOMPARE(timeShown(), completes ? QString("0:200") : QString());
        if (completes) {
            QVERIFY(e2()->text().isEmpty());
        } else {
            // Nothing that is no typing lands in the field either.
            QCOMPARE(e2()->text(), QString("ab"));
        }
    }

    void keysThatAreNoTypingStartNoAttempt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << "\t";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "\t";
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << "\x01";
        QTest::newRow("Alt+letter") << int(Qt::Key_X) << int(Qt::AltModifier) << "x";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "\x1b";
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << "";
    }

    void keysThatAreNoTypingStartNoAttempt()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);

        enterReference("ab");
        typeAt(e2(), "a", {100});
        // The field must be empty again when the tested key arrives, as only then could that key
        // wrongly be taken for the first of a new attempt.
        QTest::keyClick(e2(), Qt::Key_Backspace);
        QVERIFY(e2()->text().isEmpty());
        // The key at the empty field must not start an attempt, so the text
        // then put there without a key completes one that records nothing.
        press(e2(), key, text, 300, Qt::KeyboardModifiers(modifiers));
        // Tab or Shift+Tab may have moved the focus out of the field, so it is brought back before
        // the typing goes on.
        e2()->setFocus(Qt::MouseFocusReason);
        e2()->setText("a"); // as a paste from the menu
        typeAt(e2(), "b", {1000});
        QVERIFY(e2()->text().isEmpty());
        QCOMPARE(timeShown(), QString());
        QCOMPARE(entries(), QStringList{});
    }

    void pastedAttemptRecordsNothingAndClearsTheTime()
    {
        enterReference("ab");
        attempt("ab", 1234);
        const auto average = averageShown();
        // This text comes with no key, so the start of the attempt is unknown. Completing it
        // empties the field and wipes the shown 1:234, while the list and the average stay as the
        // last timed attempt left them.
        e2()->setText("a"); // as a paste from the menu or a drop
        typeAt(e2(), "b", {5000});
        QVERIFY(e2()->text().isEmpty());
        QCOMPARE(timeShown(), QString());
        QCOMPARE(entries(), QStringList{"1:234"});
        QCOMPARE(averageShown(), average);
    }

    void enterEmptiesTheFieldAndRestartsTheAttempt()
    {
        enterReference("abc");
        typeAt(e2(), "ab", {0, 100});
        press(e2(), Qt::Key_Return, "\r", 200);
        QVERIFY(e2()->text().isEmpty());
        typeAt(e2(), "abc", {1000, 1100, 1500});
        // 1500 - 1000. Had Return emptied the field without ending the attempt, the clock would
        // still run from 0 and show 1:500.
        QCOMPARE(timeShown(), QString("0:500"));
    }

    void backspaceDeletesAndTheClockRunsOn()
    {
        enterReference("ab");
        typeAt(e2(), "ax", {100, 200});
        press(e2(), Qt::Key_Backspace, "\b", 300);
        QCOMPARE(e2()->text(), QString("a"));
        typeAt(e2(), "b", {400});
        // Counted from the "a" at 100 to the "b" at 400. The mistake and its correction cost time
        // but do not restart the clock.
        QCOMPARE(timeShown(), QString("0:300"));
    }

    // The field itself applies each key: what it then holds is what the
    // attempt is decided on.
    void theKeyGoesWhereTheCaretIs_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selected"); // characters selected before the caret
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("field");

        // On the reference "abcd": typed 100 ms apart, then one more key.
        QTest::newRow("Left, then the last letter") << "abc" << 2 << 0 << "" << "abdc";
        QTest::newRow("Ctrl+A, then the last letter") << "abc" << 3 << 3 << "" << "d";
        // The "d" replaces the selected "x" and completes "abcd". It is the fifth key, at 500, and
        // the first came at 100, hence 0:400.
        QTest::newRow("the wrong last letter selected, then the right one") << "abcx" << 4 << 1 << "0:400" << "";
        QTest::newRow("at the end, as people type") << "abc" << 3 << 0 << "0:300" << "";
    }

    void theKeyGoesWhereTheCaretIs()
    {
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QFETCH(int, selected);
        QFETCH(QString, time);
        QFETCH(QString, field);

        enterReference("abcd");
        QList<Tick> ticks;
        for (qsizetype i = 0; i < typed.size(); ++i)
            ticks << Tick(100 * (i + 1));
        typeAt(e2(), typed, ticks);
        // The selection ends at the caret: caret 4 with 1 selected starts at 3 and covers the "x";
        // caret 3 with 3 selected starts at 0 and covers the whole text.
        e2()->setSelection(caret - selected, selected);
        if (!selected)
            e2()->setCursorPosition(caret);
        typeAt(e2(), "d", {Tick(100 * (typed.size() + 1))});
        QCOMPARE(timeShown(), time);
        QCOMPARE(e2()->text(), field);
    }

    void homeThenTheFirstLetterCompletes()
    {
        enterReference("abcd");
        typeAt(e2(), "bcd", {0, 100, 200});
        e2()->setCursorPosition(0);
        typeAt(e2(), "a", {900});
        // The clock starts with the first key pressed, "b" at 0, not with the key that gives the
        // first character of the reference, which comes last here.
        QCOMPARE(timeShown(), QString("0:900"));
        QVERIFY(e2()->text().isEmpty());
    }

    void textThatCameWithoutAKeyLeavesTheAttemptUntimed()
    {
        enterReference("abcdef");
        typeAt(e2(), "a", {100});
        QGuiApplication::clipboard()->setText("bcde");
        QTest::keyClick(e2(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e2()->text(), QString("abcde"));
        // The "f" completes the reference, but four of its letters came by paste. A time of 358 -
        // 100 = 258 ms would credit typing that did not take place, so none is shown or listed.
        typeAt(e2(), "f", {358});
        QVERIFY(e2()->text().isEmpty());
        QCOMPARE(timeShown(), QString());
        QVERIFY(entries().isEmpty());
        // The next attempt, typed, is timed.
        typeAt(e2(), "abcdef", {1000, 1100, 1200, 1300, 1400, 1500});
        QCOMPARE(timeShown(), QString("0:500"));
    }

    void maskingBothWaysMidAttempt()
    {
        enterReference("abc");
        typeAt(e2(), "ab", {0, 100});
        auto* mask = control<QCheckBox>("ChkBIsPassword");
        mask->setFocus(Qt::TabFocusReason);
        // Space toggles the box through the keyboard, which takes the focus out of the training
        // field in the middle of an attempt. Neither that nor the change of echo mode may end it.
        QTest::keyClick(mask, Qt::Key_Space);
        QVERIFY(mask->isChecked());
        for (auto* field : {e1(), e2()}) {
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            // One asterisk for each character: masking changes what is displayed, while the texts
            // compared below stay as they were typed.
            QCOMPARE(field->displayText(), QString(field->text().size(), u'*'));
        }
        QCOMPARE(e1()->text(), QString("abc"));
        QCOMPARE(e2()->text(), QString("ab"));

        mask->setChecked(false);
        QCOMPARE(e1()->displayText(), QString("abc"));
        QCOMPARE(e2()->displayText(), QString("ab"));
        mask->setChecked(true);
        e2()->setFocus(Qt::MouseFocusReason);
        typeAt(e2(), "c", {700});
        // From the "a" at 0 to the "c" at 700, across two switches to masked and one back.
        QCOMPARE(timeShown(), QString("0:700"));
    }

    void fieldsAlwaysAskInputMethodsForDiscretion()
    {
        const Qt::InputMethodHints sensitive = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
        auto* mask = control<QCheckBox>("ChkBIsPassword");
        // QLineEdit::setEchoMode() drops these hints on a return to Normal, so the last step, from
        // masked to unmasked, is the one that shows whether they are set again.
        for (bool masked : {false, true, false}) {
            mask->setChecked(masked);
            for (auto* field : {e1(), e2()})
                QCOMPARE(field->inputMethodHints() & sensitive, sensitive);
        }
    }

    void selectionFollowsInsertionAndTrimming()
    {
        enterReference("ab");
        // Given from slowest to fastest, so each new time goes to the top of the list and the last
        // one, 2100, is selected at row 0. The ten entries fill the list, and the next one forces
        // a trim.
        for (Tick elapsed : {3002u, 2900u, 2800u, 2700u, 2600u, 2500u, 2400u, 2300u, 2200u, 2100u})
            attempt("ab", elapsed);
        QCOMPARE(entries().size(), 10);
        QCOMPARE(selectedRow(), 0);

        attempt("ab", 12001); // "12:001" is the slowest, though its text sorts first: trimmed at once
        QCOMPARE(timeShown(), QString("12:001"));
        QCOMPARE(entries().size(), 10);
        QVERIFY(!entries().contains("12:001"));
        // The new entry is already gone, so there is nothing of it to select, and the selection
        // falls on the first row.
        QCOMPARE(selectedRow(), 0);
        QVERIFY(!list()->currentIndex().isValid());

        attempt("ab", 2450); // among them, it pushes out the slowest, "3:002"
        // The order is 2:100, 2:200, 2:300, 2:400, then 2:450, which puts the new entry at row 4,
        // and the selection follows it there.
        QCOMPARE(entries().indexOf("2:450"), 4);
        QCOMPARE(selectedRow(), 4);
        QVERIFY(!entries().contains("3:002"));

        attempt("ab", 2300); // already there
        QCOMPARE(selectedRow(), entries().indexOf("2:300"));
        QCOMPARE(entries().size(), 10);
    }

    // The current entry is the keyboard's, and what assistive technology
    // takes for the focused one: only the focused list has one.
    void onlyTheFocusedListHasACurrentEntry()
    {
        enterReference("ab");
        for (Tick elapsed : {3000u, 1000u, 2000u})
            attempt("ab", elapsed);
        // Sorted, the times are 1:000, 2:000 and 3:000; the last attempt, 2000, stands at row 1.
        // It is selected for the eye while the focus stays in the training field, so there is no
        // current entry.
        QCOMPARE(selectedRow(), 1);
        QVERIFY(!list()->currentIndex().isValid());

        list()->setFocus(Qt::TabFocusReason);
        // On taking the focus the list makes the selected row current, so the arrow key moves on
        // from there, to row 2, and not from the top.
        QCOMPARE(list()->currentIndex().row(), 1);
        QTest::keyClick(list(), Qt::Key_Down);
        QCOMPARE(selectedRow(), 2);

        e2()->setFocus(Qt::TabFocusReason);
        QVERIFY(!list()->currentIndex().isValid());
        QCOMPARE(selectedRow(), 2);
        attempt("ab", 500);
        QCOMPARE(selectedRow(), 0);
        QVERIFY(!list()->currentIndex().isValid());
    }

    void clickingAnEntryOnlySelectsIt()
    {
        enterReference("ab");
        attempt("ab", 1000);
        attempt("ab", 2000);
        const auto time = timeShown();
        const auto average = averageShown();
        // visualRect() answers in the viewport's coordinates, and the viewport is also the widget
        // that receives the mouse events of an item view, so the click is sent there.
        const auto rect = list()->visualRect(list()->model()->index(0, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(selectedRow(), 0);
        QCOMPARE(entries(), (QStringList{"1:000", "2:000"}));
        QCOMPARE(timeShown(), time);
        QCOMPARE(averageShown(), average);
    }

    void leavingTheReference_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("kept");
        QTest::newRow("unchanged keeps the list") << "" << true;
        QTest::newRow("a changed reference empties the list") << "d" << false;
        // Types "d" and deletes it, so the reference reads "abc" again when it is left. What
        // counts is the text on leaving, not that it was edited in between.
        QTest::newRow("changed and changed back keeps the list") << "d\b" << true;
    }

    void leavingTheReference()
    {
        QFETCH(QString, edit);
        QFETCH(bool, kept);

        listOneTimeForAbc();
        // A failed check inside a helper returns from the helper only, so the test has to ask and
        // stop by itself; otherwise it would go on without the one entry it relies on.
        if (QTest::currentTestFailed())
            return;
        const auto time = timeShown();
        const auto average = averageShown();

        QTest::keyClick(e2(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), e1());
        // Coming in by Tab selects the whole text of a line edit. End drops the selection, so that
        // "d" is added to "abc" and does not replace it.
        QTest::keyClick(e1(), Qt::Key_End);
        for (QChar c : edit) {
            if (c == u'\b')
                QTest::keyClick(e1(), Qt::Key_Backspace);
            else
                QTest::keyClick(e1(), c.toLatin1());
        }
        QTest::keyClick(e1(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), e2());

        QCOMPARE(entries().size(), kept ? 1 : 0);
        // Emptying the list concerns the entries alone: the last time and average stay on show
        // even when the reference has changed.
        QCOMPARE(timeShown(), time);
        QCOMPARE(averageShown(), average);
    }

    void switchingWindowsWhileEditingIsNotLeaving()
    {
        listOneTimeForAbc();
        if (QTest::currentTestFailed())
            return;

        e1()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(e1(), "d");
        QWidget other;
        // The reference reads "abcd" while the other window is active. If the loss of activation
        // counted as leaving the field, the list would be emptied here, before the Backspace below
        // restores "abc".
        activate(&other);
        activate(m_window.get());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QApplication::focusWidget(), e1());
        QTest::keyClick(e1(), Qt::Key_Backspace);
        e2()->setFocus(Qt::MouseFocusReason);

        QCOMPARE(entries().size(), 1);
    }

    void referencePastedThroughTheContextMenuEmptiesTheList()
    {
        listOneTimeForAbc();
        if (QTest::currentTestFailed())
            return;

        e1()->setFocus(Qt::MouseFocusReason);
        // Puts the caret at the end with nothing selected, so the pasted "d" makes "abcd".
        e1()->end(false);
        QGuiApplication::clipboard()->setText("d");
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), e1()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(e1(), &menuEvent);
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        for (auto* action : menu->actions()) {
            // The caption is looked up through Qt's own translation, to match in any interface
            // language. Only its beginning is compared, as Qt adds the shortcut after it.
            if (action->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste")))
                paste = action;
        }
        QVERIFY(paste);
        paste->trigger();
        menu->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(e1()->text(), QString("abcd"));
        // Neither the menu's popup nor the paste itself counts as leaving while the reference
        // keeps the editing focus. The list is emptied only by the move to the training field
        // below.
        QCOMPARE(entries().size(), 1);

        e2()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(entries().size(), 0);
    }

    void referenceDroppedIntoWithoutFocusEmptiesTheList()
    {
        listOneTimeForAbc();
        if (QTest::currentTestFailed())
            return;

        QMimeData dragged;
        dragged.setText("d");
        // Near the right edge, past the short text, so the dropped "d" goes in at its end and
        // makes "abcd".
        const QPoint at(e1()->width() - 2, e1()->height() / 2);
        // The events go in the order of a real drag: enter, move, drop. The reference does not
        // take the focus for it, so no focus change will follow to trigger the comparison, and the
        // list has to be emptied at the drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e1(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e1(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e1(), &drop);

        QCOMPARE(e1()->text(), QString("abcd"));
        QCOMPARE(QApplication::focusWidget(), e2());
        QCOMPARE(entries().size(), 0);
    }

    void referenceSetFromOutsideWithoutFocusEmptiesTheList()
    {
        // As an assistive tool's setTextContents does: the list must not
        // keep times of another reference.
        listOneTimeForAbc();
        if (QTest::currentTestFailed())
            return;
        auto* editable = QAccessible::queryAccessibleInterface(e1())->editableTextInterface();
        QVERIFY(editable);
        // Replaces characters 0 to 3, all of "abc", through the accessibility interface, without a
        // key event or a change of focus.
        editable->replaceText(0, 3, "abd");
        QCOMPARE(e1()->text(), QString("abd"));
        QCOMPARE(QApplication::focusWidget(), e2());
        QCOMPARE(entries().size(), 0);

        // The list now belongs to the new reference.
        typeAt(e2(), "abd", {0, 10, 30});
        QCOMPARE(entries(), QStringList{"0:030"});
        // Visits the reference and leaves it unchanged. The entry must survive, which holds only
        // if "abd" was taken as the list's reference when it was set; a comparison with the old
        // "abc" would empty the list here.
        e1()->setFocus(Qt::TabFocusReason);
        e2()->setFocus(Qt::TabFocusReason);
        QCOMPARE(entries(), QStringList{"0:030"});
    }

    void referenceLeftWhileTheWindowWasInactiveEmptiesTheList()
    {
        listOneTimeForAbc();
        if (QTest::currentTestFailed())
            return;
        e1()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(e1(), 'd');
        QWidget other;
        activate(&other);
        // A click into the inactive window moves its focus with no event.
        e2()->setFocus(Qt::MouseFocusReason);
        // The reference lost its focus while the window was inactive, so by the time the window is
        // active again the changed text must have been noticed.
        activate(m_window.get());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QApplication::focusWidget(), e2());
        QCOMPARE(entries().size(), 0);
    }

    // A stray Escape, wherever the focus is, must not lose the list or the
    // field's text.
    void escapeDoesNothing()
    {
        listOneTimeForAbc();
        if (QTest::currentTestFailed())
            return;
        typeAt(e2(), "ab", {100, 110});
        // The element type is spelled out because the pointers are of different classes, from
        // which a plain braced list could not deduce one.
        for (QWidget* target : std::initializer_list<QWidget*>{e2(), e1(), list(), control<QPushButton>("SpTBXButton1")}) {
            target->setFocus(Qt::TabFocusReason);
            QTest::keyClick(target, Qt::Key_Escape);
        }
        QCOMPARE(entries(), QStringList{"0:020"});
        QCOMPARE(e2()->text(), QString("ab"));
        QVERIFY(m_window->isVisible());
    }

    void tabGoesThroughListCheckBoxFieldsAndButton()
    {
        // The list stands at both ends: after the button, Tab must come round to where it began.
        // Each name is checked before Tab is pressed on that control.
        const QStringList order = {"LBTopResult", "ChkBIsPassword", "E1", "E2", "SpTBXButton1", "LBTopResult"};
        list()->setFocus(Qt::TabFocusReason);
        for (const auto& name : order) {
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }

    // A label's buddy receives the focus from the caption's mnemonic, and Qt's accessibility
    // support uses the pair to name the field.
    void captionsNameTheirFields()
    {
        QCOMPARE(control<QLabel>("Label1")->buddy(), e1());
        QCOMPARE(control<QLabel>("Label2")->buddy(), e2());
    }

    // What a screen reader says of each control, with the figures shown.
    // Under its default punctuation, Debian's speech settings read ":" as
    // "двоеточие", and so "/", "(", ")", "-", ";", "—", "%" and quotes; a
    // comma or a full stop is a pause.
    void namesAndDescriptionsReadWithoutPunctuationWords_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* name : {"TfMain", "Label1", "Label2", "Label3", "E1", "E2", "LTime", "LAvgSpeed",
                                 "ChkBIsPassword", "SpTBXButton1", "LBTopResult"})
            QTest::newRow(name) << QString(name);
    }

    void namesAndDescriptionsReadWithoutPunctuationWords()
    {
        // This local variable hides the fixture's control<T>() within the function, so the widget
        // is looked up with findChild(). The window cannot be found among its own children and is
        // taken directly.
        QFETCH(QString, control);
        listOneTimeForAbc();
        QWidget* widget = control == "TfMain" ? m_window.get() : m_window->findChild<QWidget*>(control);
        QVERIFY(widget);
        auto* accessible = QAccessible::queryAccessibleInterface(widget);
        static const QRegularExpression readOut(QStringLiteral("[:/()\\-;—–%\"«»*]"));
        for (const auto kind : {QAccessible::Name, QAccessible::Description}) {
            const auto text = accessible->text(kind);
            QVERIFY2(!text.contains(readOut), qPrintable(text));
        }
        // A description may be empty, but a control without a name would pass the check above
        // while telling the listener nothing.
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
    }

    // Enter in a field does not exit: the exit button is no default button,
    // though Enter on it, focused, exits as Space does.
    void theExitButtonIsNoDefaultButton()
    {
        auto* button = control<QPushButton>("SpTBXButton1");
        // An auto-default button in a dialog becomes the default when it takes the focus, so the
        // state is read with the focus on it, where it would show.
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QVERIFY(!QAccessible::queryAccessibleInterface(button)->state().defaultButton);
    }

    // The check box's caption says only "не показывать": its description
    // says what.
    void theMaskCheckBoxSaysWhatItHides()
    {
        const auto description =
            QAccessible::queryAccessibleInterface(control<QCheckBox>("ChkBIsPassword"))->text(QAccessible::Description);
        // Both fields have to be mentioned, since the one check box masks both, as
        // maskingBothWaysMidAttempt shows.
        QVERIFY2(description.contains(QString::fromUtf8("эталонной строки"))
                     && description.contains(QString::fromUtf8("тренажерного поля")),
                 qPrintable(description));
    }

    void exitButtonAndCloseButtonEndTheProgram_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("exit button clicked") << "click";
        QTest::newRow("Enter on the focused exit button") << "enter";
        QTest::newRow("Space on the focused exit button") << "space";
        QTest::newRow("title bar's close button") << "close";
    }

    void exitButtonAndCloseButtonEndTheProgram()
    {
        QFETCH(QString, way);
        // Queued with no delay, so it runs once exec() below has started the loop; closing the
        // window earlier would leave nothing to end that loop. Capturing by reference is sound
        // because exec() returns before the locals go out of scope.
        QTimer::singleShot(0, this, [&] {
            auto* button = control<QPushButton>("SpTBXButton1");
            button->setFocus(Qt::TabFocusReason);
            if (way == "click")
                QTest::mouseClick(button, Qt::LeftButton);
            else if (way == "enter")
                QTest::keyClick(button, Qt::Key_Return);
            else if (way == "space")
                QTest::keyClick(button, Qt::Key_Space);
            else
                m_window->close();
            if (m_window->isVisible())
                QApplication::exit(1); // the way did not close the window
        });
        // The program's own loop must end, and end well.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!m_window->isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
