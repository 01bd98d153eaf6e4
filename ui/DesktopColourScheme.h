#pragma once

#include "ui/ColourScheme.h"

#include <QObject>

class QDBusMessage;

// The desktop's colour scheme as its own settings set it (GNOME's and
// Plasma's Appearance), followed while the program runs. Never waits for
// the desktop: until it has answered, and where nothing answers, the
// scheme is Unknown.
class DesktopColourScheme final : public QObject
{
    Q_OBJECT

public:
    explicit DesktopColourScheme(QObject* parent = nullptr);

    ColourScheme scheme() const { return m_scheme; }

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Public only for QtDBus, which calls none other.
    Q_SLOT void portalSettingChanged(const QDBusMessage& signal);
#endif

Q_SIGNALS:
    void changed();

private:
    void setScheme(ColourScheme scheme);
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    void readFromPortal();
#endif

    ColourScheme m_scheme = ColourScheme::Unknown;
};
