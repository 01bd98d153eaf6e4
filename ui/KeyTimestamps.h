#pragma once

#include <QEvent>
#include <QString>
#include <Qt>

#include <chrono>
#include <deque>

class QObject;

// Whenever anything listens on the accessibility bus, Qt 6.4's AT-SPI bridge
// holds each key event back to ask the bus whether a screen reader wants it,
// and then posts a copy that has lost the key's timestamp, so the key would
// be timed by when the copy arrives. Seen where the application first
// receives events, before any event filter, each copy gets its original's
// timestamp back.
class KeyTimestamps
{
public:
    void observe(QObject* receiver, QEvent* event);

private:
    struct Original
    {
        QEvent::Type type;
        int key;
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        ulong timestamp;
        std::chrono::steady_clock::time_point seen;
    };

    std::deque<Original> m_originals;
};
