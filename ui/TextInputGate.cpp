#include "ui/TextInputGate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QInputMethodQueryEvent>

#include <cstring>

// Qt 6.8 hands out the Wayland seat it uses, and speaks text-input-v3.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0) && QT_CONFIG(wayland)
#define GATE_TEXT_INPUT 1
#include "text-input-unstable-v3-client-protocol.h"

#include <wayland-client-protocol.h>
#endif

namespace {

// What Qt asks before it gives an object an input method.
bool takesInputMethod(const QObject* object)
{
    if (!object)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(const_cast<QObject*>(object), &query);
    return query.value(Qt::ImEnabled).toBool();
}

} // namespace

TextInputGate* TextInputGate::instance()
{
#ifdef GATE_TEXT_INPUT
    static TextInputGate* gate = [] {
        const auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
        return wayland && wayland->seat() ? new TextInputGate : nullptr;
    }();
    return gate;
#else
    return nullptr;
#endif
}

TextInputGate::TextInputGate()
    : QObject(qApp)
{
#ifdef GATE_TEXT_INPUT
    const auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    static const wl_registry_listener globals = {
        .global =
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* gate = static_cast<TextInputGate*>(data);
                if (gate->m_manager || std::strcmp(interface, zwp_text_input_manager_v3_interface.name) != 0)
                    return;
                gate->m_manager = static_cast<zwp_text_input_manager_v3*>(
                    wl_registry_bind(registry, name, &zwp_text_input_manager_v3_interface, 1));
                const auto* app = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
                gate->m_textInput = zwp_text_input_manager_v3_get_text_input(gate->m_manager, app->seat());
                // Only whether the program has the text input focus matters;
                // what the input method sends goes to Qt's text input too.
                static const zwp_text_input_v3_listener events = {
                    .enter = [](void* self, zwp_text_input_v3*,
                                wl_surface*) { static_cast<TextInputGate*>(self)->entered(); },
                    .leave = [](void* self, zwp_text_input_v3*,
                                wl_surface*) { static_cast<TextInputGate*>(self)->m_entered = false; },
                    .preedit_string = [](void*, zwp_text_input_v3*, const char*, int32_t, int32_t) {},
                    .commit_string = [](void*, zwp_text_input_v3*, const char*) {},
                    .delete_surrounding_text = [](void*, zwp_text_input_v3*, uint32_t, uint32_t) {},
                    .done = [](void*, zwp_text_input_v3*, uint32_t) {},
                };
                zwp_text_input_v3_add_listener(gate->m_textInput, &events, gate);
            },
        .global_remove = [](void*, wl_registry*, uint32_t) {},
    };
    m_registry = wl_display_get_registry(wayland->display());
    wl_registry_add_listener(m_registry, &globals, this);
    qApp->installEventFilter(this);
#endif
}

TextInputGate::~TextInputGate()
{
#ifdef GATE_TEXT_INPUT
    if (m_textInput)
        zwp_text_input_v3_destroy(m_textInput);
    if (m_manager)
        zwp_text_input_manager_v3_destroy(m_manager);
    if (m_registry)
        wl_registry_destroy(m_registry);
#endif
}

void TextInputGate::follow(const QObject* widget)
{
    setOpen(takesInputMethod(widget));
}

bool TextInputGate::eventFilter(QObject* watched, QEvent* event)
{
    // A widget gets its focus event before Qt tells the compositor of it.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() && watched == static_cast<QObject*>(QApplication::focusWidget()))
        follow(watched);
    return QObject::eventFilter(watched, event);
}

void TextInputGate::entered()
{
    // Qt enables the input method as the program's surface gets the text
    // input focus, whatever has the focus; once it has, the gate follows
    // the focused widget again.
    m_entered = true;
    m_open = true;
    QMetaObject::invokeMethod(this, [this] { follow(QApplication::focusWidget()); }, Qt::QueuedConnection);
}

void TextInputGate::setOpen(bool open)
{
#ifdef GATE_TEXT_INPUT
    if (!m_textInput || !m_entered || open == m_open)
        return;
    m_open = open;
    if (open)
        zwp_text_input_v3_enable(m_textInput);
    else
        zwp_text_input_v3_disable(m_textInput);
    zwp_text_input_v3_commit(m_textInput);
#else
    Q_UNUSED(open);
#endif
}
