#include "AccessibleEventGuard.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>

namespace {

QAccessible::UpdateHandler g_next = nullptr;
// The object whose focus went out last, and one whose focus went out ahead
// of Qt's own event, which is then not sent again.
QPointer<QObject> g_lastFocus;
QPointer<QObject> g_focusAhead;

void handle(QAccessibleEvent* event);

// While a handler is installed Qt hands nothing to the platform bridge
// itself; without one it does.
void passOn(QAccessibleEvent* event)
{
    if (g_next) {
        g_next(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(handle);
}

QString masked(const QString& text)
{
    return QString(text.size(), u'*');
}

bool isMaskedLineEdit(QObject* object)
{
    const auto* field = qobject_cast<QLineEdit*>(object);
    return field && field->echoMode() != QLineEdit::Normal;
}

// A line edit tabbed into moves its caret before Qt announces its focus (Qt
// 6.4 and 6.8 alike), and a screen reader that follows the caret then takes
// the focus event for one it has handled: the field's name goes unspoken.
// Its focus goes out first.
void focusFirst(QAccessibleEvent* event)
{
    QObject* object = event->object();
    if (event->type() == QAccessible::TextCaretMoved && object && object != g_lastFocus
        && object == QApplication::focusWidget()) {
        QAccessibleEvent focus(object, QAccessible::Focus);
        passOn(&focus);
        g_lastFocus = g_focusAhead = object;
    }
}

void handle(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus) {
        if (auto* view = qobject_cast<QAbstractItemView*>(event->object()); view && !view->hasFocus())
            return;
        const bool sentAhead = event->object() == g_focusAhead;
        g_focusAhead = nullptr;
        if (sentAhead)
            return;
        g_lastFocus = event->object();
    }
    focusFirst(event);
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

} // namespace

void guardAccessibleEvents()
{
    static const bool installed = [] {
        g_next = QAccessible::installUpdateHandler(handle);
        return true;
    }();
    Q_UNUSED(installed);
}
