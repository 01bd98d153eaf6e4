#pragma once

#include "KeyTimes.h"

#include <QAbstractNativeEventFilter>
#include <QString>

#include <deque>
#include <optional>

class QEvent;
class QInputMethodEvent;
class QObject;

// Every key event with the window system's own time of its key, or
// trainer::kUnknownTime where the program cannot know it; and each input
// method's text with the time of the key press that made it, if known.
// Seen where the application first receives events, before any event
// filter. It works around two stages that lose a key's time:
// - whenever anything listens on the accessibility bus, Qt 6.4's AT-SPI
//   bridge holds each key back to ask the bus whether a screen reader wants
//   it, then posts a copy without the timestamp, or, if the reader took the
//   key, nothing. A copy shares its original's text, which tells it apart
//   from every other key, alike or not.
// - fcitx5's Qt frontend hands keys back with timestamp 0; on X11 each key
//   is matched to the window system's report of it.
class KeyTimestamps final : public QAbstractNativeEventFilter
{
public:
    KeyTimestamps();
    ~KeyTimestamps() override;

    void observe(QObject* receiver, QEvent* event);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The key press time of an input method's text in flight, if known.
    static std::optional<trainer::Tick> inputMethodTick(const QInputMethodEvent* event);

    // Originals held back that are remembered for their copies.
    static constexpr std::size_t kMaxHeld = 4096;

private:
    void observeKey(QObject* receiver, QEvent* event);
    void observeInputMethod(QInputMethodEvent* event);

    struct Original
    {
        QString text;
        quint64 timestamp;
    };

    trainer::KeyTimes m_times;
    std::deque<Original> m_held;
    QString m_preedit;
    const QInputMethodEvent* m_inputMethodEvent = nullptr;
    std::optional<trainer::Tick> m_inputMethodTick;
};
