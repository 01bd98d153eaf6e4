#pragma once

#include <QObject>

struct wl_registry;
struct zwp_text_input_manager_v3;
struct zwp_text_input_v3;

// Where Qt's Wayland plugin speaks text-input-v3, it enables the
// compositor's input method for every widget that has the keyboard, and
// never disables it for one that takes no input method: a masked field's
// keys went to GNOME's ibus, which composed them (Qt 6.8.2's
// QWaylandTextInputv3 leaves enableSurface/disableSurface empty; measured
// on Debian 13 with GNOME 48, not reported upstream). The gate speaks for
// the program on Qt's seat with a text input of its own, which mutter
// keeps one state for with Qt's: it closes the compositor's input method
// while the focused widget takes none, and opens it again for one that
// does. None where Qt hands out no Wayland seat (X11, Qt 6.4), and none is
// needed there: Qt's own frontends ask each widget.
class TextInputGate final : public QObject
{
    Q_OBJECT

public:
    // The application's gate, made at the first call; none without a
    // Wayland seat.
    static TextInputGate* instance();
    ~TextInputGate() override;

    // Tells the compositor whether widget, which has the focus, takes an
    // input method. Called before Qt tells the compositor of the widget:
    // what Qt tells while the gate is closed is dropped.
    void follow(const QObject* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextInputGate();
    void setOpen(bool open);
    void entered();

    wl_registry* m_registry = nullptr;
    zwp_text_input_manager_v3* m_manager = nullptr;
    zwp_text_input_v3* m_textInput = nullptr;
    // Whether the program's surface has the text input focus, and whether
    // the compositor's input method is on for it.
    bool m_entered = false;
    bool m_open = true;
};
