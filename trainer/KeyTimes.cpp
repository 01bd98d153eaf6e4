#include "trainer/KeyTimes.h"

#include <algorithm>
#include <utility>

namespace trainer {

void KeyTimes::reported(NativeKey key, std::uint64_t timestamp)
{
    m_reporting = true;
    const auto time = keyTick(timestamp);
    auto& state = m_keys[key.code];
    bool repeat = false;
    // A report without a time tells nothing of its key's repeats.
    if (time) {
        if (key.press) {
            repeat = state.released && state.since == *time
                  && elapsedBetween(state.pressed, *time) >= kShortestRepeatDelay;
            if (!repeat)
                state.pressed = *time;
        }
        state.released = !key.press;
        state.since = *time;
    }
    m_waiting.push_back({key, time, ++m_reports, repeat});
    if (m_waiting.size() > kMaxWaiting)
        m_waiting.pop_front();
}

std::optional<KeyTimes::Match> KeyTimes::match(NativeKey key, std::uint64_t timestamp) const
{
    // Its own time, where a stage kept it, picks out the very key.
    const auto same = [&](const Reported& r) { return r.key == key; };
    const auto own = keyTick(timestamp);
    const auto exact = std::find_if(m_waiting.begin(), m_waiting.end(),
                                    [&](const Reported& r) { return same(r) && own && r.time == own; });
    if (exact != m_waiting.end())
        return Match{static_cast<std::size_t>(exact - m_waiting.begin()), true};
    // Else only the one waiting key it can be.
    const auto first = std::find_if(m_waiting.begin(), m_waiting.end(), same);
    if (first == m_waiting.end())
        return std::nullopt;
    // Alike keys sent at once share their time: whichever it is, that is its time.
    const bool certain =
        std::all_of(first, m_waiting.end(), [&](const Reported& r) { return !same(r) || r.time == first->time; });
    return Match{static_cast<std::size_t>(first - m_waiting.begin()), certain};
}

std::optional<Tick> KeyTimes::arrived(NativeKey key, std::uint64_t timestamp)
{
    if (!m_reporting)
        return timestamp == 0 ? std::nullopt : keyTick(timestamp);
    const auto found = match(key, timestamp);
    m_repeated = false;
    if (!found)
        return std::nullopt;
    const auto time = m_waiting[found->first].time;
    // Which of them it is may be unknown: a repeat among them may be it.
    m_repeated = std::any_of(m_waiting.begin() + static_cast<std::ptrdiff_t>(found->first),
                             found->certain ? m_waiting.begin() + static_cast<std::ptrdiff_t>(found->first) + 1
                                            : m_waiting.end(),
                             [&](const Reported& r) { return r.key == key && r.repeat; });
    // Whichever it is, the first of them and what stands before it are
    // dealt with (each stage keeps the order): that one is the key, or was
    // swallowed before it. Which of the others it was is unknown; each
    // stays, so that a key after it still finds its own among them.
    settle(found->first);
    if (!found->certain)
        return std::nullopt;
    m_uncertain = false;
    if (!key.press) {
        const auto own = std::find_if(m_taken.rbegin(), m_taken.rend(),
                                      [&](const Taken& t) { return t.code == key.code && !t.released; });
        if (own != m_taken.rend())
            own->released = true;
    }
    if (m_repeated)
        return std::nullopt;
    return time;
}

std::size_t KeyTimes::waiting(std::uint64_t mark) const
{
    // Numbered as reported, so the ones up to the mark come first.
    const auto after = std::partition_point(m_waiting.begin(), m_waiting.end(),
                                            [mark](const Reported& r) { return r.number <= mark; });
    return static_cast<std::size_t>(after - m_waiting.begin());
}

bool KeyTimes::reportedAfter(std::uint64_t mark, NativeKey key, std::uint64_t timestamp) const
{
    const auto found = match(key, timestamp);
    // Of several alike, the earliest is the likeliest.
    return found && m_waiting[found->first].number > mark;
}

KeyTimes::Composition KeyTimes::composed()
{
    const auto taken = std::exchange(m_taken, {});
    const auto before = std::exchange(m_composedAt, m_reports);
    const auto isPress = [](const Reported& r) { return r.key.press; };
    const auto press = std::find_if(m_waiting.rbegin(), m_waiting.rend(), isPress);
    if (press == m_waiting.rend())
        return {};
    if (std::any_of(std::next(press), m_waiting.rend(), isPress))
        m_uncertain = true;
    if (m_uncertain)
        // The presses stay for their own keys, should they yet arrive.
        return {};
    const auto time = press->time;
    settle(static_cast<std::size_t>(press.base() - 1 - m_waiting.begin()));
    const bool sequence = std::all_of(taken.begin(), taken.end(),
                                      [before](const Taken& t) { return t.released && t.number > before; });
    return {time, taken.empty() ? time : sequence ? taken.front().time : std::nullopt};
}

void KeyTimes::settle(std::size_t index)
{
    for (std::size_t i = 0; i < index; ++i) {
        if (const auto& r = m_waiting[i]; r.key.press)
            m_taken.push_back({r.key.code, r.time, r.number, false});
    }
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

std::optional<Tick> keyTick(std::uint64_t timestamp) noexcept
{
    if (timestamp > UINT32_MAX)
        return std::nullopt;
    return static_cast<Tick>(timestamp);
}

} // namespace trainer
