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

// Qt 6.8 hands out the Wayland display and seat it uses, where a reader of
// the program's own can ask the clipboard's holder without waiting; Qt 6.4
// hands out neither, and its clipboard waits (QtClipboardReader).
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0) && QT_CONFIG(wayland)
#define READ_WAYLAND_CLIPBOARD 1
#include "primary-selection-unstable-v1-client-protocol.h"

#include <QSocketNotifier>

#include <wayland-client-protocol.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#endif

namespace {

// Where Qt's clipboard holds the text itself, or is no other program's.
// And on Wayland with Qt 6.4, where nothing better can be done: Qt 6.4.2
// waits 1 s for each of two formats of a holder that does not answer
// (QWaylandMimeData::readData), with the window frozen, and keeps the
// empty text it got until the clipboard changes; it hands out no Wayland
// seat to ask on.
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

#ifdef READ_WAYLAND_CLIPBOARD
// Qt 6.8.2's Wayland clipboard (QWaylandMimeData::readData) waits 1 s for
// each of two formats a holder that does not answer offers, in the event
// loop's thread: 2 s frozen a paste, measured on Debian 13 with sway; and
// it keeps the empty text it got until the clipboard changes. Here the
// program has a data device of its own on Qt's seat, and a primary
// selection device where the compositor has them; it keeps the latest
// offer of each, and a read takes the holder's text from a pipe whenever
// it comes, as any program that does not wait does. Not reported upstream.
class WaylandClipboardReader final : public ClipboardReader
{
public:
    WaylandClipboardReader(wl_display* display, wl_seat* seat, QObject* parent)
        : ClipboardReader(parent)
        , m_display(display)
        , m_seat(seat)
        , m_registry(wl_display_get_registry(display))
    {
        static const wl_registry_listener globals = {
            .global =
                [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                    static_cast<WaylandClipboardReader*>(data)->announced(registry, name, interface);
                },
            .global_remove = [](void*, wl_registry*, uint32_t) {},
        };
        wl_registry_add_listener(m_registry, &globals, this);
        // Once the globals are told and the devices made, the compositor
        // tells the selections before it answers a second sync.
        sync([this] { sync([this] { settled(); }); });
    }

    // It goes with the application, as Qt's display does: the proxies are
    // left to the display, and only what is the reader's own is let go.
    ~WaylandClipboardReader() override
    {
        stopReading();
        for (auto& selection : m_selections)
            delete selection.offer;
    }

    void read(QClipboard::Mode mode, unsigned long, Answer answer) override
    {
        auto* clipboard = QGuiApplication::clipboard();
        // The program's own text: Qt has it at hand.
        if (mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection()) {
            answer(clipboard->text(mode));
            return;
        }
        stopReading();
        m_pending.reset();
        if (!m_settled) {
            m_pending = Pending{mode, std::move(answer)};
            return;
        }
        ask(mode, std::move(answer));
    }

private:
    // An offer of either protocol, and the formats it has.
    struct Offer
    {
        wl_proxy* proxy = nullptr;
        QByteArrayList types;
    };

    struct Selection
    {
        Offer* offer = nullptr;
        void (*receive)(wl_proxy*, const char*, int32_t) = nullptr;
        void (*destroy)(wl_proxy*) = nullptr;
    };

    struct Pending
    {
        QClipboard::Mode mode;
        Answer answer;
    };

    static Selection& selectionOf(void* data, QClipboard::Mode mode)
    {
        return static_cast<WaylandClipboardReader*>(data)->m_selections[mode == QClipboard::Clipboard ? 0 : 1];
    }

    void announced(wl_registry* registry, uint32_t name, const char* interface)
    {
        if (!m_dataDeviceManager && std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
            m_dataDeviceManager = static_cast<wl_data_device_manager*>(
                wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1));
            m_dataDevice = wl_data_device_manager_get_data_device(m_dataDeviceManager, m_seat);
            m_selections[0].receive = [](wl_proxy* offer, const char* type, int32_t fd) {
                wl_data_offer_receive(reinterpret_cast<wl_data_offer*>(offer), type, fd);
            };
            m_selections[0].destroy = [](wl_proxy* offer) {
                wl_data_offer_destroy(reinterpret_cast<wl_data_offer*>(offer));
            };
            static const wl_data_offer_listener offerEvents = {
                .offer = [](void* offer, wl_data_offer*,
                            const char* type) { static_cast<Offer*>(offer)->types.append(type); },
                .source_actions = nullptr,
                .action = nullptr,
            };
            // Offers dragged over the window are of no paste's: dropped.
            static const wl_data_device_listener events = {
                .data_offer =
                    [](void*, wl_data_device*, wl_data_offer* proxy) {
                        wl_data_offer_add_listener(proxy, &offerEvents, new Offer{reinterpret_cast<wl_proxy*>(proxy), {}});
                    },
                .enter =
                    [](void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer* proxy) {
                        if (proxy) {
                            delete static_cast<Offer*>(wl_data_offer_get_user_data(proxy));
                            wl_data_offer_destroy(proxy);
                        }
                    },
                .leave = [](void*, wl_data_device*) {},
                .motion = [](void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {},
                .drop = [](void*, wl_data_device*) {},
                .selection =
                    [](void* self, wl_data_device*, wl_data_offer* proxy) {
                        static_cast<WaylandClipboardReader*>(self)->select(
                            selectionOf(self, QClipboard::Clipboard),
                            proxy ? static_cast<Offer*>(wl_data_offer_get_user_data(proxy)) : nullptr);
                    },
            };
            wl_data_device_add_listener(m_dataDevice, &events, this);
        } else if (!m_primaryDeviceManager
                   && std::strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) == 0) {
            m_primaryDeviceManager = static_cast<zwp_primary_selection_device_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_primary_selection_device_manager_v1_interface, 1));
            m_primaryDevice = zwp_primary_selection_device_manager_v1_get_device(m_primaryDeviceManager, m_seat);
            m_selections[1].receive = [](wl_proxy* offer, const char* type, int32_t fd) {
                zwp_primary_selection_offer_v1_receive(reinterpret_cast<zwp_primary_selection_offer_v1*>(offer),
                                                       type, fd);
            };
            m_selections[1].destroy = [](wl_proxy* offer) {
                zwp_primary_selection_offer_v1_destroy(reinterpret_cast<zwp_primary_selection_offer_v1*>(offer));
            };
            static const zwp_primary_selection_offer_v1_listener offerEvents = {
                .offer = [](void* offer, zwp_primary_selection_offer_v1*,
                            const char* type) { static_cast<Offer*>(offer)->types.append(type); },
            };
            static const zwp_primary_selection_device_v1_listener events = {
                .data_offer =
                    [](void*, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* proxy) {
                        zwp_primary_selection_offer_v1_add_listener(
                            proxy, &offerEvents, new Offer{reinterpret_cast<wl_proxy*>(proxy), {}});
                    },
                .selection =
                    [](void* self, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* proxy) {
                        static_cast<WaylandClipboardReader*>(self)->select(
                            selectionOf(self, QClipboard::Selection),
                            proxy ? static_cast<Offer*>(zwp_primary_selection_offer_v1_get_user_data(proxy))
                                  : nullptr);
                    },
            };
            zwp_primary_selection_device_v1_add_listener(m_primaryDevice, &events, this);
        }
    }

    void select(Selection& selection, Offer* offer)
    {
        forget(selection);
        selection.offer = offer;
    }

    static void forget(Selection& selection)
    {
        if (!selection.offer)
            return;
        selection.destroy(selection.offer->proxy);
        delete selection.offer;
        selection.offer = nullptr;
    }

    void sync(std::function<void()> done)
    {
        static const wl_callback_listener events = {
            .done =
                [](void* data, wl_callback* callback, uint32_t) {
                    const std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
                    wl_callback_destroy(callback);
                    (*then)();
                },
        };
        wl_callback_add_listener(wl_display_sync(m_display), &events, new std::function<void()>(std::move(done)));
        wl_display_flush(m_display);
    }

    void settled()
    {
        m_settled = true;
        if (m_pending) {
            auto pending = std::move(*m_pending);
            m_pending.reset();
            ask(pending.mode, std::move(pending.answer));
        }
    }

    void ask(QClipboard::Mode mode, Answer answer)
    {
        const Selection& selection = m_selections[mode == QClipboard::Clipboard ? 0 : 1];
        const char* type = selection.offer ? textType(selection.offer->types) : nullptr;
        std::array<int, 2> ends{};
        if (!type || pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            answerLater(std::move(answer), {});
            return;
        }
        selection.receive(selection.offer->proxy, type, ends[1]);
        wl_display_flush(m_display);
        close(ends[1]);
        m_answer = std::move(answer);
        m_text.clear();
        m_pipe = ends[0];
        m_readable = new QSocketNotifier(m_pipe, QSocketNotifier::Read, this);
        connect(m_readable, &QSocketNotifier::activated, this, [this] { drain(); });
    }

    // The text's format the holder offers, as GTK and Qt ask for it.
    static const char* textType(const QByteArrayList& types)
    {
        for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"})
            if (types.contains(type))
                return type;
        return nullptr;
    }

    void drain()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(m_pipe, buffer, sizeof buffer);
            if (got > 0) {
                m_text.append(buffer, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                return;
            // The end of the text, or a holder gone with it half sent.
            const QByteArray text = got == 0 ? m_text : QByteArray();
            auto answer = std::move(m_answer);
            stopReading();
            answerLater(std::move(answer), text);
            return;
        }
    }

    void answerLater(Answer answer, const QByteArray& text)
    {
        QMetaObject::invokeMethod(
            this, [answer = std::move(answer), text = QString::fromUtf8(text)] { answer(text); },
            Qt::QueuedConnection);
    }

    void stopReading()
    {
        delete m_readable;
        m_readable = nullptr;
        if (m_pipe >= 0)
            close(m_pipe);
        m_pipe = -1;
        m_answer = {};
        m_text.clear();
    }

    wl_display* const m_display;
    wl_seat* const m_seat;
    wl_registry* const m_registry;
    wl_data_device_manager* m_dataDeviceManager = nullptr;
    wl_data_device* m_dataDevice = nullptr;
    zwp_primary_selection_device_manager_v1* m_primaryDeviceManager = nullptr;
    zwp_primary_selection_device_v1* m_primaryDevice = nullptr;
    // The clipboard's, then the primary selection's.
    std::array<Selection, 2> m_selections;
    bool m_settled = false;
    // A read made before the selections were told.
    std::optional<Pending> m_pending;
    int m_pipe = -1;
    QSocketNotifier* m_readable = nullptr;
    QByteArray m_text;
    Answer m_answer;
};
#endif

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
        if (xcb) {
            reader = new X11ClipboardReader(*xcb, connection, app);
            return reader;
        }
#ifdef READ_WAYLAND_CLIPBOARD
        const auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
        if (wayland && wayland->display() && wayland->seat()) {
            reader = new WaylandClipboardReader(wayland->display(), wayland->seat(), app);
            return reader;
        }
#endif
        reader = new QtClipboardReader(app);
    }
    return reader;
}
