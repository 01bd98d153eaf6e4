#include "ui/CapsLockSource.h"

#include "ui/SeatKeyboard.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>
// A field of xkb.h is called explicit, which C++ does not allow.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <dlfcn.h>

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

// The few XKB calls, taken from the library Qt's X11 platform has loaded.
// Linked, it and libxcb would load at every start, on Wayland too, and
// stand before Qt in the search for every symbol the libraries bind.
struct Xkb
{
    decltype(&xcb_get_extension_data) extensionData = nullptr;
    decltype(&xcb_xkb_get_state) getState = nullptr;
    decltype(&xcb_xkb_get_state_reply) getStateReply = nullptr;
    xcb_extension_t* id = nullptr;
};

std::optional<Xkb> loadedXkb()
{
    // Never closed: Qt's platform holds the library for the process's life.
    void* library = dlopen("libxcb-xkb.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library)
        return std::nullopt;
    const auto find = [library]<typename T>(T& into, const char* name) {
        into = reinterpret_cast<T>(dlsym(library, name));
        return into != nullptr;
    };
    Xkb xkb;
    if (!find(xkb.extensionData, "xcb_get_extension_data") || !find(xkb.getState, "xcb_xkb_get_state")
        || !find(xkb.getStateReply, "xcb_xkb_get_state_reply") || !find(xkb.id, "xcb_xkb_id"))
        return std::nullopt;
    return xkb;
}

} // namespace

CapsLockSource::CapsLockSource(trainer::CapsLockWarning& warning,
                               std::function<void(const trainer::CapsLockOutcome&)> changed, QObject* parent)
    : QObject(parent)
    , m_warning(warning)
    , m_changed(std::move(changed))
{
    if (!followXkb() && !followWaylandSeat())
        QCoreApplication::instance()->installEventFilter(this);
}

CapsLockSource::~CapsLockSource()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool CapsLockSource::followXkb()
{
    // The offscreen platform answers as X11 with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    auto* connection = x11 ? x11->connection() : nullptr;
    const auto calls = connection ? loadedXkb() : std::nullopt;
    if (!calls)
        return false;
    // Qt has set XKB up on its connection and selected its state events.
    const auto* xkb = calls->extensionData(connection, calls->id);
    const std::unique_ptr<xcb_xkb_get_state_reply_t, FreeReply> state(
        calls->getStateReply(connection, calls->getState(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!xkb || !xkb->present || !state)
        return false;
    m_xkbEvent = xkb->first_event;
    m_xkbDevice = state->deviceID;
    m_warning.setLocked(state->lockedMods & kLockModifier);
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

bool CapsLockSource::followWaylandSeat()
{
    // The compositor tells the lock after each focus entry and each change.
    m_seat = SeatKeyboard::follow(
        {.key = {}, .locked = [this](std::uint32_t locked) { tell(m_warning.setLocked(locked & kLockModifier)); }});
    return m_seat != nullptr;
}

bool CapsLockSource::eventFilter(QObject* watched, QEvent* event)
{
    // What a key tells depends on that key alone, so one seen again (passed
    // on to a parent, or copied by the accessibility bridge) tells the same.
    // Keys reach a window first, where a masked one is a stand-in with no
    // modifiers (accessibility::MaskedKeys); its widget gets the key itself.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool capsLockKey = key->key() == Qt::Key_CapsLock;
        tell(m_warning.key(event->type() == QEvent::KeyPress, capsLockKey, key->nativeModifiers() & kLockModifier));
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

void CapsLockSource::tell(const std::optional<trainer::CapsLockOutcome>& outcome) const
{
    if (outcome)
        m_changed(*outcome);
}
