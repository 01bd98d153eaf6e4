/*
 * Two filters on the application object pass event times to one clock and let every event
 * continue. The clock must outlive this object, which must itself be destroyed before the
 * application object, since the destructor still reaches through it.
 */
#include "InputTimes.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>

InputTimes::InputTimes(trainer::EventClock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

InputTimes::~InputTimes()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputTimes::eventFilter(QObject*, QEvent* event)
{
    // A key press is an input event too, so it is tested first. On X11 the clock may get the same
    // press twice, first from the native filter.
    if (event->type() == QEvent::KeyPress)
        m_clock.observeKeyPress(static_cast<QKeyEvent*>(event)->timestamp());
    else if (event->isInputEvent())
        m_clock.observe(static_cast<QInputEvent*>(event)->timestamp());
    return false;
}

bool InputTimes::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client.
    if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
        m_clock.observeKeyPress(static_cast<const xcb_key_press_event_t*>(message)->time);
    return false;
}
