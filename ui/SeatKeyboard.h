#pragma once

#include "trainer/KeyTimes.h"

#include <cstdint>
#include <functional>
#include <memory>

struct wl_keyboard;

// A keyboard of the program's own on Qt's Wayland seat, which Qt hands out
// from 6.8 on. The compositor sends it what it sends Qt's own: every key
// for the program's windows with the compositor's time, and the modifiers
// whenever a window gets the keyboard and at each change. Both come on
// Qt's queue, in Qt's thread. Where Qt hands out no seat (X11, Qt 6.4 on
// Wayland) there is none. It stands in for what Qt's key events lose: the
// lock state while another window has the keyboard, and the time of a key
// an input method hands back (fcitx5's Qt frontend gives 0; measured with
// Debian 13's fcitx5 5.1 on Qt 6.8, not reported upstream).
class SeatKeyboard final
{
public:
    struct Listener
    {
        // A key as Qt's key event gives it natively (the evdev code + 8 and
        // the depressed, latched and locked modifiers), and its time.
        std::function<void(trainer::NativeKey key, std::uint32_t time)> key;
        // The locked modifiers, whenever they are told.
        std::function<void(std::uint32_t locked)> locked;
    };

    // None where there is no seat, or no keyboard on it, to follow.
    static std::unique_ptr<SeatKeyboard> follow(Listener listener);
    ~SeatKeyboard();

    SeatKeyboard(const SeatKeyboard&) = delete;
    SeatKeyboard& operator=(const SeatKeyboard&) = delete;

private:
    explicit SeatKeyboard(Listener listener);

    Listener m_listener;
    wl_keyboard* m_keyboard = nullptr;
    std::uint32_t m_modifiers = 0;
};
