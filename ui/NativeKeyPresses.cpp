#include "NativeKeyPresses.h"

#include <QByteArray>

#include <cstring>
#include <utility>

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

NativeKeyPresses::NativeKeyPresses(Handler pressed)
    : m_pressed(std::move(pressed))
{
}

bool NativeKeyPresses::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    XcbKeyPressHead head;
    std::memcpy(&head, message, sizeof head);
    // The top bit marks an event sent by another client.
    if ((head.responseType & 0x7f) == kXcbKeyPress)
        m_pressed(head.time);
    return false;
}
