#pragma once

#include <QString>

#include <chrono>

namespace trainer {

// When a bus the program was on goes away: whether to ask where the new one
// is, to join what the answer names, or to ask again later; and when a
// registry that came back must be told of the program again.
class Rejoin
{
public:
    enum class Step { Nothing, Ask, Join, AskLater };

    // Asking again waits this long at first, twice that each time after, up
    // to the longest: a launcher that is slow to start a new bus, or gone,
    // costs a question now and then, not a stream of them.
    static constexpr std::chrono::milliseconds kFirstWait{50};
    static constexpr std::chrono::milliseconds kLongestWait{5'000};

    // The bus went away (Nothing while one is lost already).
    Step lost();
    // Where the bus is, as the launcher answered: none is asked again
    // later, an address is joined.
    Step answered(const QString& address);
    // No answer, or the bus named could not be joined: the launcher may
    // not have seen its bus end yet, and still names the dead one.
    Step failed();
    // On a bus: nothing is lost any more.
    void joined();

    bool isLost() const noexcept { return m_lost; }
    // How long to wait before asking again, after AskLater.
    std::chrono::milliseconds wait() const noexcept { return m_wait; }

    // The registry's owner changed: true where the program must be embedded
    // with the new one. A registry that first comes up has the program from
    // the bridge itself; one that went and came back, or another that took
    // over, has never heard of it.
    bool registryOwnerChanged(const QString& oldOwner, const QString& newOwner);

private:
    Step later();

    bool m_lost = false;
    std::chrono::milliseconds m_wait{0};
    std::chrono::milliseconds m_nextWait = kFirstWait;
    bool m_registryGone = false;
};

} // namespace trainer
