#include "ui/InputMethodWatcher.h"
#include "ui/MaskableField.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// What Qt's ibus frontend names its connection to the daemon.
const QString kFrontend = QStringLiteral("QIBusProxy");

// A message bus of its own, as ibus-daemon is one; killed as a killed
// daemon is.
class Bus
{
public:
    Bus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }

    ~Bus() { kill(); }

    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    QString address() const { return m_address; }

    void kill()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

private:
    QProcess m_daemon;
    QString m_address;
};

// Connects as Qt's frontend does, dropping the connection of that name it
// had.
bool connectAs(const QString& name, const Bus& bus)
{
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(bus.address(), name).isConnected();
}

} // namespace

class TestInputMethodWatcher : public QObject
{
    Q_OBJECT

private slots:
    void availableWhereNoConnectionWasMade();
    void lostWithItsConnectionAndBackWithANewOne();
    void fieldTakesNoInputMethodWhileItIsLost_data();
    void fieldTakesNoInputMethodWhileItIsLost();
};

void TestInputMethodWatcher::availableWhereNoConnectionWasMade()
{
    // Without ibus (none, fcitx5, the compositor's), fields take input
    // methods as ever.
    const InputMethodWatcher watcher(QStringLiteral("never-made"));
    QVERIFY(watcher.isAvailable());
}

void TestInputMethodWatcher::lostWithItsConnectionAndBackWithANewOne()
{
    const auto name = QStringLiteral("watched");
    auto first = std::make_unique<Bus>();
    QVERIFY(connectAs(name, *first));
    InputMethodWatcher watcher(name);
    QSignalSpy changed(&watcher, &InputMethodWatcher::availableChanged);
    QVERIFY(watcher.isAvailable());

    // No key comes meanwhile: the loss is heard of by itself.
    first->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.isAvailable(), 10000);
    QCOMPARE(changed.count(), 1);

    Bus second;
    QVERIFY(connectAs(name, second));
    QTRY_VERIFY_WITH_TIMEOUT(watcher.isAvailable(), 10000);
    QCOMPARE(changed.count(), 2);

    // The new connection is followed in its turn.
    second.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.isAvailable(), 10000);
    QCOMPARE(changed.count(), 3);
    QDBusConnection::disconnectFromBus(name);
}

void TestInputMethodWatcher::fieldTakesNoInputMethodWhileItIsLost_data()
{
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("whileThere");
    QTest::newRow("shown") << false << true;
    QTest::newRow("masked") << true << false;
}

void TestInputMethodWatcher::fieldTakesNoInputMethodWhileItIsLost()
{
    QFETCH(bool, masked);
    QFETCH(bool, whileThere);
    auto first = std::make_unique<Bus>();
    QVERIFY(connectAs(kFrontend, *first));
    MaskableField field;
    field.setMasked(masked);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    // The application's watcher finds the frontend's connection by the next
    // key, whenever it was made.
    QTest::keyClick(field.windowHandle(), Qt::Key_Shift);
    const auto takes = [&field] { return field.inputMethodQuery(Qt::ImEnabled).toBool(); };
    QCOMPARE(takes(), whileThere);

    first->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!InputMethodWatcher::instance()->isAvailable(), 10000);
    QCOMPARE(takes(), false);

    Bus second;
    QVERIFY(connectAs(kFrontend, second));
    QTRY_VERIFY_WITH_TIMEOUT(InputMethodWatcher::instance()->isAvailable(), 10000);
    QCOMPARE(takes(), whileThere);
    QDBusConnection::disconnectFromBus(kFrontend);
}

QTEST_MAIN(TestInputMethodWatcher)
#include "tst_inputmethodwatcher.moc"
