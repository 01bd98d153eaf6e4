#include "ui/InputMethodWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>

#include <xcb/xcb.h>

InputMethodWatcher* InputMethodWatcher::instance()
{
    // The name Qt's ibus frontend gives its connection to the daemon (6.4.2
    // and 6.8.2, qibusplatforminputcontext.cpp); none is made by any other.
    static auto* watcher = new InputMethodWatcher(QStringLiteral("QIBusProxy"), qApp);
    return watcher;
}

InputMethodWatcher::InputMethodWatcher(const QString& connectionName, QObject* parent)
    : QObject(parent)
    , m_name(connectionName)
    , m_connection(QString())
{
    m_lookAgain.setInterval(kLookAgain);
    connect(&m_lookAgain, &QTimer::timeout, this, &InputMethodWatcher::check);
    QCoreApplication::instance()->installNativeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
    check();
}

bool InputMethodWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // On X11 each key is seen here before Qt's frontend is given it: one
    // typed after the loss, before its news came, goes past it too.
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto type = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
        check();
    return false;
}

bool InputMethodWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Elsewhere (Wayland), a connection made after the start is found by
    // the keys that reach a window.
    if (event->type() == QEvent::KeyPress && watched->isWindowType())
        check();
    return QObject::eventFilter(watched, event);
}

void InputMethodWatcher::check()
{
    const QDBusConnection current(m_name);
    if (current.isConnected() && current.internalPointer() != m_connection.internalPointer()) {
        m_connection = current;
        // Its loss is told as it happens, before the next key.
        m_connection.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                             QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                             SLOT(check()));
    }
    // Until a connection has been made, the frontend passes every key on.
    if (m_connection.internalPointer())
        setAvailable(m_connection.isConnected());
}

void InputMethodWatcher::setAvailable(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    if (available)
        m_lookAgain.stop();
    else
        m_lookAgain.start();
    // What the frontend was composing goes in as it was typed, as when a
    // field stops taking input methods; then the focused field is asked
    // again whether it takes one.
    if (!available)
        QGuiApplication::inputMethod()->commit();
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    emit availableChanged(available);
}
