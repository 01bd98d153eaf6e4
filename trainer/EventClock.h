#pragma once

#include "Tick.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace trainer {

// Ticks on the window system's clock. Every key and input event from the
// window system carries its own time of the event (X11's server time,
// Wayland's compositor time: 32-bit milliseconds, 0 included, which the
// clock passes every 49.7 days), so a busy machine never lengthens a
// measured attempt. Only an input method's commit carries no key time: it
// takes the time of the key press just before it, or is placed on the
// same timeline through a monotonic clock and its offset at the latest
// input event; before the first, its time is unknown, since the window
// system's clock may be a remote display's.
class EventClock
{
public:
    using Source = std::function<Tick()>;

    // Milliseconds of std::chrono::steady_clock, wrapped to 32 bits.
    static Tick steadyNow();

    explicit EventClock(Source monotonic = steadyNow);

    // Learns the window system's clock from an input event's timestamp.
    void observe(std::uint64_t timestamp);

    // The same for a key press, which an input method's commit may follow.
    void observeKeyPress(std::uint64_t timestamp);

    // A key event's tick: its own timestamp, which it also teaches.
    Tick keyTick(std::uint64_t timestamp);

    // The tick of an input method's commit: the key press that made it, if
    // one came just before; else the monotonic clock on the window system's
    // timeline; else nothing.
    std::optional<Tick> commitTick();

private:
    struct Press
    {
        Tick tick;
        Tick seen; // on the monotonic clock
    };

    Source m_monotonic;
    std::optional<Tick> m_offset;
    std::optional<Press> m_lastPress;
};

} // namespace trainer
