#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

// A character composed with a dead key or Compose, or committed by an input
// method, reaches the field as text without a key time. On X11 the key
// press that made it is seen here, before Qt hands it to the input method.
class NativeKeyPresses final : public QAbstractNativeEventFilter
{
public:
    using Handler = std::function<void(std::uint64_t timestamp)>;

    explicit NativeKeyPresses(Handler pressed);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Handler m_pressed;
};
