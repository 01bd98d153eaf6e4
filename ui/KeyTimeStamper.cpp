#include "ui/KeyTimeStamper.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <utility>

namespace {

KeyTimeStamper* g_instance = nullptr;

// Held within a compose sequence (Shift for a capital), a modifier ends none.
bool isModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

trainer::NativeKey nativeKey(const QKeyEvent* key)
{
    return {key->nativeScanCode(), key->nativeModifiers(), key->type() == QEvent::KeyPress};
}

} // namespace

KeyTimeStamper::KeyTimeStamper()
{
    Q_ASSERT(!g_instance);
    g_instance = this;
    QCoreApplication::instance()->installNativeEventFilter(this);
    // KWin, with fcitx5 as its input method, sends every key at time 0:
    // that is no time.
    const auto reported = [this](trainer::NativeKey key, std::uint32_t time) {
        m_times.reported(key, time == 0 ? trainer::kUnknownTime : time);
    };
    m_seat = SeatKeyboard::follow({.key = reported, .locked = {}});
    m_deliver.setSingleShot(true);
    m_deliver.callOnTimeout([this] { deliverDue(); });
}

KeyTimeStamper::~KeyTimeStamper()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    g_instance = nullptr;
}

bool KeyTimeStamper::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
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

bool KeyTimeStamper::observe(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        observeKey(receiver, event);
    else if (event->type() == QEvent::InputMethod)
        return observeInputMethod(receiver, static_cast<QInputMethodEvent*>(event));
    return false;
}

void KeyTimeStamper::observeKey(QObject* receiver, QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    const auto original = [&key](const Original& o) { return o.text.isSharedWith(key->text()); };
    // Key events from the window system arrive at a window first.
    if (!receiver->isWindowType()) {
        // The window passed its key on to its widget.
        if (event->spontaneous())
            wentOn(key);
        return;
    }
    if (event->spontaneous()) {
        keyArrived(key);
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
    const auto number = found->number;
    // Copies come in the order of their originals; those before it were
    // passed on at once or taken by the screen reader.
    m_held.erase(m_held.begin(), found + 1);
    passedOn(number);
}

void KeyTimeStamper::wentOn(const QKeyEvent* key)
{
    if (m_held.empty() || !m_held.back().text.isSharedWith(key->text()))
        return;
    const auto number = m_held.back().number;
    m_held.pop_back();
    passedOn(number);
}

void KeyTimeStamper::passedOn(std::uint64_t number)
{
    // Texts made before this key go first; one made after it, next.
    while (!m_texts.empty() && m_texts.front().placed && m_texts.front().after < number)
        deliverFirst();
    if (firstIsReady())
        m_deliver.start(0);
}

void KeyTimeStamper::keyArrived(QKeyEvent* key)
{
    // Texts made before this key was reported go first.
    const auto native = nativeKey(key);
    const auto before = std::find_if(m_texts.begin(), m_texts.end(), [&](const Text& text) {
        return !text.placed && m_times.reportedAfter(text.mark, native, key->timestamp());
    });
    if (before != m_texts.end())
        place(static_cast<std::size_t>(before - m_texts.begin()) + 1);
    const auto time = m_times.arrived(native, key->timestamp());
    key->setTimestamp(time ? *time : m_times.repeated() ? trainer::kRepeatedKey : trainer::kUnknownTime);
    if (key->type() == QEvent::KeyPress && !isModifier(key->key()))
        m_times.passedOn();
    // Only a key with text can be told from its copy, and only such keys
    // type; the copy of any other has no known time.
    if (!key->text().isEmpty()) {
        m_held.push_back({key->text(), key->timestamp(), ++m_originals});
        if (m_held.size() > kMaxHeld)
            m_held.pop_front();
    }
    // Texts made after this key, with nothing else before them to come
    // (texts are placed in order: the placed ones come first).
    const auto waits = std::find_if(m_texts.begin(), m_texts.end(), [this](const Text& text) {
        return !text.placed && m_times.waiting(text.mark) > 1;
    });
    place(static_cast<std::size_t>(waits - m_texts.begin()));
}

void KeyTimeStamper::place(std::size_t count)
{
    for (std::size_t i = 0; i < count && i < m_texts.size(); ++i) {
        auto& text = m_texts[i];
        if (text.placed)
            continue;
        text.placed = true;
        text.after = m_originals;
        text.due = std::chrono::steady_clock::now() + kMaxWait;
    }
}

bool KeyTimeStamper::observeInputMethod(QObject* receiver, QInputMethodEvent* event)
{
    if (event == m_delivering)
        return false;
    // Only text the input method commits or composes anew was made by a key.
    if (event->commitString().isEmpty() && event->preeditString() == m_preedit) {
        m_inputMethodEvent = nullptr;
        return false;
    }
    m_preedit = event->preeditString();
    const auto mark = m_times.mark();
    const auto composition = m_times.composed();
    // Nothing before it still to come: its own key press, if any, waits.
    const bool placed = m_times.waiting(mark) <= 1;
    if (placed && m_texts.empty() && m_held.empty()) {
        m_inputMethodEvent = event;
        m_inputMethodTicks = composition;
        return false;
    }
    std::unique_ptr<QInputMethodEvent> copy(static_cast<QInputMethodEvent*>(event->clone()));
    Text text;
    text.receiver = receiver;
    text.event = std::move(copy);
    text.mark = mark;
    text.ticks = composition;
    m_texts.push_back(std::move(text));
    if (placed)
        place(m_texts.size());
    // What has not reached the window when the queued keys have, will not.
    m_deliver.start(0);
    return true;
}

bool KeyTimeStamper::firstIsReady() const
{
    return !m_texts.empty() && m_texts.front().placed
        && (m_held.empty() || m_held.front().number > m_texts.front().after);
}

void KeyTimeStamper::deliverDue()
{
    place(m_texts.size());
    const auto now = std::chrono::steady_clock::now();
    while (firstIsReady() || (!m_texts.empty() && m_texts.front().due <= now))
        deliverFirst();
    if (!m_texts.empty())
        m_deliver.start(std::chrono::ceil<std::chrono::milliseconds>(m_texts.front().due - now));
}

void KeyTimeStamper::deliverFirst()
{
    // Taken out first: its receiver may have more delivered meanwhile.
    auto text = std::move(m_texts.front());
    m_texts.pop_front();
    if (!text.receiver)
        return;
    const auto* outer = std::exchange(m_delivering, text.event.get());
    m_inputMethodEvent = m_delivering;
    m_inputMethodTicks = text.ticks;
    QCoreApplication::sendEvent(text.receiver, text.event.get());
    m_delivering = outer;
    m_inputMethodEvent = nullptr;
}

bool KeyTimeStamper::repeated(const QKeyEvent* key)
{
    if (key->timestamp() == trainer::kRepeatedKey)
        return true;
    // Where the window system reports each key, a key matched to its report
    // is told by it; Qt's own guess on X11 (a release and a press of the
    // key within 10 ms) takes an auto-typed doubled letter for a repeat,
    // and misses a repeat whose press it had not yet read.
    if (g_instance && g_instance->m_times.reporting() && key->timestamp() != trainer::kUnknownTime)
        return false;
    return key->isAutoRepeat();
}

trainer::KeyTimes::Composition KeyTimeStamper::inputMethodTicks(const QInputMethodEvent* event)
{
    if (!g_instance || g_instance->m_inputMethodEvent != event)
        return {};
    return g_instance->m_inputMethodTicks;
}
