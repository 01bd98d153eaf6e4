#include "CapsLockSource.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>
// A field of xkb.h is called explicit, which C++ does not allow.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// X11's Lock, and the same modifier on Wayland, where xkbcommon keeps the
// eight real modifiers at X11's places.
constexpr quint32 kLockModifier = XCB_MOD_MASK_LOCK;

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};

} // namespace

CapsLockSource::CapsLockSource(trainer::CapsLockWarning& warning, std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_warning(warning)
    , m_changed(std::move(changed))
{
    // The offscreen platform answers as X11 with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (auto* connection = x11 ? x11->connection() : nullptr) {
        // Qt has set XKB up on its connection and selected its state events.
        const auto* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
        const std::unique_ptr<xcb_xkb_get_state_reply_t, FreeReply> state(
            xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
        if (xkb && xkb->present && state) {
            m_xkbEvent = xkb->first_event;
            m_xkbDevice = state->deviceID;
            m_warning.setLocked(state->lockedMods & kLockModifier);
            QCoreApplication::instance()->installNativeEventFilter(this);
            return;
        }
    }
    QCoreApplication::instance()->installEventFilter(this);
}

CapsLockSource::~CapsLockSource()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool CapsLockSource::eventFilter(QObject*, QEvent* event)
{
    // What a key tells depends on that key alone, so one seen again (passed
    // on to a parent, or copied by the accessibility bridge) tells the same.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        tell(m_warning.key(event->type() == QEvent::KeyPress, key->key() == Qt::Key_CapsLock,
                           key->nativeModifiers() & kLockModifier));
    }
    return false;
}

bool CapsLockSource::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    // Every XKB event shares one response type and names its kind where a
    // state notification does.
    const auto* state = static_cast<const xcb_xkb_state_notify_event_t*>(message);
    if ((state->response_type & 0x7f) == m_xkbEvent && state->xkbType == XCB_XKB_STATE_NOTIFY
        && state->deviceID == m_xkbDevice && (state->changed & XCB_XKB_STATE_PART_MODIFIER_LOCK))
        tell(m_warning.setLocked(state->lockedMods & kLockModifier));
    return false;
}

void CapsLockSource::tell(bool changed) const
{
    if (changed)
        m_changed();
}
