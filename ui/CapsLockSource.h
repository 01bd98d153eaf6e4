#pragma once

#include "trainer/CapsLock.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class SeatKeyboard;

// Tells the warning what the window system knows of Caps Lock. On X11 that
// is the XKB lock state of the window's display, read at once and followed
// on every change. On Wayland with Qt 6.8 a keyboard of our own on Qt's
// seat hears the lock whenever the window gets the keyboard focus, and
// every change of it. Elsewhere (Qt 6.4 on Wayland) the lock is known only
// from the modifiers of key events, so a lock switched away from the window
// shows at the next key.
class CapsLockSource final : public QObject, public QAbstractNativeEventFilter
{
public:
    // changed: called with what follows whenever the warning came or went.
    CapsLockSource(trainer::CapsLockWarning& warning, std::function<void(const trainer::CapsLockOutcome&)> changed,
                   QObject* parent = nullptr);
    ~CapsLockSource() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool followXkb();
    bool followWaylandSeat();
    void tell(const std::optional<trainer::CapsLockOutcome>& outcome) const;

    trainer::CapsLockWarning& m_warning;
    std::function<void(const trainer::CapsLockOutcome&)> m_changed;
    quint8 m_xkbEvent = 0;
    quint8 m_xkbDevice = 0;
    std::unique_ptr<SeatKeyboard> m_seat;
};
