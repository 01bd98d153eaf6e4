#include "ui/AccessibilityBusWatcher.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <QtGui/private/qspiaccessiblebridge_p.h>

namespace {

// The bridge's own name for its connection, which its new bridge finds
// open, and the paths it registers the program at.
const QString kConnectionName = QStringLiteral("a11y");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

AccessibilityBusWatcher* g_watcher = nullptr;

// The key filter of a bridge left on a dead bus: each key it took would
// come back from the dead connection with a warning, and no new bridge
// would hear it (a bridge takes keys only as the window system sends
// them). Keys it holds already come back as they are answered.
void stopTakingKeys(QObject* bridge)
{
    if (!bridge)
        return;
    for (QObject* child : bridge->findChildren<QObject*>())
        if (child->inherits("QSpiApplicationAdaptor"))
            QCoreApplication::instance()->removeEventFilter(child);
}

} // namespace

AccessibilityBusWatcher::AccessibilityBusWatcher(QObject* parent)
    : QObject(parent)
    , m_bus(QString())
{
    Q_ASSERT(!g_watcher);
    g_watcher = this;
    m_askLater.setSingleShot(true);
    connect(&m_askLater, &QTimer::timeout, this, &AccessibilityBusWatcher::ask);
    QAccessible::installActivationObserver(this);
    watch();
}

AccessibilityBusWatcher::~AccessibilityBusWatcher()
{
    QAccessible::removeActivationObserver(this);
    g_watcher = nullptr;
}

QPlatformAccessibility* AccessibilityBusWatcher::bridge()
{
    return g_watcher && !g_watcher->m_bridges.empty() ? g_watcher->m_bridges.back().get() : nullptr;
}

void AccessibilityBusWatcher::accessibilityActiveChanged(bool active)
{
    // The bridge has just joined a bus, at start or after a rejoin.
    if (active)
        watch();
}

void AccessibilityBusWatcher::watch()
{
    QDBusConnection bus(kConnectionName);
    if (!bus.isConnected() || (m_bus.isConnected() && m_bus.baseService() == bus.baseService()))
        return;
    m_bus = bus;
    m_rejoin.joined();
    m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                  QStringLiteral("Disconnected"), this, SLOT(lost()));
    delete m_registry;
    m_registry = new QDBusServiceWatcher(kRegistry, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_registry, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                if (m_rejoin.registryOwnerChanged(oldOwner, newOwner))
                    embed();
            });
}

void AccessibilityBusWatcher::lost()
{
    const auto step = m_rejoin.lost();
    if (step == trainer::Rejoin::Step::Ask)
        stopTakingKeys(m_bridges.empty() ? QSpiAccessibleBridge::instance() : m_bridges.back().get());
    take(step);
}

void AccessibilityBusWatcher::take(trainer::Rejoin::Step step)
{
    switch (step) {
    case trainer::Rejoin::Step::Ask:
        ask();
        break;
    case trainer::Rejoin::Step::AskLater:
        m_askLater.start(m_rejoin.wait());
        break;
    case trainer::Rejoin::Step::Join:
    case trainer::Rejoin::Step::Nothing:
        break;
    }
}

// Asked as Qt's bridge asks at start; the launcher starts a new bus for
// the question, and is started itself if it has gone.
void AccessibilityBusWatcher::ask()
{
    if (m_asking)
        return;
    m_asking = true;
    const auto question = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                         QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(question), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QString> reply = *answer;
        if (reply.isError()) {
            take(m_rejoin.failed());
            return;
        }
        const QString address = reply.value();
        const auto step = m_rejoin.answered(address);
        if (step == trainer::Rejoin::Step::Join)
            join(address);
        else
            take(step);
    });
}

void AccessibilityBusWatcher::join(const QString& address)
{
    // The dead connection keeps the bridge's name until it is let go; a
    // new bridge asks for the bus by that name and takes this connection.
    QDBusConnection::disconnectFromBus(kConnectionName);
    if (!QDBusConnection::connectToBus(address, kConnectionName).isConnected()) {
        QDBusConnection::disconnectFromBus(kConnectionName);
        take(m_rejoin.failed());
        return;
    }
    // It joins as the first one did: it registers the program's objects and
    // embeds the program with the registry. The bus is watched from now,
    // should it end again before the bridge is done.
    m_bridges.push_back(std::make_unique<QSpiAccessibleBridge>());
    watch();
}

void AccessibilityBusWatcher::embed()
{
    auto call = QDBusMessage::createMethodCall(kRegistry, kRoot, QStringLiteral("org.a11y.atspi.Socket"),
                                               QStringLiteral("Embed"));
    QDBusArgument root;
    root.beginStructure();
    root << m_bus.baseService() << QDBusObjectPath(kRoot);
    root.endStructure();
    call << QVariant::fromValue(root);
    m_bus.asyncCall(call);
}
