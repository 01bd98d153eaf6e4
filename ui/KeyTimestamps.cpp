#include "KeyTimestamps.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

KeyTimestamps* g_instance = nullptr;

trainer::NativeKey nativeKey(const QKeyEvent* key)
{
    return {key->nativeScanCode(), key->nativeModifiers(), key->type() == QEvent::KeyPress};
}

} // namespace

KeyTimestamps::KeyTimestamps()
{
    Q_ASSERT(!g_instance);
    g_instance = this;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

KeyTimestamps::~KeyTimestamps()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    g_instance = nullptr;
}

bool KeyTimestamps::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event another client sent; it is a key all the same.
    const auto type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        m_times.reported({key->detail, key->state, type == XCB_KEY_PRESS}, key->time);
    }
    return false;
}

void KeyTimestamps::observe(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        observeKey(receiver, event);
    else if (event->type() == QEvent::InputMethod)
        observeInputMethod(static_cast<QInputMethodEvent*>(event));
}

void KeyTimestamps::observeKey(QObject* receiver, QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    const auto original = [&key](const Original& o) { return o.text.isSharedWith(key->text()); };
    // Key events from the window system arrive at a window first.
    if (!receiver->isWindowType()) {
        // The window passed its key on to its widget: no copy will come.
        if (event->spontaneous() && !m_held.empty() && original(m_held.back()))
            m_held.pop_back();
        return;
    }
    if (event->spontaneous()) {
        const auto time = m_times.arrived(nativeKey(key), key->timestamp());
        key->setTimestamp(time ? *time : trainer::kUnknownTime);
        // Only a key with text can be told from its copy, and only such keys
        // type; the copy of any other has no known time.
        if (!key->text().isEmpty()) {
            m_held.push_back({key->text(), key->timestamp()});
            if (m_held.size() > kMaxHeld)
                m_held.pop_front();
        }
        return;
    }
    // The bridge posts its copy, without a timestamp, to the same window.
    if (key->timestamp() != 0)
        return;
    const auto found = std::find_if(m_held.begin(), m_held.end(), original);
    if (found == m_held.end()) {
        key->setTimestamp(trainer::kUnknownTime);
        return;
    }
    key->setTimestamp(found->timestamp);
    // Copies come in the order of their originals; those before it were
    // passed on at once or taken by the screen reader.
    m_held.erase(m_held.begin(), found + 1);
}

void KeyTimestamps::observeInputMethod(QInputMethodEvent* event)
{
    // Only text the input method commits or composes anew was made by a key.
    if (event->commitString().isEmpty() && event->preeditString() == m_preedit)
        return;
    m_preedit = event->preeditString();
    m_inputMethodEvent = event;
    m_inputMethodTick = m_times.composed();
}

std::optional<trainer::Tick> KeyTimestamps::inputMethodTick(const QInputMethodEvent* event)
{
    if (!g_instance || g_instance->m_inputMethodEvent != event)
        return std::nullopt;
    return g_instance->m_inputMethodTick;
}
