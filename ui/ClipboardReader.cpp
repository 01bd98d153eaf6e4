#include "ui/ClipboardReader.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Where Qt's clipboard holds the text itself, or is no other program's.
// Not yet on Wayland, where Qt 6.4.2 and 6.8.2 wait 1 s for each of two
// formats of a holder that does not answer (QWaylandMimeData::readData),
// and keep the empty text they got until the clipboard changes.
class QtClipboardReader final : public ClipboardReader
{
public:
    using ClipboardReader::ClipboardReader;

    void read(QClipboard::Mode mode, unsigned long, Answer answer) override
    {
        answer(QGuiApplication::clipboard()->text(mode));
    }
};

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};

// The calls, taken from the libxcb Qt's X11 platform has loaded: linked, it
// would load at every start, on Wayland too.
struct Xcb
{
    decltype(&xcb_generate_id) generateId = nullptr;
    decltype(&xcb_get_setup) setup = nullptr;
    decltype(&xcb_setup_roots_iterator) roots = nullptr;
    decltype(&xcb_create_window) createWindow = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_convert_selection) convertSelection = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;
    decltype(&xcb_flush) flush = nullptr;
};

std::optional<Xcb> loadedXcb()
{
    // Never closed: Qt's platform holds the library for the process's life.
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library)
        return std::nullopt;
    const auto find = [library]<typename T>(T& into, const char* name) {
        into = reinterpret_cast<T>(dlsym(library, name));
        return into != nullptr;
    };
    Xcb xcb;
    if (!find(xcb.generateId, "xcb_generate_id") || !find(xcb.setup, "xcb_get_setup")
        || !find(xcb.roots, "xcb_setup_roots_iterator") || !find(xcb.createWindow, "xcb_create_window")
        || !find(xcb.internAtom, "xcb_intern_atom") || !find(xcb.internAtomReply, "xcb_intern_atom_reply")
        || !find(xcb.convertSelection, "xcb_convert_selection") || !find(xcb.getProperty, "xcb_get_property")
        || !find(xcb.getPropertyReply, "xcb_get_property_reply")
        || !find(xcb.propertyValue, "xcb_get_property_value")
        || !find(xcb.propertyValueLength, "xcb_get_property_value_length") || !find(xcb.flush, "xcb_flush"))
        return std::nullopt;
    return xcb;
}

// Qt 6.4.2's and 6.8.2's X11 clipboard (QXcbClipboard) waits up to 5 s for
// each answer of the selection's owner, in the event loop's thread; a
// paste asks up to three times. Not reported upstream. Here the question
// goes out on Qt's connection, from a window of this reader's, and the
// answer is taken from Qt's event stream whenever it comes, as any program
// that does not wait does (ICCCM, "Requesting a Selection").
class X11ClipboardReader final : public ClipboardReader, private QAbstractNativeEventFilter
{
public:
    X11ClipboardReader(const Xcb& xcb, xcb_connection_t* connection, QObject* parent)
        : ClipboardReader(parent)
        , m_xcb(xcb)
        , m_connection(connection)
        , m_window(xcb.generateId(connection))
        , m_clipboard(atom("CLIPBOARD"))
        , m_utf8(atom("UTF8_STRING"))
        , m_incremental(atom("INCR"))
        , m_property(atom("_PASTE_TEXT"))
    {
        const xcb_window_t root = xcb.roots(xcb.setup(connection)).data->root;
        // Never mapped; it hears the changes of its property a holder
        // sends a large text through, a piece at a time.
        const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb.createWindow(connection, XCB_COPY_FROM_PARENT, m_window, root, -1, -1, 1, 1, 0,
                         XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // No destructor of its own: it goes with the application, which cannot
    // be asked then; the filter takes itself off the event dispatcher.

    void read(QClipboard::Mode mode, unsigned long timestamp, Answer answer) override
    {
        auto* clipboard = QGuiApplication::clipboard();
        // The program's own text: Qt has it at hand.
        if (mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection()) {
            answer(clipboard->text(mode));
            return;
        }
        const xcb_atom_t selection = mode == QClipboard::Clipboard ? m_clipboard : xcb_atom_t(XCB_ATOM_PRIMARY);
        // The window system's times are 32 bits.
        const auto time = xcb_timestamp_t(timestamp);
        m_waiting = Waiting{selection, time, std::move(answer), false, {}};
        m_xcb.convertSelection(m_connection, m_window, selection, m_utf8, m_property, time);
        m_xcb.flush(m_connection);
    }

private:
    struct Waiting
    {
        xcb_atom_t selection;
        xcb_timestamp_t time;
        Answer answer;
        bool incremental;
        QByteArray text;
    };

    xcb_atom_t atom(const char* name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(m_xcb.internAtomReply(
            m_connection, m_xcb.internAtom(m_connection, false, quint16(qstrlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & ~0x80) {
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->requestor != m_window)
                return false;
            // An answer to a read that a later one replaced is left alone:
            // the later answer goes into the same property.
            if (m_waiting && !m_waiting->incremental && notify->selection == m_waiting->selection
                && notify->time == m_waiting->time) {
                if (notify->property == XCB_ATOM_NONE)
                    finish({});
                else
                    receive();
            }
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->window != m_window)
                return false;
            if (m_waiting && m_waiting->incremental && change->atom == m_property
                && change->state == XCB_PROPERTY_NEW_VALUE)
                receive();
            return true;
        }
        default:
            return false;
        }
    }

    // Takes the property's value, deleting it: a holder that sends a piece
    // at a time sends the next once it is gone.
    void receive()
    {
        // In 4-byte units: any text a paste could bring.
        constexpr quint32 kLongest = 0x1fffffff;
        const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(m_xcb.getPropertyReply(
            m_connection,
            m_xcb.getProperty(m_connection, true, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, kLongest),
            nullptr));
        if (!reply) {
            finish({});
            return;
        }
        if (reply->type == m_incremental) {
            m_waiting->incremental = true;
            m_xcb.flush(m_connection);
            return;
        }
        const QByteArray value(static_cast<const char*>(m_xcb.propertyValue(reply.get())),
                               m_xcb.propertyValueLength(reply.get()));
        if (!m_waiting->incremental) {
            finish(value);
        } else if (value.isEmpty()) {
            finish(m_waiting->text);
        } else {
            m_waiting->text += value;
            m_xcb.flush(m_connection);
        }
    }

    void finish(const QByteArray& text)
    {
        // Answered from the event loop, not from within Qt's handling of
        // the window system's event.
        QMetaObject::invokeMethod(
            this, [answer = std::move(m_waiting->answer), text = QString::fromUtf8(text)] { answer(text); },
            Qt::QueuedConnection);
        m_waiting.reset();
    }

    const Xcb m_xcb;
    xcb_connection_t* const m_connection;
    const xcb_window_t m_window;
    const xcb_atom_t m_clipboard;
    const xcb_atom_t m_utf8;
    const xcb_atom_t m_incremental;
    const xcb_atom_t m_property;
    std::optional<Waiting> m_waiting;
};

} // namespace

ClipboardReader* ClipboardReader::forPlatform()
{
    static QPointer<ClipboardReader> reader;
    if (!reader) {
        auto* app = QCoreApplication::instance();
        // The offscreen platform answers as X11 with no connection.
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        auto* connection = x11 ? x11->connection() : nullptr;
        const auto xcb = connection ? loadedXcb() : std::nullopt;
        if (xcb)
            reader = new X11ClipboardReader(*xcb, connection, app);
        else
            reader = new QtClipboardReader(app);
    }
    return reader;
}
