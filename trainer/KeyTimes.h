#pragma once

#include "trainer/Tick.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

namespace trainer {

// A key as the window system reports it, before an input method or the
// accessibility bridge sees it: its keycode and modifier state (X11's
// detail and state; on Wayland the evdev code + 8 and the depressed,
// latched and locked modifiers, as Qt gives them too), press or release.
struct NativeKey
{
    std::uint32_t code = 0;
    std::uint32_t state = 0;
    bool press = true;

    friend bool operator==(const NativeKey&, const NativeKey&) = default;
};

// The window system's own time of each key, told apart from what the
// program cannot know. Every key event from the window system carries its
// time (X11's server time, Wayland's compositor time: 32-bit milliseconds),
// so a busy machine never lengthens an attempt. But an input method may
// hand a key back with its time lost (fcitx5's Qt frontend sends 0), or
// turn keys into text that has no time of its own. Each stage keeps the
// keys' order, while it may swallow some: so a key that arrives is the
// reported one it matches, and what came before it has been dealt with.
// Where the program cannot tell which reported key it is, its time is
// unknown, never a guess; and only the first of the alike keys it can be,
// with what came before that, counts as dealt with: each of the others may
// still be a later key's (an input method stopped with keys of two
// attempts in it gives each of the first attempt's keys a twin waiting in
// the second; the second's are certain again once the first's have come).
class KeyTimes
{
public:
    // The window system reported a key with its own time, or kUnknownTime
    // where it gave none: X11's key events, and on Wayland with Qt 6.8 the
    // keys the compositor sends the program's own keyboard on the seat.
    // A key reported without a time still holds its place, so that the
    // keys after it keep theirs.
    void reported(NativeKey key, std::uint64_t timestamp);

    // A key arrived for the window, past any input method, carrying
    // timestamp (0 where a stage lost it): its time, if certain. A repeat
    // of a key held down has no time of a key a person typed.
    std::optional<Tick> arrived(NativeKey key, std::uint64_t timestamp);

    // Whether the key that last arrived is, by its report, the window
    // system's repeat of a key held down: a press at the very time of its
    // own key's release, the key held down at least kShortestRepeatDelay.
    // The X server sends each repeat as a release and a press at once (Qt
    // asks for no detectable repeats); no person releases and presses a key
    // within a millisecond, and an auto-typer that does holds it down for a
    // few milliseconds only.
    bool repeated() const noexcept { return m_repeated; }
    // Desktops offer no shorter delay before a held key repeats (GNOME's and
    // Plasma's settings begin at 100 ms).
    static constexpr Milliseconds kShortestRepeatDelay{100};
    // Whether keys are reported here, so that repeated() tells.
    bool reporting() const noexcept { return m_reporting; }

    // An input method committed text or changed what it composes: the time
    // of the key press that made it, if only one can have; and of the first
    // key pressed for it. A compose sequence or a dead key takes the presses
    // of its keys and lets their releases through: each such press since the
    // last key that went on to the window began the text with it. A press
    // taken with its release (a screen reader's command) leaves the start
    // unknown.
    struct Composition
    {
        std::optional<Tick> last;
        std::optional<Tick> first;
    };
    Composition composed();

    // A key other than a modifier reached the window: the presses taken
    // before it made no text that comes after it.
    void passedOn() noexcept { m_taken.clear(); }

    // Where an input method's text stands among the reported keys: after
    // every key reported so far. Text made as a key is reported stands
    // before the keys reported with it that have yet to arrive.
    std::uint64_t mark() const noexcept { return m_reports; }

    // How many reported keys up to the mark have yet to arrive, or to be
    // settled by a later one.
    std::size_t waiting(std::uint64_t mark) const;

    // Whether the key, arriving now, is one reported after the mark: text
    // made at the mark goes before it.
    bool reportedAfter(std::uint64_t mark, NativeKey key, std::uint64_t timestamp) const;

    // How many reported keys may wait for their arrival (a burst of 16,000
    // keys, pressed and released); an older one is forgotten, and its key,
    // if it ever comes, has no known time.
    static constexpr std::size_t kMaxWaiting = 32768;

private:
    struct Reported
    {
        NativeKey key;
        std::optional<Tick> time;
        // Counted from the first report, from 1.
        std::uint64_t number;
        bool repeat = false;
    };

    // What the reports tell of a key: released or pressed last, since
    // when, and when a person last pressed it.
    struct KeyState
    {
        bool released = false;
        Tick since = 0;
        Tick pressed = 0;
    };
    std::unordered_map<std::uint32_t, KeyState> m_keys;
    bool m_repeated = false;

    // The waiting reports the key can be: the first of them.
    struct Match
    {
        std::size_t first;
        // Its own time picked it out, or every alike key waiting has the
        // same time: the first is taken as it. Else it is any of them.
        bool certain;
    };
    std::optional<Match> match(NativeKey key, std::uint64_t timestamp) const;

    // Forgets every reported key up to and including the one at index; the
    // presses before it never arrived.
    void settle(std::size_t index);

    // A press that never arrived, since the last key passed on, and whether
    // its release did.
    struct Taken
    {
        std::uint32_t code;
        std::optional<Tick> time;
        std::uint64_t number;
        bool released;
    };
    std::deque<Taken> m_taken;
    // The last report when the input method last made text: a press taken
    // since, but reported before, may have gone into that text or this one.
    std::uint64_t m_composedAt = 0;

    std::deque<Reported> m_waiting;
    std::uint64_t m_reports = 0;
    bool m_reporting = false;
    // An input method's text came while several presses were waiting; which
    // made it, and so which makes the next, is unknown until a key comes
    // through again.
    bool m_uncertain = false;
};

// A key event's timestamp as the window system gives it, or none where it
// stands for an unknown time (beyond 32 bits, as nothing real is).
std::optional<Tick> keyTick(std::uint64_t timestamp) noexcept;
inline constexpr std::uint64_t kUnknownTime = ~std::uint64_t{0};
// A key the window system repeated while it was held: no time either.
inline constexpr std::uint64_t kRepeatedKey = kUnknownTime - 1;

} // namespace trainer
