#pragma once

#include "EventClock.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

// Where the clock learns the window system's time: from every timestamped
// input event the application sees, and, on X11, from each key press before
// Qt hands it to an input method, since a character composed with a dead
// key or Compose, or committed by an input method, reaches the field as
// text without a key time of its own.
class InputTimes final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit InputTimes(trainer::EventClock& clock, QObject* parent = nullptr);
    ~InputTimes() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    trainer::EventClock& m_clock;
};
