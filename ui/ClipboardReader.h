#pragma once

#include <QClipboard>
#include <QObject>

#include <functional>

// The text of the clipboard or of the primary selection, asked of the
// program that holds it without waiting for its answer. Qt's own clipboard
// waits: on X11 for up to 5 s a question, three questions for a paste, on
// Wayland 1 s for each of two formats, with the window frozen meanwhile,
// when the holder is stopped or hung.
class ClipboardReader : public QObject
{
public:
    using Answer = std::function<void(const QString& text)>;

    using QObject::QObject;

    // Calls answer once with the text, an empty one if there is none, at
    // once or later; or never, for a holder that never answers or a read
    // made after this one. timestamp: the window system's time of the
    // key or click that asked, 0 if none.
    virtual void read(QClipboard::Mode mode, unsigned long timestamp, Answer answer) = 0;

    // The application's reader for its platform, made on first use.
    static ClipboardReader* forPlatform();
};
