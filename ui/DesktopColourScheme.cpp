#include "ui/DesktopColourScheme.h"

// Qt 6.5 tells the desktop's colour scheme itself (QStyleHints::colorScheme,
// from the desktop portal among others); Qt 6.4 has no such thing, so there
// it is read from the desktop portal here. Measured on Qt 6.4.2 (Debian 12)
// and Qt 6.8 (Debian 13). Not a Qt fault to report: the branch goes with
// Qt 6.4.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)

#include <QGuiApplication>
#include <QStyleHints>

namespace {

ColourScheme fromQt(Qt::ColorScheme scheme)
{
    switch (scheme) {
    case Qt::ColorScheme::Dark:
        return ColourScheme::Dark;
    case Qt::ColorScheme::Light:
        return ColourScheme::Light;
    case Qt::ColorScheme::Unknown:
        break;
    }
    return ColourScheme::Unknown;
}

} // namespace

DesktopColourScheme::DesktopColourScheme(QObject* parent)
    : QObject(parent)
    , m_scheme(fromQt(QGuiApplication::styleHints()->colorScheme()))
{
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            [this](Qt::ColorScheme scheme) { setScheme(fromQt(scheme)); });
}

#else

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourScheme = QStringLiteral("color-scheme");

// The portal's values: 0 no preference, 1 prefers dark, 2 prefers light.
ColourScheme fromPortal(QVariant value)
{
    // Read() wraps the value in a variant of its own.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::UInt)
        return ColourScheme::Unknown;
    switch (value.toUInt()) {
    case 1:
        return ColourScheme::Dark;
    case 2:
        return ColourScheme::Light;
    default:
        return ColourScheme::Unknown;
    }
}

} // namespace

DesktopColourScheme::DesktopColourScheme(QObject* parent)
    : QObject(parent)
{
    readFromPortal();
}

void DesktopColourScheme::readFromPortal()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // From any sender: naming the portal's service would have Qt ask the
    // bus for its owner and wait for the answer. A slot by its name, as
    // QtDBus takes no other; Qt 6.4.2 refuses one that takes a
    // QDBusVariant, so this one takes the whole message.
    bus.connect(QString(), kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QDBusMessage)));
    auto read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, QStringLiteral("Read"));
    read << kAppearance << kColourScheme;
    // Asked without waiting: a missing or stuck portal leaves the scheme
    // Unknown and the window as it is.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isValid())
            setScheme(fromPortal(reply.value().variant()));
    });
}

void DesktopColourScheme::portalSettingChanged(const QDBusMessage& signal)
{
    const auto arguments = signal.arguments();
    if (arguments.size() == 3 && arguments.at(0).toString() == kAppearance && arguments.at(1).toString() == kColourScheme)
        setScheme(fromPortal(arguments.at(2)));
}

#endif

void DesktopColourScheme::setScheme(ColourScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT changed();
}
