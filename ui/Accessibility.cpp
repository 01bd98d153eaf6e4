#include "ui/Accessibility.h"

#include "ui/AccessibilityBusWatcher.h"
#include "ui/AccessibleField.h"
#include "ui/Announcer.h"
#include "ui/MaskableField.h"
#include "ui/PlainAccessibleList.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <qpa/qplatformaccessibility.h>

#include <algorithm>
#include <utility>

namespace {

QAccessible::UpdateHandler g_next = nullptr;
// The object whose focus went out last, and one whose focus went out ahead
// of Qt's own event, which is then not sent again.
QPointer<QObject> g_lastFocus;
QPointer<QObject> g_focusAhead;

void handle(QAccessibleEvent* event);

// While a handler is installed Qt hands nothing to the platform bridge
// itself; without one it does. A bridge made for a bus that came back is
// handed them here.
void passOn(QAccessibleEvent* event)
{
    if (g_next) {
        g_next(event);
        return;
    }
    if (auto* bridge = AccessibilityBusWatcher::bridge()) {
        bridge->notifyAccessibilityUpdate(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(handle);
}

// What a key event's native modifiers hold while Num Lock is on: X11's
// Mod2, where XKB's keymaps put it. On Wayland Qt passes on the
// compositor's XKB modifier mask, where those keymaps give it the same bit.
constexpr quint32 kNumLockMask = 0x10;
// The X keysym of "*", which the bridge tells as a stand-in's key.
constexpr quint32 kAsteriskKeysym = 0x2a;

QString masked(const QString& text)
{
    return QString(text.size(), u'*');
}

// What a key event says of its key. Qt keeps it for QKeyEvent's subclasses
// to set, so it is reached through one.
class KeyFields : public QKeyEvent
{
public:
    struct Values
    {
        QString text;
        int key;
        quint32 scanCode;
        quint32 virtualKey;
        quint32 nativeModifiers;
    };

    static void set(QKeyEvent& event, const Values& values)
    {
        event.*(&KeyFields::m_text) = values.text;
        event.*(&KeyFields::m_key) = values.key;
        event.*(&KeyFields::m_scanCode) = values.scanCode;
        event.*(&KeyFields::m_virtualKey) = values.virtualKey;
        event.*(&KeyFields::m_nativeModifiers) = values.nativeModifiers;
    }
};

bool isMaskedLineEdit(QObject* object)
{
    const auto* field = qobject_cast<QLineEdit*>(object);
    return field && field->echoMode() != QLineEdit::Normal;
}

// A line edit tabbed into selects its text and moves its caret before Qt
// announces its focus, and the one left loses its selection (Qt 6.4 and 6.8
// alike). A screen reader then reads the text before the field's name, says
// the field left was unselected, or takes the focus event for one it has
// handled and leaves the name out. The new focus goes out first.
void focusFirst(QAccessibleEvent* event)
{
    const auto type = event->type();
    if (type != QAccessible::TextCaretMoved && type != QAccessible::TextSelectionChanged)
        return;
    QObject* focus = QApplication::focusWidget();
    QObject* object = event->object();
    if (!focus || focus == g_lastFocus || (object != focus && object != g_lastFocus))
        return;
    QAccessibleEvent focusEvent(focus, QAccessible::Focus);
    passOn(&focusEvent);
    g_lastFocus = g_focusAhead = focus;
}

// The field left drops its selection, and Orca says "text unselected" of it
// after the new focus's name: nothing anyone did there.
bool leftFieldDeselected(const QAccessibleEvent* event)
{
    const auto* field = qobject_cast<QLineEdit*>(event->object());
    return event->type() == QAccessible::TextSelectionChanged && field && !field->hasFocus()
        && !field->hasSelectedText();
}

// Only a focused view's entry has the focus; a focus sent out ahead is not
// sent again.
bool focusClaimKeptBack(const QAccessibleEvent* event)
{
    if (event->type() != QAccessible::Focus)
        return false;
    if (auto* view = qobject_cast<QAbstractItemView*>(event->object()); view && !view->hasFocus())
        return true;
    const bool sentAhead = event->object() == g_focusAhead;
    g_focusAhead = nullptr;
    if (!sentAhead)
        g_lastFocus = event->object();
    return sentAhead;
}

void passOnMasked(QAccessibleEvent* event)
{
    if (!isMaskedLineEdit(event->object()))
        return passOn(event);
    auto* iface = event->accessibleInterface();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* original = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent copy(iface, original->changePosition(), masked(original->textInserted()));
        copy.setCursorPosition(original->cursorPosition());
        return passOn(&copy);
    }
    case QAccessible::TextRemoved: {
        const auto* original = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent copy(iface, original->changePosition(), masked(original->textRemoved()));
        copy.setCursorPosition(original->cursorPosition());
        return passOn(&copy);
    }
    case QAccessible::TextUpdated: {
        const auto* original = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent copy(iface, original->changePosition(), masked(original->textRemoved()),
                                        masked(original->textInserted()));
        copy.setCursorPosition(original->cursorPosition());
        return passOn(&copy);
    }
    default:
        return passOn(event);
    }
}

void handle(QAccessibleEvent* event)
{
    if (leftFieldDeselected(event) || focusClaimKeptBack(event))
        return;
    focusFirst(event);
    // The text a field selects as it is tabbed into is read with its focus.
    // Said again, late, Orca finds it unselected once the person has tabbed
    // on, and says so before the next field's name.
    if (event->type() == QAccessible::TextSelectionChanged && event->object() == g_focusAhead)
        return;
    passOnMasked(event);
}

QAccessibleInterface* frameFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TfMain") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

class CaptionPresence;
// The captions kept out of view while their fields show no letters.
QHash<const QObject*, const CaptionPresence*> g_captions;

// Watches a caption's field, and tells assistive technology when the
// caption comes into its view or goes out of it.
class CaptionPresence final : public QObject
{
public:
    CaptionPresence(QLabel* caption, MaskableField* field)
        : QObject(caption)
        , m_caption(caption)
        , m_field(field)
        , m_shown(field->showsLetters())
    {
        connect(field, &QLineEdit::textChanged, this, &CaptionPresence::update);
        connect(field, &MaskableField::maskedChanged, this, &CaptionPresence::update);
        g_captions.insert(caption, this);
    }

    ~CaptionPresence() override { g_captions.remove(m_caption); }

    // Out of view while the field reads by its own name.
    bool isKeptOut() const { return !m_field || !m_field->showsLetters(); }

private:
    void update()
    {
        const bool shown = m_field->showsLetters();
        if (shown == std::exchange(m_shown, shown))
            return;
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(parent(), changed);
        QAccessible::updateAccessibility(&event);
    }

    const QObject* m_caption;
    QPointer<MaskableField> m_field;
    bool m_shown;
};

class AccessibleCaption final : public QAccessibleWidget
{
public:
    AccessibleCaption(QLabel* caption, const CaptionPresence* presence)
        : QAccessibleWidget(caption, QAccessible::StaticText)
        , m_presence(presence)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        auto state = QAccessibleWidget::state();
        if (m_presence->isKeptOut())
            state.invisible = true;
        return state;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override
    {
        auto related = QAccessibleWidget::relations(match);
        auto* buddy = static_cast<QLabel*>(widget())->buddy();
        if ((match & QAccessible::Labelled) && buddy)
            related.append({QAccessible::queryAccessibleInterface(buddy), QAccessible::Labelled});
        return related;
    }

private:
    const CaptionPresence* m_presence;
};

QAccessibleInterface* captionFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QLabel") || !object)
        return nullptr;
    const auto* presence = g_captions.value(object);
    return presence ? new AccessibleCaption(static_cast<QLabel*>(object), presence) : nullptr;
}

class SelectedEntryFocus final : public QObject
{
public:
    explicit SelectedEntryFocus(QAbstractItemView* list)
        : QObject(list)
        , m_list(list)
    {
        list->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            focusChanged(event->type() == QEvent::FocusIn);
        return false;
    }

private:
    void focusChanged(bool in)
    {
        // Made current before the view would pick its first entry,
        // unannounced: the entry's focus follows the list's.
        auto* selection = m_list->selectionModel();
        if (!in) {
            selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
            return;
        }
        if (const auto selected = selection->selectedIndexes(); !selected.isEmpty()) {
            const QSignalBlocker unannounced(selection);
            selection->setCurrentIndex(selected.constFirst(), QItemSelectionModel::NoUpdate);
        }
        QTimer::singleShot(0, this, &SelectedEntryFocus::tellEntry);
    }

    void tellEntry()
    {
        const auto selected = m_list->selectionModel()->selectedIndexes();
        if (selected.isEmpty() || !m_list->hasFocus())
            return;
        QAccessibleEvent focus(m_list, QAccessible::Focus);
        focus.setChild(selected.constFirst().row());
        QAccessible::updateAccessibility(&focus);
    }

    QAbstractItemView* m_list;
};

} // namespace

namespace accessibility {

void install()
{
    static const bool installed = [] {
        g_next = QAccessible::installUpdateHandler(handle);
        QAccessible::installFactory(frameFactory);
        QAccessible::installFactory(captionFactory);
        QAccessible::installFactory(accessibleFieldFactory);
        if constexpr (accessibility::kListAsPlainList)
            QAccessible::installFactory(accessibility::plainListFactory);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        QAccessible::installFactory(announcementFactory);
#endif
        if constexpr (kBridgeStaysOnDeadBus)
            new AccessibilityBusWatcher(QCoreApplication::instance());
        return true;
    }();
    Q_UNUSED(installed);
}

void keepCaptionOutWhileFieldShowsNoLetters(QLabel* caption)
{
    auto* field = qobject_cast<MaskableField*>(caption->buddy());
    Q_ASSERT(field);
    new CaptionPresence(caption, field);
    // An interface made before now is Qt's own.
    if (auto* made = QAccessible::queryAccessibleInterface(caption))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void focusSelectedEntry(QAbstractItemView* list)
{
    new SelectedEntryFocus(list);
}

std::unique_ptr<QKeyEvent> MaskedKeys::makeStandIn(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        m_listeners.forget();
        return nullptr;
    }
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !event->spontaneous()
        || !receiver->isWindowType())
        return nullptr;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool numLock = key->nativeModifiers() & kNumLockMask;
    switch (m_listeners.told(key->key(), key->modifiers(), key->text(), key->type() == QEvent::KeyPress,
                             isMaskedLineEdit(QApplication::focusWidget()), numLock)) {
    case trainer::ToldAs::Itself:
        return nullptr;
    case trainer::ToldAs::Command:
        m_commands.push_back(key->text());
        if (m_commands.size() > kMaxPending)
            m_commands.pop_front();
        return nullptr;
    case trainer::ToldAs::StandIn:
        break;
    }
    std::unique_ptr<QKeyEvent> real(static_cast<QKeyEvent*>(key->clone()));
    m_pending.push_back({QString(1, u'*'), std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(key->clone()))});
    if (m_pending.size() > kMaxPending)
        m_pending.pop_front();
    // Its text, a string of its own, tells it and the bridge's copy (which
    // shares it) apart from any other key. The bridge tells the virtual key
    // as its keysym, which Orca 43 must be able to name: with none it
    // fails on the key and neither takes it nor says it, so not even its
    // learn mode holds it back.
    KeyFields::set(*key, {m_pending.back().standIn, Qt::Key_Asterisk, 0, kAsteriskKeysym, 0});
    key->setModifiers(Qt::NoModifier);
    return real;
}

void MaskedKeys::restore(QEvent* event, const QKeyEvent& real)
{
    auto* key = static_cast<QKeyEvent*>(event);
    KeyFields::set(*key, {real.text(), real.key(), real.nativeScanCode(), real.nativeVirtualKey(),
                          real.nativeModifiers()});
    key->setModifiers(real.modifiers());
}

std::unique_ptr<QKeyEvent> MaskedKeys::real(QObject* receiver, QEvent* event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || m_pending.empty())
        return nullptr;
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                    [key](const Pending& p) { return p.standIn.isSharedWith(key->text()); });
    if (found == m_pending.end())
        return nullptr;
    const auto* real = found->real.get();
    auto again = std::make_unique<QKeyEvent>(real->type(), real->key(), real->modifiers(), real->nativeScanCode(),
                                             real->nativeVirtualKey(), real->nativeModifiers(), real->text(),
                                             real->isAutoRepeat(), real->count(), real->device());
    again->setTimestamp(receiver->isWindowType() ? 0 : real->timestamp());
    // Stand-ins come back in their order; those before it were taken by the
    // screen reader.
    m_pending.erase(m_pending.begin(), found + 1);
    return again;
}

bool MaskedKeys::keptFromField(QObject* receiver, QEvent* event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || receiver->isWindowType()
        || m_commands.empty())
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const auto found = std::find_if(m_commands.begin(), m_commands.end(),
                                    [key](const QString& text) { return text.isSharedWith(key->text()); });
    if (found == m_commands.end())
        return false;
    // Commands come back in their order; those before it the screen reader
    // took.
    m_commands.erase(m_commands.begin(), found + 1);
    return true;
}

} // namespace accessibility
