#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>

class QAccessibleInterface;
class QWidget;

// Has a screen reader speak a short message where the person is, without
// moving the keyboard focus. Qt 6.8 sends an announcement event for it.
// Qt 6.4 has none; what Orca speaks there is a notification object shown
// with the message as its name. Each message gets an object of its own, a
// child of the window that draws nothing, kept for a while: a reader asks
// for the name only when it comes to the event, and by then a shared object
// could bear the next message.
// Nothing is made while no assistive technology is active: nobody would
// hear it, and it would cost more than the rest of showing a result.
class Announcer final : public QObject, private QAccessible::ActivationObserver
{
public:
    explicit Announcer(QWidget* window);
    ~Announcer() override;

    void announce(const QString& message);

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Kept, the newest, until this long after the last: a reader that
    // falls further behind would only speak stale results.
    static constexpr std::size_t kMaxKept = 8;
    static constexpr std::chrono::milliseconds kKeptFor{10'000};
#endif

private:
    void accessibilityActiveChanged(bool active) override;

    QWidget* m_window;
    bool m_listening;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    std::deque<QPointer<QWidget>> m_live;
    // One timer for all: each message of its own would cost one.
    QTimer m_expiry;
#endif
};

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt 6.4 has no announcement event: a notification object stands in.
QAccessibleInterface* announcementFactory(const QString& className, QObject* object);
#endif
