#include "EventClock.h"

#include <chrono>
#include <utility>

namespace trainer {

Tick EventClock::steadyNow()
{
    const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<Tick>(sinceStart.count());
}

EventClock::EventClock(Source monotonic)
    : m_monotonic(std::move(monotonic))
{
}

Tick EventClock::tickOf(std::uint64_t timestamp)
{
    if (timestamp == 0)
        return static_cast<Tick>(m_monotonic() + m_offset);
    // X11 times are 32-bit milliseconds; keep the same wrap as the tick.
    const auto stamped = static_cast<Tick>(timestamp);
    m_offset = static_cast<Tick>(stamped - m_monotonic());
    return stamped;
}

} // namespace trainer
