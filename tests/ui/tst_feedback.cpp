#include "trainer/Spoken.h"
#include "trainer/TimeText.h"
#include "ui/Accessibility.h"
#include "ui/Announcer.h"
#include "ui/MaskableField.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace {

const QString kMistyped = QString::fromUtf8("Опечатка");
const QString kCapsLockWarning = QString::fromUtf8("Включён Caps Lock");
// Caps Lock's place in a key event's native modifiers, on X11 and Wayland.
constexpr quint32 kLock = 0x2;

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// Qt 6.8 announces with an event: each is noted on its way to the bridge,
// and so is each change of name, by the object it is for.
QStringList g_announced;
QHash<const QObject*, int> g_renamed;
QAccessible::UpdateHandler g_passOn = nullptr;

void noteEvent(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Announcement)
        g_announced << static_cast<QAccessibleAnnouncementEvent*>(event)->message();
    else if (event->type() == QAccessible::NameChanged)
        ++g_renamed[event->object()];
    if (g_passOn)
        g_passOn(event);
}
#endif

} // namespace

class FeedbackTest : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Before any window: the window's own handler passes each event on
        // to the one it found, this one. Events reach handlers only while
        // accessibility is on, as it is with a screen reader.
        QAccessible::setActive(true);
        g_passOn = QAccessible::installUpdateHandler(noteEvent);
#endif
    }

    void init()
    {
        m_locked = false;
        openWindow();
        screenReaderComes();
    }
    void cleanup() { closeWindow(); }

    // After each key: whether the training field is marked.
    void aMistypeShowsAtOnce_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("masked");

        for (const bool masked : {false, true}) {
            const auto row = [masked](const char* name) {
                return &QTest::newRow(qPrintable(QString::fromUtf8(name) + (masked ? ", masked" : "")));
            };
            *row("a wrong key") << "abc" << "ax" << "01" << masked;
            *row("Backspace back to a beginning") << "abc" << "ax\b" << "010" << masked;
            *row("Backspace over one of two wrong keys") << "abc" << "axy\b" << "0111" << masked;
            *row("Enter") << "abc" << "ax\r" << "010" << masked;
            *row("an exact attempt, and the next") << "abc" << "abcab" << "00000" << masked;
            *row("case differs") << "Abc" << "a" << "1" << masked;
        }
    }

    void aMistypeShowsAtOnce()
    {
        QFETCH(QString, reference);
        QFETCH(QString, keys);
        QFETCH(QString, marks);
        QFETCH(bool, masked);
        control<QCheckBox>("ChkBIsPassword")->setChecked(masked);
        enterReference(reference);

        QString seen;
        ulong time = 1000;
        for (const QChar key : keys) {
            const int code = key == u'\b' ? Qt::Key_Backspace : key == u'\r' ? Qt::Key_Return : Qt::Key_unknown;
            press(e2(), code, key, time += 100);
            seen += mistyped() ? '1' : '0';
        }
        QCOMPARE(seen, marks);
        QCOMPARE(entries().size(), keys.startsWith(reference) ? 1 : 0);
    }

    void aChangedReferenceMarksAnew()
    {
        enterReference("abc");
        typeAt(e2(), "ab", {0, 10});
        QVERIFY(!mistyped());
        e1()->setText("xyz");
        QVERIFY(mistyped());
        e1()->setText("abd");
        QVERIFY(!mistyped());
    }

    // Typing in the reference field, a person hears of the reference, not of
    // the training field they left: the mark a new reference brings there is
    // told by the training field when they come back, once.
    void aMarkMadeFromTheReferenceIsToldOnReturn()
    {
        enterReference("qwerty");
        typeAt(e2(), "qw", {0, 10});
        e1()->setFocus(Qt::BacktabFocusReason);
        e1()->selectAll();
        forgetAnnouncements();
        QTest::keyClick(e1(), Qt::Key_Q);
        QCOMPARE(e1()->text(), QString("q"));
        QVERIFY(mistyped());
        QTest::keyClick(e1(), Qt::Key_W);
        QVERIFY(!mistyped());
        QTest::keyClick(e1(), Qt::Key_Backspace);
        QVERIFY(mistyped());
        QCOMPARE(notifications(), QStringList{});
        e2()->setFocus(Qt::TabFocusReason);
        QCOMPARE(notifications(), QStringList{});
        QVERIFY(QAccessible::queryAccessibleInterface(e2())->text(QAccessible::Description).startsWith(kMistyped));
    }

    // Flat review reads a field without letters by its name: its caption,
    // which says the same, stays out of view then, and is read before a
    // field's letters.
    void aCaptionIsReadOnceWithItsField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("captionRead");
        QTest::newRow("shown letters") << "qwerty" << false << true;
        QTest::newRow("shown digits") << "42" << false << true;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("shown, no letter") << "!?*" << false << false;
        QTest::newRow("masked") << "qwerty" << true << false;
        QTest::newRow("masked, empty") << "" << true << false;
    }

    void aCaptionIsReadOnceWithItsField()
    {
        QFETCH(QString, text);
        QFETCH(bool, masked);
        QFETCH(bool, captionRead);
        control<QCheckBox>("ChkBIsPassword")->setChecked(masked);
        // The training field's text is no reference's: it stays.
        e1()->setText(text);
        e2()->setText(text + text);
        for (const auto& [caption, field] : {std::pair{"Label1", e1()}, {"Label2", e2()}}) {
            auto* accessible = QAccessible::queryAccessibleInterface(control<QLabel>(caption));
            QCOMPARE(!accessible->state().invisible, captionRead);
            QCOMPARE(accessible->text(QAccessible::Name), QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name));
            const auto labelled = accessible->relations(QAccessible::Labelled);
            QCOMPARE(labelled.size(), 1);
            QCOMPARE(labelled.constFirst().first->object(), field);
        }
    }

    // The mark on "*" as a person sees it: a red background that keeps the
    // text readable.
    void theMarkReadsWell_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QPalette>("palette");
        for (const auto& desktop : desktops())
            QTest::newRow(desktop.name) << desktop.style << desktop.palette;
    }

    void theMarkReadsWell()
    {
        QFETCH(QString, style);
        QFETCH(QPalette, palette);
        openWindowWith(style, palette);

        control<QCheckBox>("ChkBIsPassword")->setChecked(true);
        enterReference("abc");
        const auto background = [this] {
            // Right of the text, away from the frame.
            const auto image = e2()->grab().toImage();
            return image.pixelColor(image.width() - 8, image.height() / 2);
        };
        const QColor plain = background();
        typeAt(e2(), "ax", {0, 10});
        QVERIFY(mistyped());
        const QColor marked = background();
        const QColor text = e2()->palette().color(QPalette::Text);

        const auto redness = [](const QColor& c) { return c.red() - std::max(c.green(), c.blue()); };
        QVERIFY2(redness(marked) >= 30, qPrintable(marked.name()));
        QVERIFY2(redness(plain) < 10, qPrintable(plain.name()));
        QVERIFY2(contrast(text, marked) >= 4.5,
                 qPrintable(QString("%1 on %2: %3").arg(text.name(), marked.name()).arg(contrast(text, marked))));

        press(e2(), Qt::Key_Backspace, "\b", 20);
        QCOMPARE(background(), plain);
    }

    // What the trainer tells of the mark reaches a screen reader, by either
    // way it comes: a change of the field, and Enter's reset.
    void keysAreHeardForWhatTheyDo_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("said");
        // Where the screen reader says each change of the focused field's
        // description, the mark's coming is said there.
        const auto mark = accessibility::kDescriptionChangesSaid ? QStringList{} : QStringList{kMistyped};
        QTest::newRow("a mistype, and Backspace") << "ax\b" << mark + QStringList{QString::fromUtf8("Опечатка исправлена")};
        QTest::newRow("Enter on a mistype")
            << "ax\r" << mark + QStringList{QString::fromUtf8("Попытка сброшена, отметка опечатки снята")};
    }

    void keysAreHeardForWhatTheyDo()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, said);
        enterReference("abc");
        forgetAnnouncements();
        ulong time = 1000;
        for (const QChar key : keys) {
            const int code = key == u'\b' ? Qt::Key_Backspace : key == u'\r' ? Qt::Key_Return : Qt::Key_unknown;
            press(e2(), code, key, time += 100);
        }
        QCOMPARE(notifications(), said);
        // No result yet: the figures show nothing, and say no figure (the
        // empty average is named by its caption).
        QCOMPARE(figureSaid("LTime"), QString());
        QVERIFY2(!figureSaid("LAvgSpeed").contains(QRegularExpression(QStringLiteral("\\d"))),
                 qPrintable(figureSaid("LAvgSpeed")));
    }

    // A reference refused for its length is said with the reason, as the
    // notice under the field shows it, but with the number as digits alone:
    // a Russian locale groups them with a space.
    void aRefusedReferenceIsSaidWithItsReason()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        e1()->setFocus(Qt::TabFocusReason);
        forgetAnnouncements();
        QGuiApplication::clipboard()->setText(QString(trainer::kMaxReferenceLength + 1, u'k'));
        QTest::keyClick(e1(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(e1()->text().isEmpty());
        const auto said = notifications();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first(), QString::fromUtf8("Эталонная строка не может быть длиннее %1 символов")
                                   .arg(trainer::kMaxReferenceLength));
    }

    // A paste whose text never came is told below its field and said.
    void aDroppedPasteIsShownAndSaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("reference") << "E1";
        QTest::newRow("training field") << "E2";
    }

    void aDroppedPasteIsShownAndSaid()
    {
        QFETCH(QString, name);
        auto* field = control<MaskableField>(qPrintable(name));
        field->setFocus(Qt::TabFocusReason);
        forgetAnnouncements();
        emit field->pasteDropped();
        const auto told = QString::fromUtf8("Ничего не вставлено: программа с буфером обмена не отвечает");
        QCOMPARE(notifications(), QStringList{told});
        const QLabel* shown = nullptr;
        for (const auto* widget : QApplication::topLevelWidgets())
            if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->isVisible())
                shown = label;
        QVERIFY(shown);
        QCOMPARE(shown->text(), told);
        QCOMPARE(shown->geometry().topLeft(), field->mapToGlobal(QPoint(0, field->height())));
    }

    // The list as assistive technology reads it: its rows named in words
    // with their place, the best selected after a time that did not enter
    // and current once the list is tabbed into, and an empty list telling
    // so.
    void listIsReadInWordsWithPlaces()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        openWindow();
        QLocale::setDefault(before);
        auto* view = QAccessible::queryAccessibleInterface(list());
        QCOMPARE(view->childCount(), 0);
        QCOMPARE(view->text(QAccessible::Description), QString::fromUtf8("Пусто"));
        enterReference("ab");
        for (trainer::Tick elapsed = 1000; elapsed <= 10000; elapsed += 1000)
            attempt("ab", elapsed);
        attempt("ab", 12000);
        QCOMPARE(view->childCount(), 10);
        QCOMPARE(view->child(0)->text(QAccessible::Name),
                 QString::fromUtf8("одна секунда 0 миллисекунд, место 1 из 10"));
        QCOMPARE(view->child(9)->text(QAccessible::Name), QString::fromUtf8("10 секунд 0 миллисекунд, место 10 из 10"));
        QVERIFY(view->text(QAccessible::Description).isEmpty());
        QVERIFY(view->child(0)->state().selected);
        list()->setFocus(Qt::TabFocusReason);
        QVERIFY(view->child(0)->state().focused);
        QCOMPARE(view->indexOfChild(view->child(3)), 3);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        // Orca 48's flat review reads an object with both as a table, and
        // finds no cells among list items.
        QVERIFY(!view->tableInterface() && !view->selectionInterface());
        const auto row = view->child(2)->rect();
        QCOMPARE(view->childAt(row.center().x(), row.center().y()), view->child(2));
#endif
    }

    // Times into an empty list, already in it and slower than a full one:
    // each attempt is announced once, with the focus kept; the last message.
    void everyCompletedAttemptIsAnnounced_data()
    {
        QTest::addColumn<QList<trainer::Tick>>("times");
        QTest::addColumn<QString>("last");
        QTest::newRow("a first time") << QList<trainer::Tick>{250}
                                      << QString::fromUtf8("Время 0 секунд 250 миллисекунд. Новое лучшее время. Средняя скорость 8 символов в секунду.");
        QTest::newRow("a time already listed") << QList<trainer::Tick>{250, 400, 250}
                                               << QString::fromUtf8("Время 0 секунд 250 миллисекунд. Такое время уже есть в списке. Средняя скорость 6 целых 50 сотых символа в секунду.");
        QList<trainer::Tick> full;
        for (trainer::Tick time = 100; time <= 1000; time += 100)
            full << time;
        QTest::newRow("a time slower than a full list")
            << (full << 2000) << QString::fromUtf8("Время две секунды 0 миллисекунд. В список не вошло. Средняя скорость 5 целых 86 сотых символа в секунду.");
        QTest::newRow("no average to give") << QList<trainer::Tick>{0}
                                            << QString::fromUtf8("Время 0 секунд 0 миллисекунд. Новое лучшее время. Средняя скорость 0 символов в секунду.");
    }

    void everyCompletedAttemptIsAnnounced()
    {
        QFETCH(QList<trainer::Tick>, times);
        QFETCH(QString, last);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        openWindow();
        screenReaderComes();
        QLocale::setDefault(before);
        forgetAnnouncements();
        enterReference("ab");
        for (qsizetype i = 0; i < times.size(); ++i) {
            attempt("ab", times[i]);
            const auto said = notifications();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
            QCOMPARE(said.size(), i + 1);
#else
            // The newest of them still there.
            QCOMPARE(said.size(), std::min(i + 1, qsizetype(Announcer::kMaxKept)));
#endif
            // The figures the labels show, in words.
            const auto elapsed = trainer::parseTimeText(timeShown()).value();
            QVERIFY2(said.last().startsWith(
                         QString::fromUtf8("Время %1. ").arg(trainer::spokenDuration(elapsed, trainer::Speech::Russian))),
                     qPrintable(said.last()));
            QVERIFY2(said.last().endsWith(trainer::spokenSpeed(averageShown(), trainer::Speech::Russian) + u'.'),
                     qPrintable(said.last()));
            QCOMPARE(QApplication::focusWidget(), e2());
            // Found again once the announcement has passed, and read in flat
            // review with the time.
            const auto summary = trainer::lastResultSummary(timeShown(), averageShown(), trainer::Speech::Russian);
            QCOMPARE(figureSaid("LTime"), summary);
            QCOMPARE(figureSaid("LAvgSpeed"), trainer::spokenSpeed(averageShown(), trainer::Speech::Russian));
            QCOMPARE(lastResultTold(), accessibility::kDescriptionChangesSaid ? QStringList{} : QStringList{summary});
        }
        QCOMPARE(notifications().last(), last);
        QVERIFY(!entries().contains("2:000"));
    }

    // A figure's label tells assistive technology of a new name only when
    // the figure has changed: each change is a message on the bus, and a
    // reader asks the label back for its name.
    void aFigureIsRenamedOnlyWhenItChanges_data()
    {
        QTest::addColumn<trainer::Tick>("first");
        QTest::addColumn<trainer::Tick>("second");
        QTest::addColumn<int>("renames");
        QTest::newRow("the same time again") << trainer::Tick{250} << trainer::Tick{250} << 0;
        QTest::newRow("another time") << trainer::Tick{250} << trainer::Tick{400} << 1;
    }

    void aFigureIsRenamedOnlyWhenItChanges()
    {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // Qt 6.4 hands its events to nobody while the platform has no
        // assistive technology, as here.
        QSKIP("Qt 6.4 gives no event out on the offscreen platform");
#else
        QFETCH(trainer::Tick, first);
        QFETCH(trainer::Tick, second);
        QFETCH(int, renames);
        enterReference("ab");
        attempt("ab", first);
        g_renamed.clear();
        attempt("ab", second);
        QCOMPARE(g_renamed.value(control<QLabel>("LTime")), renames);
        QCOMPARE(g_renamed.value(control<QLabel>("LAvgSpeed")), renames);
#endif
    }

    // Telling a screen reader something draws nothing: at typing speed a
    // repaint for each message would cost more than the result itself.
    void anAnnouncementRepaintsNothing()
    {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        struct Repaints : QObject
        {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                count += event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint;
                return false;
            }
        } repaints;
        QCoreApplication::processEvents();
        qApp->installEventFilter(&repaints);
        Announcer announcer(&window);
        screenReaderComes();
        for (int i = 0; i < 3; ++i)
            announcer.announce(QStringLiteral("Время 0 секунд 250 миллисекунд."));
        // What was posted, and what that posted in turn.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        qApp->removeEventFilter(&repaints);
        QCOMPARE(repaints.count, 0);
    }

    // With no assistive technology active there is nobody to tell, and
    // nothing is made for it; once one comes, it hears what follows.
    void nothingIsAnnouncedWithoutAssistiveTechnology()
    {
        QWidget window;
        Announcer announcer(&window);
        const auto restore = qScopeGuard(screenReaderComes);
        QAccessible::setActive(false);
        forgetAnnouncements();
        announcer.announce(QStringLiteral("Время 0 секунд 250 миллисекунд."));
        QVERIFY(window.findChildren<QWidget*>(QStringLiteral("announcement")).isEmpty());
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QVERIFY(g_announced.isEmpty());
#endif
        screenReaderComes();
        announcer.announce(QStringLiteral("Время 0 секунд 300 миллисекунд."));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QCOMPARE(g_announced, QStringList{QStringLiteral("Время 0 секунд 300 миллисекунд.")});
#else
        QCOMPARE(window.findChildren<QWidget*>(QStringLiteral("announcement")).size(), 1);
#endif
    }

    // However fast results come, only the newest few messages stay alive
    // for a reader to come to.
    void announcementsAreKeptFew()
    {
        QWidget window;
        Announcer announcer(&window);
        screenReaderComes();
        for (int i = 0; i < 50; ++i)
            announcer.announce(QStringLiteral("Время 0 секунд %1 миллисекунд.").arg(i));
        const auto alive = window.findChildren<QWidget*>(QStringLiteral("announcement"));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        QCOMPARE(alive.size(), qsizetype(Announcer::kMaxKept));
        // The newest.
        QCOMPARE(QAccessible::queryAccessibleInterface(alive.last())->text(QAccessible::Name),
                 QStringLiteral("Время 0 секунд 49 миллисекунд."));
#else
        QCOMPARE(alive.size(), 0);
#endif
    }

    // Where the lock is known from keys alone (Wayland, and here).
    void capsLockWarningFollowsTheLockAndTheFocus()
    {
        auto* box = control<QCheckBox>("ChkBIsPassword");
        QCOMPARE(warned(), QString());
        // Until the lock is first on, no field carries a button for it: its
        // making costs start-up time and memory.
        for (auto* field : {e1(), e2()})
            QVERIFY(field->findChildren<QToolButton*>().isEmpty());
        capsLock(); // on
        QCOMPARE(warned(), "E1");
        press(e1(), Qt::Key_Tab, "\t", 0, Qt::NoModifier, kLock); // the icon takes no focus
        QCOMPARE(QApplication::focusWidget(), e2());
        QCOMPARE(warned(), "E2");
        box->setFocus(Qt::BacktabFocusReason);
        QCOMPARE(warned(), QString());
        capsLock(); // off, away from the fields
        e1()->setFocus(Qt::TabFocusReason);
        QCOMPARE(warned(), QString());
        capsLock(); // on
        QCOMPARE(warned(), "E1");

        QWidget other;
        activate(&other);
        QCOMPARE(warned(), QString());
        activate(m_window.get());
        QCOMPARE(warned(), "E1");

        capsLock(); // off
        QCOMPARE(warned(), QString());
        // Any other key carries the lock as it is.
        press(e1(), Qt::Key_A, "A", 0, Qt::NoModifier, kLock);
        QCOMPARE(warned(), "E1");
        // At a window a masked key is a stand-in with no modifiers (the
        // screen reader is told no more); only the key its widget gets tells.
        QWindow window;
        QKeyEvent standIn(QEvent::KeyPress, Qt::Key_Asterisk, Qt::NoModifier, 0, 0, 0, QStringLiteral("*"));
        QApplication::sendEvent(&window, &standIn);
        QCOMPARE(warned(), "E1");
        press(e1(), Qt::Key_A, "a", 0, Qt::NoModifier, 0);
        QCOMPARE(warned(), QString());
    }

    // The Caps Lock key a screen reader says itself, and a field tabbed into
    // reads the warning after its name, in its description: neither is said
    // again. A lock learnt late, from another key's modifiers, nobody has
    // said: that is.
    void capsLockIsSaidWhereNobodyElseSaysIt()
    {
        const auto description = [](QWidget* field) {
            return QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description);
        };
        forgetAnnouncements();
        capsLock(); // on
        QCOMPARE(description(e1()), kCapsLockWarning);
        press(e1(), Qt::Key_Tab, "\t", 0, Qt::NoModifier, kLock);
        QCOMPARE(description(e2()), kCapsLockWarning);
        QCOMPARE(description(e1()), QString());
        capsLock(); // off
        QCOMPARE(description(e2()), QString());
        QCOMPARE(notifications(), QStringList());

        press(e2(), Qt::Key_A, "A", 0, Qt::NoModifier, kLock);
        QVERIFY2(description(e2()).contains(kCapsLockWarning), qPrintable(description(e2())));
        press(e2(), Qt::Key_A, "a", 0, Qt::NoModifier, 0);
        QCOMPARE(notifications().filter(QStringLiteral("Caps Lock")),
                 (QStringList{kCapsLockWarning, QString::fromUtf8("Caps Lock выключен")}));
    }

    // Seen, not only reported showing: the warning's icon stands out from
    // the field, light or dark, and is drawn at twice the pixels, whatever
    // the icon theme can draw.
    void capsLockWarningIsDrawn_data()
    {
        QTest::addColumn<bool>("themeDraws");
        QTest::addColumn<bool>("dark");
        QTest::newRow("the desktop's icon theme") << true << false;
        QTest::newRow("on a dark desktop") << true << true;
        QTest::newRow("a theme whose warning no image reader takes") << false << false;
    }

    void capsLockWarningIsDrawn()
    {
        QFETCH(bool, themeDraws);
        QFETCH(bool, dark);
        if (dark)
            openWindowWith("Fusion", darkPalette());
        const QString themeName = QIcon::themeName();
        const QStringList themePaths = QIcon::themeSearchPaths();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(themePaths);
            QIcon::setThemeName(themeName);
        });
        QTemporaryDir themes;
        if (!themeDraws) {
            // As Breeze's SVG is without Qt's SVG plugin: the theme has the
            // icon, in a file Qt cannot read.
            QVERIFY(QDir(themes.path()).mkpath("unreadable/status"));
            QFile index(themes.filePath("unreadable/index.theme"));
            QVERIFY(index.open(QIODevice::WriteOnly));
            index.write("[Icon Theme]\nName=unreadable\nDirectories=status\n\n"
                        "[status]\nSize=16\nType=Scalable\nMinSize=8\nMaxSize=512\n");
            index.close();
            QFile icon(themes.filePath("unreadable/status/dialog-warning.png"));
            QVERIFY(icon.open(QIODevice::WriteOnly));
            icon.write("not an image");
            icon.close();
            QIcon::setThemeSearchPaths({themes.path()});
            QIcon::setThemeName(QStringLiteral("unreadable"));
        }
        capsLock();
        const auto* button = shownIcon(e1());
        QVERIFY(button);
        const QColor base = e1()->palette().color(QPalette::Base);
        const QSize size = button->iconSize();
        QRect place(QPoint(), size);
        place.moveCenter(button->geometry().center());
        const auto standingOut = [&] {
            const QImage field = e1()->grab().toImage();
            int seen = 0;
            for (int y = place.top(); y <= place.bottom(); ++y) {
                for (int x = place.left(); x <= place.right(); ++x)
                    seen += contrast(field.pixelColor(x, y), base) >= 3 ? 1 : 0;
            }
            return seen;
        };
        // Qt 6.8 fades it in.
        QTRY_VERIFY2(standingOut() >= 10, qPrintable(QString("%1 pixels stand out").arg(standingOut())));

        const QImage doubled = button->icon().pixmap(size, 2).toImage();
        QCOMPARE(doubled.size(), size * 2);
    }

    void capsLockWarningSaysWhatItIs()
    {
        capsLock();
        const auto* icon = shownIcon(e1());
        QVERIFY(icon);
        QCOMPARE(icon->toolTip(), kCapsLockWarning);
        auto* accessible = QAccessible::queryAccessibleInterface(const_cast<QToolButton*>(icon));
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), kCapsLockWarning);
        QCOMPARE(accessible->parent()->object(), e1());
        // Inside the field's right edge.
        QVERIFY(e1()->rect().contains(icon->geometry()));
        QVERIFY(icon->geometry().center().x() > e1()->width() / 2);

        // Its tooltip, wherever the pointer rests on the icon, stays off the
        // field.
        for (const auto& at : {QPoint(icon->width() / 2, 0), QPoint(icon->width() / 2, icon->height() - 1)}) {
            QToolTip::hideText();
            QHelpEvent help(QEvent::ToolTip, at, icon->mapToGlobal(at));
            QApplication::sendEvent(const_cast<QToolButton*>(icon), &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), kCapsLockWarning);
            const auto tips = QApplication::topLevelWidgets();
            const auto tip = std::find_if(tips.begin(), tips.end(), [](QWidget* w) {
                return w->inherits("QTipLabel") && w->isVisible();
            });
            QVERIFY(tip != tips.end());
            const QRect field(e1()->mapToGlobal(QPoint(0, 0)), e1()->size());
            QVERIFY2(!(*tip)->frameGeometry().intersects(field), qPrintable(QString("tip at y %1, field ends at %2")
                                                                        .arg((*tip)->y()).arg(field.bottom())));
        }
    }

private:
    // Accessibility comes on, as a screen reader turns it on for windows
    // already open.
    static void screenReaderComes() { QAccessible::setActive(true); }

    void forgetAnnouncements()
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        g_announced.clear();
#endif
    }

    // The messages given to a screen reader to speak, oldest first: Qt 6.8's
    // announcement events, or Qt 6.4's notification objects shown to it.
    QStringList notifications()
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        return g_announced;
#else
        QStringList said;
        for (auto* widget : m_window->findChildren<QWidget*>()) {
            auto* accessible = QAccessible::queryAccessibleInterface(widget);
            if (accessible && accessible->role() == QAccessible::Notification && !accessible->state().invisible)
                said << accessible->text(QAccessible::Name);
        }
        return said;
#endif
    }

    // A figure's label as assistive technology reads it.
    QString figureSaid(const char* name)
    {
        return QAccessible::queryAccessibleInterface(control<QLabel>(name))->text(QAccessible::Name);
    }

    // What "where am I" in the training field finds besides its text.
    QStringList lastResultTold()
    {
        const auto description = QAccessible::queryAccessibleInterface(e2())->text(QAccessible::Description);
        return description.isEmpty() ? QStringList{} : QStringList{description};
    }

    bool mistyped()
    {
        const bool described = QAccessible::queryAccessibleInterface(e2())->text(QAccessible::Description).startsWith(kMistyped);
        const bool tinted = e2()->testAttribute(Qt::WA_SetPalette);
        if (described != tinted)
            qWarning("the mark is half shown: described %d, tinted %d", described, tinted);
        return described && tinted;
    }

    static const QToolButton* shownIcon(QLineEdit* field)
    {
        for (const auto* button : field->findChildren<QToolButton*>())
            if (button->isVisible())
                return button;
        return nullptr;
    }

    // Which field shows the warning: "E1", "E2", both or none.
    QString warned()
    {
        QString fields;
        for (auto* field : {e1(), e2()})
            if (shownIcon(field))
                fields += field->objectName();
        return fields;
    }

    // The Caps Lock key, as a Wayland compositor reports it: its press with
    // the lock as it was, its release before the lock is updated.
    void capsLock()
    {
        auto* target = QApplication::focusWidget();
        const quint32 before = m_locked ? kLock : 0;
        m_locked = !m_locked;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier, 66, 0xffe5, before);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier, 66, 0xffe5, before | kLock);
        QApplication::sendEvent(target, &up);
    }

    bool m_locked = false;
};

QTEST_MAIN(FeedbackTest)
#include "tst_feedback.moc"
