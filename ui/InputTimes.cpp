#include "InputTimes.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cstdint>
#include <cstring>

namespace {

// The head of an X11 key press as xcb lays it out; spelt out here so that
// the build needs no xcb headers.
struct XcbKeyPressHead
{
    std::uint8_t responseType;
    std::uint8_t detail;
    std::uint16_t sequence;
    std::uint32_t time;
};
constexpr std::uint8_t kXcbKeyPress = 2;

} // namespace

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
    XcbKeyPressHead head;
    std::memcpy(&head, message, sizeof head);
    // The top bit marks an event sent by another client.
    if ((head.responseType & 0x7f) == kXcbKeyPress)
        m_clock.observeKeyPress(head.time);
    return false;
}
