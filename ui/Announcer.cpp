#include "ui/Announcer.h"

#include <QAccessibleWidget>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// Its class name is what the accessibility factory knows it by.
class Announcement final : public QWidget
{
    Q_OBJECT

public:
    Announcement(QWidget* window, const QString& text)
        : QWidget(window)
        , message(text)
    {
        setObjectName(QStringLiteral("announcement"));
        // Never shown, it takes neither focus nor the mouse. No size: it
        // takes no place on the screen. Orca 43 reads it all the same.
        setGeometry(0, 0, 0, 0);
    }

    const QString message;
};

// The message is the notification's name from the start: given with
// setAccessibleName it would go out once more as a change of name, a
// second message on the bus for every result.
class AccessibleAnnouncement final : public QAccessibleWidget
{
public:
    explicit AccessibleAnnouncement(Announcement* announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<const Announcement*>(widget())->message
                                      : QAccessibleWidget::text(t);
    }

    // Shown to assistive technology alone (see announce()).
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = false;
        return state;
    }
};

} // namespace

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
QAccessibleInterface* announcementFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("Announcement") && object && object->isWidgetType())
        return new AccessibleAnnouncement(static_cast<Announcement*>(object));
    return nullptr;
}
#endif

Announcer::Announcer(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_listening(QAccessible::isActive())
{
    QAccessible::installActivationObserver(this);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(kKeptFor);
    m_expiry.callOnTimeout(this, [this] {
        for (const auto& announcement : std::exchange(m_live, {}))
            delete announcement.data();
    });
#endif
}

Announcer::~Announcer()
{
    QAccessible::removeActivationObserver(this);
}

void Announcer::accessibilityActiveChanged(bool active)
{
    m_listening = active;
}

void Announcer::announce(const QString& message)
{
    if (!m_listening)
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(m_window, message);
    QAccessible::updateAccessibility(&event);
#else
    auto* announcement = new Announcement(m_window, message);
    // Its showing is what a reader speaks. The widget itself stays hidden:
    // showing it would cost a round trip to the X server for the pointer,
    // which Qt asks after any child shown under it, and an update.
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    m_live.emplace_back(announcement);
    while (m_live.size() > kMaxKept) {
        delete m_live.front().data();
        m_live.pop_front();
    }
    m_expiry.start();
#endif
}

#include "Announcer.moc"
