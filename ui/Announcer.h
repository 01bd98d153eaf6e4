#pragma once

#include <QObject>

class QAccessibleInterface;
class QWidget;

// Has a screen reader speak a short message where the person is, without
// moving the keyboard focus. Qt 6.8 sends an announcement event for it.
// Qt 6.4 has none; what Orca speaks there is a notification object shown
// with the message as its name. Each message gets an object of its own, a
// child of the window with no size, so that showing it repaints nothing,
// kept for a while: a reader
// asks for the name only when it comes to the event, and by then a shared
// object could bear the next message.
class Announcer final : public QObject
{
public:
    explicit Announcer(QWidget* window);

    void announce(const QString& message);

private:
    QWidget* m_window;
};

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt 6.4 has no announcement event: a notification object stands in.
QAccessibleInterface* announcementFactory(const QString& className, QObject* object);
#endif
