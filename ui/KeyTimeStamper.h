#pragma once

#include "trainer/KeyTimes.h"
#include "ui/SeatKeyboard.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class QEvent;
class QInputMethodEvent;
class QKeyEvent;
class QObject;

// Every key event with the window system's own time of its key, or
// trainer::kUnknownTime where the program cannot know it; and each input
// method's text with the time of the key press that made it, if known.
// Seen where the application first receives events, before any event
// filter. It works around two stages that lose a key's time:
// - whenever anything listens on the accessibility bus, Qt's AT-SPI
//   bridge (6.4 and 6.8) holds each key back to ask the bus whether a
//   screen reader wants it, then posts a copy without the timestamp, or,
//   if the reader took the key, nothing. A copy shares its original's
//   text, which tells it apart from every other key, alike or not.
// - fcitx5's Qt frontend hands keys back with timestamp 0, on X11 and
//   Wayland alike; each key is matched to the window system's report of
//   it: the X server's key event, or on Wayland with Qt 6.8 the key the
//   compositor sends the program's own keyboard on the seat. Qt 6.4 hands
//   out no seat, so there such keys have no known time.
// An input method's text goes to the field at once, while the keys the
// window system reported before it may still be queued, or held back by
// the bridge: a dead key's character would overtake them. So such text
// waits for them; if they never come (a key the screen reader took), not
// for long.
class KeyTimeStamper final : public QAbstractNativeEventFilter
{
public:
    KeyTimeStamper();
    ~KeyTimeStamper() override;

    // True where the event waits, to be delivered in its turn.
    bool observe(QObject* receiver, QEvent* event);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The key that last reached a window goes on to its widget past the
    // bridge (itself, or sent anew): no copy of it will come.
    void wentOn(const QKeyEvent* key);

    // Whether the key reaching a widget is the window system's repeat of a
    // key held down.
    static bool repeated(const QKeyEvent* key);

    // The key press times of an input method's text in flight, where known:
    // of the key that made it, and of the first key pressed for it.
    static trainer::KeyTimes::Composition inputMethodTicks(const QInputMethodEvent* event);

    // Originals held back that are remembered for their copies: a burst of
    // 16,000 keys, pressed and released, while the bridge falls behind.
    static constexpr std::size_t kMaxHeld = 32768;
    // How long an input method's text waits at most for the keys held
    // back before it.
    static constexpr std::chrono::milliseconds kMaxWait{250};

private:
    void observeKey(QObject* receiver, QEvent* event);
    bool observeInputMethod(QObject* receiver, QInputMethodEvent* event);
    // A key that came from the window system reached the window.
    void keyArrived(QKeyEvent* key);
    void place(std::size_t count);
    // The original numbered key goes on to its widget now, itself or as
    // the bridge's copy.
    void passedOn(std::uint64_t number);
    void deliverDue();
    void deliverFirst();
    bool firstIsReady() const;

    struct Original
    {
        QString text;
        quint64 timestamp;
        std::uint64_t number;
    };

    // An input method's text, copied, waiting for the keys before it.
    struct Text
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QInputMethodEvent> event;
        // Its place among the reported keys, and its key's time.
        std::uint64_t mark;
        trainer::KeyTimes::Composition ticks;
        // Once every key reported before it has reached the window: the
        // last original the bridge held before it.
        bool placed = false;
        std::uint64_t after = 0;
        std::chrono::steady_clock::time_point due;
    };

    trainer::KeyTimes m_times;
    std::deque<Original> m_held;
    std::uint64_t m_originals = 0;
    std::deque<Text> m_texts;
    QTimer m_deliver;
    QString m_preedit;
    const QInputMethodEvent* m_inputMethodEvent = nullptr;
    // A waiting text in its delivery.
    const QInputMethodEvent* m_delivering = nullptr;
    trainer::KeyTimes::Composition m_inputMethodTicks;
    // Last: it reports into m_times.
    std::unique_ptr<SeatKeyboard> m_seat;
};
