#include "ui/DesktopColourScheme.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(ColourScheme)

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourScheme = QStringLiteral("color-scheme");

// The value as the portal's Read gives it: wrapped in a variant of its own.
QVariant asRead(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))));
}

} // namespace

// The desktop portal's Settings on a connection of its own, as another
// process has it: each Read is held until the test answers it.
class Portal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    Portal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal")))
    {
        QVERIFY(m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots));
        QVERIFY(m_bus.registerService(kService));
    }

    ~Portal() override
    {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    bool isAsked() const { return m_asked.has_value(); }

    void answer(const QVariant& value) { m_bus.send(m_asked->createReply(asRead(value))); }

    void tell(const QString& group, const QString& key, const QVariant& value)
    {
        auto signal = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group == kAppearance && key == kColourScheme) {
            setDelayedReply(true);
            m_asked = message();
        } else {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), key);
        }
        return {};
    }

private:
    QDBusConnection m_bus;
    std::optional<QDBusMessage> m_asked;
};

// A setting the portal tells of.
struct Told
{
    QString group;
    QString key;
    QVariant value;
};
Q_DECLARE_METATYPE(QList<Told>)

// The desktop's colour scheme as Qt 6.4 learns it, from the desktop portal.
class DesktopColourSchemeTest : public QObject
{
    Q_OBJECT

private:
    // The schemes desktop changed to, from now on.
    static QList<ColourScheme>* recordChanges(DesktopColourScheme& desktop)
    {
        auto* seen = new QList<ColourScheme>;
        connect(&desktop, &DesktopColourScheme::changed, &desktop, [seen, &desktop] { *seen << desktop.scheme(); });
        connect(&desktop, &QObject::destroyed, [seen] { delete seen; });
        return seen;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void schemeIsThePortalsAnswer_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<ColourScheme>("scheme");
        QTest::newRow("dark preferred") << QVariant(1U) << ColourScheme::Dark;
        QTest::newRow("light preferred") << QVariant(2U) << ColourScheme::Light;
        QTest::newRow("no preference") << QVariant(0U) << ColourScheme::Unknown;
        QTest::newRow("a value the portal does not define") << QVariant(7U) << ColourScheme::Unknown;
        QTest::newRow("not a number") << QVariant(QStringLiteral("prefer-dark")) << ColourScheme::Unknown;
    }

    // The portal is asked, and answers, only once the program's event loop
    // runs: a program that waited for the answer would wait for nothing,
    // and open its window only when the wait timed out.
    void schemeIsThePortalsAnswer()
    {
        QFETCH(QVariant, answer);
        QFETCH(ColourScheme, scheme);
        Portal portal;
        DesktopColourScheme desktop;
        const auto* seen = recordChanges(desktop);
        QCOMPARE(desktop.scheme(), ColourScheme::Unknown);
        QTRY_VERIFY(portal.isAsked());
        QCOMPARE(desktop.scheme(), ColourScheme::Unknown);
        portal.answer(answer);
        // Then a change the portal tells of, after the answer: once it is
        // seen, so is whatever the answer changed.
        const auto marker = scheme == ColourScheme::Light ? ColourScheme::Dark : ColourScheme::Light;
        portal.tell(kAppearance, kColourScheme, marker == ColourScheme::Light ? 2U : 1U);
        QList<ColourScheme> expected{marker};
        if (scheme != ColourScheme::Unknown)
            expected.prepend(scheme);
        QTRY_COMPARE(seen->size(), expected.size());
        QCOMPARE(*seen, expected);
    }

    void schemeFollowsTheDesktop_data()
    {
        QTest::addColumn<QList<Told>>("told");
        QTest::addColumn<QList<ColourScheme>>("schemes");
        QTest::newRow("dark, light, then no preference")
            << QList<Told>{{kAppearance, kColourScheme, 1U}, {kAppearance, kColourScheme, 2U},
                           {kAppearance, kColourScheme, 0U}}
            << QList<ColourScheme>{ColourScheme::Dark, ColourScheme::Light, ColourScheme::Unknown};
        QTest::newRow("GNOME's own key and another appearance setting are not the scheme")
            << QList<Told>{{kAppearance, kColourScheme, 2U},
                           {QStringLiteral("org.gnome.desktop.interface"), kColourScheme, QStringLiteral("prefer-dark")},
                           {kAppearance, QStringLiteral("contrast"), 0U},
                           {kAppearance, kColourScheme, 1U}}
            << QList<ColourScheme>{ColourScheme::Light, ColourScheme::Dark};
        QTest::newRow("dark told twice is one change")
            << QList<Told>{{kAppearance, kColourScheme, 1U}, {kAppearance, kColourScheme, 1U},
                           {kAppearance, kColourScheme, 2U}}
            << QList<ColourScheme>{ColourScheme::Dark, ColourScheme::Light};
    }

    void schemeFollowsTheDesktop()
    {
        QFETCH(QList<Told>, told);
        QFETCH(QList<ColourScheme>, schemes);
        Portal portal;
        DesktopColourScheme desktop;
        const auto* seen = recordChanges(desktop);
        QTRY_VERIFY(portal.isAsked());
        portal.answer(0U);
        for (const auto& [group, key, value] : told)
            portal.tell(group, key, value);
        QTRY_COMPARE(seen->size(), schemes.size());
        QCOMPARE(*seen, schemes);
    }
};

QTEST_MAIN(DesktopColourSchemeTest)
#include "tst_desktopcolourscheme.moc"
