#pragma once

#include "Tick.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace trainer {

// The tick of a key event. Timestamped events carry the window system's own
// time of the key press, so a busy machine never lengthens a measured
// attempt. Events without one (an input method's commit) are placed on the
// same timeline through a monotonic clock and its offset at the latest
// timestamped input event of any kind; before the first, their time is
// unknown, since the window system's clock may be a remote display's.
class EventClock
{
public:
    using Source = std::function<Tick()>;

    // Milliseconds of std::chrono::steady_clock, wrapped to 32 bits.
    static Tick steadyNow();

    explicit EventClock(Source monotonic = steadyNow);

    // Learns the window system's clock from an input event's timestamp;
    // 0 means the event carries none.
    void observe(std::uint64_t timestamp);

    // The same for a key press, which an input method's commit may follow.
    void observeKeyPress(std::uint64_t timestamp);

    // The event's own timestamp, or the monotonic clock on the window
    // system's timeline, or nothing while that timeline is unknown.
    std::optional<Tick> tickOf(std::uint64_t timestamp);

    // The tick of an input method's commit: the key press that made it, if
    // one came just before; otherwise as tickOf() an event without one.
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
