#include "ui/Application.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

class Throwing : public QObject
{
public:
    int handled = 0;

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            ++handled;
            throw std::runtime_error("the handler failed");
        }
        return QObject::event(event);
    }
};

// What Qt's AT-SPI bridge does while anything listens on the accessibility
// bus: it holds each key from the window system back and posts a copy,
// which has no timestamp; or, for a key the screen reader took, nothing.
// With held set, it keeps the copies until released, as a stalled bus does.
class HoldingBridge : public QObject
{
public:
    QList<ulong> originals;
    QStringList texts;
    // Each key press as the bridge tells it: its text, and where it has a
    // code or a modifier, "+".
    QStringList told;
    // Keys with this text are taken, as a screen reader takes its commands.
    QString takes;
    bool holding = false;
    // Or it passes each key on as it is, as it does while no screen reader
    // takes keys.
    bool passing = false;

    bool eventFilter(QObject* target, QEvent* event) override
    {
        // Keys from the window system, as they reach a window.
        if (!event->spontaneous() || !target->isWindowType()
            || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!takes.isEmpty() && key->text() == takes) {
            takes.clear();
            return true;
        }
        originals << key->timestamp();
        texts << key->text();
        if (key->type() == QEvent::KeyPress)
            told << key->text() + (key->nativeScanCode() || key->modifiers() ? "+" : "");
        if (passing)
            return false;
        auto* copy = new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                   key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                                   static_cast<quint16>(key->count()));
        if (holding)
            m_held.emplace_back(target, copy);
        else
            QCoreApplication::postEvent(target, copy);
        return true;
    }

    void release()
    {
        holding = false;
        for (auto [target, copy] : std::exchange(m_held, {}))
            QCoreApplication::postEvent(target, copy);
    }

private:
    std::vector<std::pair<QObject*, QKeyEvent*>> m_held;
};

// The timestamps of the key events a widget receives.
class Stamps : public QObject
{
public:
    QList<ulong> seen;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            seen << static_cast<QKeyEvent*>(event)->timestamp();
        return false;
    }
};

// A line edit in a window of its own that has the focus, and the
// timestamps of the keys it receives.
struct ActiveField
{
    QLineEdit field;
    Stamps stamps;

    ActiveField()
    {
        field.show();
        field.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&field));
        field.installEventFilter(&stamps);
    }
};

} // namespace

class ApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void escapingExceptionIsShownAndTheProgramCarriesOn()
    {
        Throwing receiver;
        QString shown;
        // The report is modal: read and dismiss it from inside its own loop.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            shown = box->text();
            box->accept();
        });
        QEvent failing(QEvent::User);
        QApplication::sendEvent(&receiver, &failing);
        QCOMPARE(shown, QString("the handler failed"));

        // Later events are still delivered.
        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QApplication::activeModalWidget()->close();
        });
        QApplication::sendEvent(&receiver, &failing);
        QCOMPARE(receiver.handled, 2);
    }

    void keysHeldBackByTheAccessibilityBridgeKeepTheirTimestamps()
    {
        ActiveField active;
        if (QTest::currentTestFailed())
            return;
        auto& [field, stamps] = active;
        HoldingBridge bridge;
        qApp->installEventFilter(&bridge);

        // Through the window system's own path, which stamps each key.
        for (auto key : {Qt::Key_Q, Qt::Key_Z, Qt::Key_X})
            QTest::keyClick(field.windowHandle(), key);
        QTRY_COMPARE(field.text(), QString("qzx"));
        qApp->removeEventFilter(&bridge);
        QCOMPARE(bridge.originals.size(), 6);
        QVERIFY(!bridge.originals.contains(0));
        QCOMPARE(stamps.seen, bridge.originals);
    }

    void aKeyThatWasNotHeldBackLendsNoCopyItsTime()
    {
        // A screen reader starts between two presses of the same key.
        ActiveField active;
        if (QTest::currentTestFailed())
            return;
        auto& [field, stamps] = active;
        QTest::keyClick(field.windowHandle(), Qt::Key_Q);
        // The second press must carry a later time than the first.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QTRY_VERIFY(sinceFirst.elapsed() > 2);
        HoldingBridge bridge;
        qApp->installEventFilter(&bridge);
        QTest::keyClick(field.windowHandle(), Qt::Key_Q);
        QTRY_COMPARE(field.text(), QString("qq"));
        qApp->removeEventFilter(&bridge);
        QCOMPARE(stamps.seen.size(), 4);
        QCOMPARE(stamps.seen.mid(2), bridge.originals);
        QVERIFY(stamps.seen[0] < stamps.seen[2]);
    }

    void aKeyTheScreenReaderTookLendsNoLaterAlikeKeyItsTime()
    {
        ActiveField active;
        if (QTest::currentTestFailed())
            return;
        auto& [field, stamps] = active;
        HoldingBridge bridge;
        bridge.takes = QStringLiteral("q");
        qApp->installEventFilter(&bridge);
        QTest::keyPress(field.windowHandle(), Qt::Key_Q);
        QElapsedTimer sinceTaken;
        sinceTaken.start();
        QTRY_VERIFY(sinceTaken.elapsed() > 2);
        QTest::keyRelease(field.windowHandle(), Qt::Key_Q);
        QTest::keyClick(field.windowHandle(), Qt::Key_Q);
        QTRY_COMPARE(field.text(), QString("q"));
        qApp->removeEventFilter(&bridge);
        QCOMPARE(stamps.seen, bridge.originals);
    }

    void keysHeldBackLongOrInABurstKeepTheirTimestamps_data()
    {
        QTest::addColumn<int>("keys");
        QTest::newRow("one key held back while the program stalls") << 1;
        QTest::newRow("an auto-typed burst of a thousand") << 1000;
    }

    void keysHeldBackLongOrInABurstKeepTheirTimestamps()
    {
        QFETCH(int, keys);
        ActiveField active;
        if (QTest::currentTestFailed())
            return;
        auto& [field, stamps] = active;
        HoldingBridge bridge;
        bridge.holding = true;
        qApp->installEventFilter(&bridge);
        for (int i = 0; i < keys; ++i)
            QTest::keyClick(field.windowHandle(), i % 2 ? Qt::Key_A : Qt::Key_B);
        QElapsedTimer stalled;
        stalled.start();
        QTRY_VERIFY(stalled.elapsed() > 2500);
        bridge.release();
        QTRY_COMPARE(field.text().size(), keys);
        qApp->removeEventFilter(&bridge);
        QCOMPARE(stamps.seen.size(), 2 * keys);
        QCOMPARE(stamps.seen, bridge.originals);
    }

    void inputMethodTextKeepsItsPlaceAmongKeysHeldBack_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("typed");
        QTest::newRow("keys held back before it") << "kax" << "" << "b" << QString::fromUtf8("kaxéb");
        QTest::newRow("a key the screen reader took, keys after it") << "t" << "t" << "b" << QString::fromUtf8("éb");
        QTest::newRow("a key the screen reader took, nothing after it")
            << "ta" << "t" << "" << QString::fromUtf8("aé");
    }

    void inputMethodTextKeepsItsPlaceAmongKeysHeldBack()
    {
        QFETCH(QString, before);
        QFETCH(QString, taken);
        QFETCH(QString, after);
        QFETCH(QString, typed);
        ActiveField active;
        if (QTest::currentTestFailed())
            return;
        auto& field = active.field;
        HoldingBridge bridge;
        bridge.takes = taken;
        bridge.holding = true;
        qApp->installEventFilter(&bridge);
        for (const auto c : before)
            QTest::keyClick(field.windowHandle(), c.toLatin1());
        // As a dead key's character comes: straight to the field.
        QInputMethodEvent composed;
        composed.setCommitString(QString::fromUtf8("é"));
        QCoreApplication::sendEvent(&field, &composed);
        for (const auto c : after)
            QTest::keyClick(field.windowHandle(), c.toLatin1());
        bridge.release();
        QTRY_COMPARE(field.text(), typed);
        qApp->removeEventFilter(&bridge);
    }

    // Typed into a masked field, a key is told to the screen reader as a "*"
    // with no code and no modifiers, and still reaches the field as itself
    // with its time, in its turn among the keys held back with it.
    void maskedKeysAreToldAsStars_data()
    {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("holding");
        QTest::addColumn<QStringList>("told");
        const QStringList stars{"*", "\b", "+", "*", "", "*"};
        QTest::newRow("masked, held back") << true << true << stars;
        QTest::newRow("masked, passed on") << true << false << stars;
        QTest::newRow("shown, held back") << false << true << QStringList{"a", "\b", "+", "B+", "", "c"};
    }

    void maskedKeysAreToldAsStars()
    {
        QFETCH(bool, masked);
        QFETCH(bool, holding);
        QFETCH(QStringList, told);
        ActiveField active;
        if (QTest::currentTestFailed())
            return;
        auto& [field, stamps] = active;
        if (masked)
            field.setEchoMode(QLineEdit::Password);
        HoldingBridge bridge;
        bridge.holding = holding;
        bridge.passing = !holding;
        qApp->installEventFilter(&bridge);
        const auto window = field.windowHandle();
        QTest::keyClick(window, Qt::Key_A);
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, 'B', Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Left);
        QTest::keyClick(window, Qt::Key_C);
        QCOMPARE(field.text(), holding ? QString() : QString("cB"));
        bridge.release();
        QTRY_COMPARE(field.text(), QString("cB"));
        qApp->removeEventFilter(&bridge);
        QCOMPARE(bridge.told, told);
        // Each key reaches the field with its own time; held back, Shift and
        // the arrow have no text to tell their copies by, so none.
        QList<ulong> timed;
        for (qsizetype i = 0; i < bridge.originals.size(); ++i)
            timed << (holding && bridge.texts[i].isEmpty() ? trainer::kUnknownTime : bridge.originals[i]);
        QCOMPARE(stamps.seen, timed);
    }

    void aCopyWithoutAnOriginalHasNoKnownTime()
    {
        ActiveField active;
        if (QTest::currentTestFailed())
            return;
        auto& [field, stamps] = active;
        // As the bridge posts it, but of nothing the window system sent.
        QCoreApplication::postEvent(field.windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier,
                                                                        QStringLiteral("w")));
        QTRY_COMPARE(field.text(), QString("w"));
        QCOMPARE(stamps.seen, QList<ulong>{trainer::kUnknownTime});
    }

    // Larger ones come from the installed theme icons.
    void carriesItsIconFrom16To64Pixels()
    {
        const QIcon icon = applicationIcon();
        const auto sizes = icon.availableSizes();
        QCOMPARE(sizes.size(), 5);
        for (int size : {16, 24, 32, 48, 64}) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
            QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
        }
    }

    void matchesItsLauncher()
    {
        QCOMPARE(QGuiApplication::desktopFileName(), QString("net.pwtrainer.PasswordTypingTrainer"));
    }

    void qtsOwnTextsFollowTheUsersLanguage()
    {
        QVERIFY(installQtTranslations(*qApp, QLocale(QLocale::Russian, QLocale::Russia)));
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Paste"), QString::fromUtf8("В&ставить"));
    }
};

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
