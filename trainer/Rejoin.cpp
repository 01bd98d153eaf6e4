/*
 * Works out the next step after a lost bus but takes none itself: the caller asks, joins or waits
 * and reports the result back, and only joined() ends the loss.
 */
#include "trainer/Rejoin.h"

#include <algorithm>

namespace trainer {

Rejoin::Step Rejoin::lost()
{
    if (m_lost)
        return Step::Nothing;
    m_lost = true;
    m_nextWait = kFirstWait;
    return Step::Ask;
}

Rejoin::Step Rejoin::answered(const QString& address)
{
    if (!m_lost)
        return Step::Nothing;
    if (address.isEmpty())
        return later();
    return Step::Join;
}

Rejoin::Step Rejoin::failed()
{
    return m_lost ? later() : Step::Nothing;
}

void Rejoin::joined()
{
    m_lost = false;
    m_registryGone = false;
}

Rejoin::Step Rejoin::later()
{
    m_wait = m_nextWait;
    // Successive waits run 50, 100, 200 and so on to 3200 ms, then stay at 5000.
    m_nextWait = std::min(m_nextWait * 2, kLongestWait);
    return Step::AskLater;
}

bool Rejoin::registryOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    if (newOwner.isEmpty()) {
        m_registryGone = m_registryGone || !oldOwner.isEmpty();
        return false;
    }
    const bool back = m_registryGone || !oldOwner.isEmpty();
    m_registryGone = false;
    return back && !m_lost;
}

} // namespace trainer
