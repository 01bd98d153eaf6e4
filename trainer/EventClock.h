#pragma once

#include "Tick.h"

#include <cstdint>
#include <functional>

namespace trainer {

// The tick of a key event. Timestamped events carry the window system's own
// time of the key press, so a busy machine never lengthens a measured
// attempt. Events without one (an input method's commit) are placed on the
// same timeline through a monotonic clock and its offset at the latest
// timestamped event.
class EventClock
{
public:
    using Source = std::function<Tick()>;

    // Milliseconds of std::chrono::steady_clock, wrapped to 32 bits.
    static Tick steadyNow();

    explicit EventClock(Source monotonic = steadyNow);

    // timestamp 0 means the event carries none.
    Tick tickOf(std::uint64_t timestamp);

private:
    Source m_monotonic;
    Tick m_offset = 0;
};

} // namespace trainer
