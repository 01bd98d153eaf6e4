#include "KeyTimes.h"

#include <algorithm>

namespace trainer {

void KeyTimes::reported(NativeKey key, std::uint64_t timestamp)
{
    m_reporting = true;
    m_waiting.push_back({key, static_cast<Tick>(timestamp)});
    if (m_waiting.size() > kMaxWaiting)
        m_waiting.pop_front();
}

std::optional<Tick> KeyTimes::arrived(NativeKey key, std::uint64_t timestamp)
{
    if (!m_reporting)
        return timestamp == 0 ? std::nullopt : keyTick(timestamp);
    // Its own time, where a stage kept it, picks out the very key.
    const auto same = [&](const Reported& r) { return r.key == key; };
    for (std::size_t i = 0; i < m_waiting.size(); ++i) {
        if (same(m_waiting[i]) && m_waiting[i].time == static_cast<Tick>(timestamp)) {
            const Tick time = m_waiting[i].time;
            settle(i);
            m_uncertain = false;
            return time;
        }
    }
    // Else only the one waiting key it can be.
    const auto first = std::find_if(m_waiting.begin(), m_waiting.end(), same);
    if (first == m_waiting.end())
        return std::nullopt;
    const auto last = std::find_if(m_waiting.rbegin(), m_waiting.rend(), same).base() - 1;
    const Tick time = first->time;
    const bool only = first == last;
    settle(static_cast<std::size_t>(last - m_waiting.begin()));
    if (!only)
        return std::nullopt;
    m_uncertain = false;
    return time;
}

std::optional<Tick> KeyTimes::composed()
{
    const auto isPress = [](const Reported& r) { return r.key.press; };
    const auto press = std::find_if(m_waiting.rbegin(), m_waiting.rend(), isPress);
    if (press == m_waiting.rend())
        return std::nullopt;
    const Tick time = press->time;
    if (std::any_of(std::next(press), m_waiting.rend(), isPress))
        m_uncertain = true;
    settle(static_cast<std::size_t>(press.base() - 1 - m_waiting.begin()));
    if (m_uncertain)
        return std::nullopt;
    return time;
}

void KeyTimes::settle(std::size_t index)
{
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

std::optional<Tick> keyTick(std::uint64_t timestamp) noexcept
{
    if (timestamp > UINT32_MAX)
        return std::nullopt;
    return static_cast<Tick>(timestamp);
}

} // namespace trainer
