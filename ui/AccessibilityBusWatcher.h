#pragma once

#include "trainer/Rejoin.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class QDBusServiceWatcher;
class QPlatformAccessibility;
class QSpiAccessibleBridge;

// Keeps the program on the accessibility bus when the desktop's services
// come back. Qt's bridge joins the bus once, at start: when the bus's daemon
// ends and its launcher starts a new one, the bridge stays on the dead
// connection, off every new listener's desktop; when the registry ends and
// another starts, the bridge never embeds the program with it (Qt 6.4 and
// 6.8, not reported). Here the watcher asks the launcher where the new bus
// is, joins it under the bridge's own connection name and has a new bridge
// of Qt's own kind join there, as the first one did at start; the events
// then go to it (bridge()). A registry that came back has the program
// embedded again, as the bridge does at start.
// Seen on Qt 6.4.2 (Debian 12) and 6.8.2 (Debian 13); a later Qt is to be
// tried again (tests/e2e/test_bus_rejoin.py) before the watcher runs with it.
#if QT_VERSION < QT_VERSION_CHECK(6, 9, 0)
inline constexpr bool kBridgeStaysOnDeadBus = true;
#else
inline constexpr bool kBridgeStaysOnDeadBus = false;
#endif

class AccessibilityBusWatcher final : public QObject, private QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    explicit AccessibilityBusWatcher(QObject* parent = nullptr);
    ~AccessibilityBusWatcher() override;

    // The bridge that was made for the bus the program is on now, or null
    // while that is Qt's own.
    static QPlatformAccessibility* bridge();

private Q_SLOTS:
    // Called by name, as QtDBus delivers a connection's end.
    void lost();

private:
    void accessibilityActiveChanged(bool active) override;
    void watch();
    void take(trainer::Rejoin::Step step);
    void ask();
    void join(const QString& address);
    void embed();

    trainer::Rejoin m_rejoin;
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_registry = nullptr;
    QTimer m_askLater;
    bool m_asking = false;
    // The bridges made so far; the last is the one on the bus. One left on a
    // dead bus is kept: the keys it holds come back as they are answered.
    std::vector<std::unique_ptr<QSpiAccessibleBridge>> m_bridges;
};
