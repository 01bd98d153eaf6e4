#include "ui/SeatKeyboard.h"

#include <QGuiApplication>

#include <utility>

// Qt 6.8 hands out the Wayland seat it uses.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0) && QT_CONFIG(wayland)
#define FOLLOW_WAYLAND_SEAT 1
#include <unistd.h>
#include <wayland-client-protocol.h>

namespace {

// Qt's Wayland key events carry xkb's keycodes: evdev's, 8 on.
constexpr std::uint32_t kXkbKeycodeOffset = 8;

} // namespace
#endif

SeatKeyboard::SeatKeyboard(Listener listener)
    : m_listener(std::move(listener))
{
}

std::unique_ptr<SeatKeyboard> SeatKeyboard::follow(Listener listener)
{
#ifdef FOLLOW_WAYLAND_SEAT
    const auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    // Qt's own keyboard is there only where the seat has one: asking a seat
    // that never had a keyboard for one is an error that ends the program.
    if (!wayland || !wayland->seat() || !wayland->keyboard())
        return nullptr;
    static const wl_keyboard_listener events = {
        .keymap = [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { ::close(fd); },
        .enter = [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
        .leave = [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
        .key =
            [](void* data, wl_keyboard*, uint32_t, uint32_t time, uint32_t key, uint32_t state) {
                const auto* keyboard = static_cast<SeatKeyboard*>(data);
                if (!keyboard->m_listener.key
                    || (state != WL_KEYBOARD_KEY_STATE_PRESSED && state != WL_KEYBOARD_KEY_STATE_RELEASED))
                    return;
                keyboard->m_listener.key(
                    {key + kXkbKeycodeOffset, keyboard->m_modifiers, state == WL_KEYBOARD_KEY_STATE_PRESSED}, time);
            },
        .modifiers =
            [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t) {
                auto* keyboard = static_cast<SeatKeyboard*>(data);
                // What Qt gives its key events as their native modifiers.
                keyboard->m_modifiers = depressed | latched | locked;
                if (keyboard->m_listener.locked)
                    keyboard->m_listener.locked(locked);
            },
        .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
    };
    std::unique_ptr<SeatKeyboard> keyboard(new SeatKeyboard(std::move(listener)));
    keyboard->m_keyboard = wl_seat_get_keyboard(wayland->seat());
    wl_keyboard_add_listener(keyboard->m_keyboard, &events, keyboard.get());
    return keyboard;
#else
    Q_UNUSED(listener);
    return nullptr;
#endif
}

SeatKeyboard::~SeatKeyboard()
{
#ifdef FOLLOW_WAYLAND_SEAT
    if (m_keyboard)
        wl_keyboard_release(m_keyboard);
#endif
}
