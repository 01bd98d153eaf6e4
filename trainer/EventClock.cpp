#include "EventClock.h"

#include <chrono>
#include <utility>

namespace trainer {

namespace {

// An input method commits within its round trip after the key; a person's
// next key, or a click on a candidate, comes later.
constexpr Tick kCommitFollowsKeyWithin = 1000;

} // namespace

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

void EventClock::observe(std::uint64_t timestamp)
{
    // X11 and Wayland times are 32-bit milliseconds; keep the same wrap as
    // the tick.
    m_offset = static_cast<Tick>(static_cast<Tick>(timestamp) - m_monotonic());
}

void EventClock::observeKeyPress(std::uint64_t timestamp)
{
    observe(timestamp);
    m_lastPress = Press{static_cast<Tick>(timestamp), m_monotonic()};
}

Tick EventClock::keyTick(std::uint64_t timestamp)
{
    observe(timestamp);
    return static_cast<Tick>(timestamp);
}

std::optional<Tick> EventClock::commitTick()
{
    const Tick now = m_monotonic();
    if (m_lastPress && static_cast<Tick>(now - m_lastPress->seen) <= kCommitFollowsKeyWithin)
        return m_lastPress->tick;
    if (!m_offset)
        return std::nullopt;
    return static_cast<Tick>(now + *m_offset);
}

} // namespace trainer
