#include "ui/MaskedComposer.h"

#include "trainer/KeyTimes.h"

#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVarLengthArray>

#include <xkbcommon/xkbcommon-compose.h>

#include <dlfcn.h>

#include <algorithm>

namespace {

MaskedComposer* g_instance = nullptr;

// The key's text and code. Qt keeps them for QKeyEvent's subclasses to set,
// so they are reached through one.
class ComposedKey : public QKeyEvent
{
public:
    static void set(QKeyEvent& event, const QString& text, int key)
    {
        event.*(&ComposedKey::m_text) = text;
        event.*(&ComposedKey::m_key) = key;
    }
};

// The code Qt gives a key that types the text alone: the upper case of its
// one character, as for a layout's own key for it (Qt::Key_Eacute for
// "é"); none for more.
int keyCode(const QString& text)
{
    const auto characters = text.toUcs4();
    if (characters.size() != 1)
        return Qt::Key_unknown;
    return static_cast<int>(QChar::toUpper(characters.front()));
}

// Where the focus is, if it is a masked field that takes no input method,
// so that nothing but this composes its keys.
QObject* maskedFocus()
{
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field || field->echoMode() == QLineEdit::Normal || field->inputMethodQuery(Qt::ImEnabled).toBool())
        return nullptr;
    return field;
}

// The locale whose compose table Qt's compose context uses.
QByteArray composeLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        auto value = qgetenv(name);
        if (!value.isEmpty())
            return value;
    }
    return "C";
}

} // namespace

// The calls, taken from the library Qt's platforms (its Gui library) have
// loaded already; linked, it would stand before Qt in the search for every
// symbol the libraries bind.
struct MaskedComposer::Xkb
{
    decltype(&xkb_context_new) contextNew = nullptr;
    decltype(&xkb_context_unref) contextUnref = nullptr;
    decltype(&xkb_compose_table_new_from_locale) tableNew = nullptr;
    decltype(&xkb_compose_table_unref) tableUnref = nullptr;
    decltype(&xkb_compose_state_new) stateNew = nullptr;
    decltype(&xkb_compose_state_unref) stateUnref = nullptr;
    decltype(&xkb_compose_state_reset) reset = nullptr;
    decltype(&xkb_compose_state_feed) feed = nullptr;
    decltype(&xkb_compose_state_get_status) status = nullptr;
    decltype(&xkb_compose_state_get_utf8) utf8 = nullptr;

    xkb_context* context = nullptr;
    xkb_compose_table* table = nullptr;
    xkb_compose_state* state = nullptr;

    bool load()
    {
        // Never closed: Qt holds the library for the process's life.
        void* library = dlopen("libxkbcommon.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (!library)
            return false;
        const auto find = [library]<typename T>(T& into, const char* name) {
            into = reinterpret_cast<T>(dlsym(library, name));
            return into != nullptr;
        };
        if (!find(contextNew, "xkb_context_new") || !find(contextUnref, "xkb_context_unref")
            || !find(tableNew, "xkb_compose_table_new_from_locale") || !find(tableUnref, "xkb_compose_table_unref")
            || !find(stateNew, "xkb_compose_state_new") || !find(stateUnref, "xkb_compose_state_unref")
            || !find(reset, "xkb_compose_state_reset") || !find(feed, "xkb_compose_state_feed")
            || !find(status, "xkb_compose_state_get_status") || !find(utf8, "xkb_compose_state_get_utf8"))
            return false;
        context = contextNew(XKB_CONTEXT_NO_FLAGS);
        if (!context)
            return false;
        table = tableNew(context, composeLocale().constData(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (!table)
            return false;
        state = stateNew(table, XKB_COMPOSE_STATE_NO_FLAGS);
        return state != nullptr;
    }

    ~Xkb()
    {
        if (state)
            stateUnref(state);
        if (table)
            tableUnref(table);
        if (context)
            contextUnref(context);
    }
};

MaskedComposer::MaskedComposer()
{
    Q_ASSERT(!g_instance);
    g_instance = this;
}

MaskedComposer::~MaskedComposer()
{
    g_instance = nullptr;
}

bool MaskedComposer::ready()
{
    // Made at the first key typed masked, as Qt's context makes its own at
    // the first key: reading the table costs milliseconds no start needs.
    if (!m_tried) {
        m_tried = true;
        auto xkb = std::make_unique<Xkb>();
        if (xkb->load())
            m_xkb = std::move(xkb);
    }
    return m_xkb != nullptr;
}

void MaskedComposer::reset()
{
    if (m_xkb)
        m_xkb->reset(m_xkb->state);
    m_composing = m_begun = false;
    m_firstTick.reset();
    m_target = nullptr;
}

bool MaskedComposer::feed(QObject* receiver, QEvent* event)
{
    // The field of the sequence lost the focus (to another window too): the
    // sequence ends there.
    if (event->type() == QEvent::FocusOut && m_composing && receiver == m_target) {
        reset();
        return false;
    }
    // Key presses from the window system, as they reach a window; Qt's
    // context composes from presses alone too.
    if (event->type() != QEvent::KeyPress || !event->spontaneous() || !receiver->isWindowType())
        return false;
    auto* const target = maskedFocus();
    // A sequence begun elsewhere ends where the focus went.
    if (m_composing && target != m_target)
        reset();
    if (!target || !ready())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (m_xkb->feed(m_xkb->state, key->nativeVirtualKey()) == XKB_COMPOSE_FEED_IGNORED)
        return false;
    switch (m_xkb->status(m_xkb->state)) {
    case XKB_COMPOSE_COMPOSING:
        if (!m_composing) {
            m_composing = true;
            m_target = target;
        }
        return true;
    case XKB_COMPOSE_COMPOSED:
        composed(key);
        return false;
    case XKB_COMPOSE_CANCELLED:
        reset();
        return false;
    case XKB_COMPOSE_NOTHING:
        break;
    }
    return false;
}

void MaskedComposer::swallowed(const QKeyEvent* key)
{
    if (!m_composing || m_begun)
        return;
    m_begun = true;
    m_firstTick = trainer::keyTick(key->timestamp());
}

void MaskedComposer::composed(QKeyEvent* key)
{
    const int size = m_xkb->utf8(m_xkb->state, nullptr, 0);
    QVarLengthArray<char, 32> buffer(size + 1);
    m_xkb->utf8(m_xkb->state, buffer.data(), static_cast<std::size_t>(buffer.size()));
    // A string of its own, which tells this key and the bridge's copy of
    // it apart from every other.
    const auto text = QString::fromUtf8(buffer.constData(), size);
    const auto firstTick = m_firstTick;
    reset();
    // As Qt's context commits it; with no text the key types nothing.
    ComposedKey::set(*key, text, text.isEmpty() ? Qt::Key_unknown : keyCode(text));
    if (text.isEmpty())
        return;
    m_pending.push_back({text, firstTick});
    if (m_pending.size() > kMaxPending)
        m_pending.pop_front();
}

void MaskedComposer::describe(const QKeyEvent* event, trainer::Key& key)
{
    if (!g_instance || g_instance->m_pending.empty() || event->type() != QEvent::KeyPress)
        return;
    auto& pending = g_instance->m_pending;
    const auto text = event->text();
    const auto found = std::find_if(pending.begin(), pending.end(),
                                    [&text](const Composed& c) { return c.text.isSharedWith(text); });
    if (found == pending.end())
        return;
    key.composed = true;
    key.firstTick = found->firstTick;
    // Composed keys come in their order; those before it went elsewhere (to
    // the reference field, or taken by the screen reader). It stays for
    // whoever else asks of it.
    pending.erase(pending.begin(), found);
}
