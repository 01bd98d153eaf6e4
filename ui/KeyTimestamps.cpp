#include "KeyTimestamps.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

// The bridge waits 100 ms for the bus; a copy comes soon after, or never.
constexpr auto kCopyDeadline = std::chrono::seconds(2);
constexpr std::size_t kMaxOriginals = 256;

} // namespace

void KeyTimestamps::observe(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto sameKey = [key](const Original& o) {
        return o.type == key->type() && o.key == key->key() && o.scanCode == key->nativeScanCode()
            && o.modifiers == key->modifiers() && o.text == key->text() && o.autoRepeat == key->isAutoRepeat();
    };
    const auto now = std::chrono::steady_clock::now();
    if (event->spontaneous()) {
        if (!receiver->isWindowType()) {
            // The window passed the newest original on to its widget: it
            // was not held back, and no copy will come.
            if (!m_originals.empty() && sameKey(m_originals.back()))
                m_originals.pop_back();
            return;
        }
        // Key events from the window system arrive at a window first.
        m_originals.push_back({key->type(), key->key(), key->nativeScanCode(), key->modifiers(), key->text(),
                               key->isAutoRepeat(), key->timestamp(), now});
        if (m_originals.size() > kMaxOriginals)
            m_originals.pop_front();
        return;
    }
    // The bridge posts its copy, without a timestamp, to the same window.
    if (!receiver->isWindowType() || key->timestamp() != 0)
        return;
    while (!m_originals.empty() && now - m_originals.front().seen > kCopyDeadline)
        m_originals.pop_front();
    // Copies come in the order of their originals.
    const auto original = std::find_if(m_originals.begin(), m_originals.end(), sameKey);
    if (original == m_originals.end())
        return;
    key->setTimestamp(original->timestamp);
    m_originals.erase(m_originals.begin(), original + 1);
}
