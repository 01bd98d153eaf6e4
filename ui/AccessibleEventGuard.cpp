#include "ui/AccessibleEventGuard.h"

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

void handle(QAccessibleEvent* event)
{
    if (leftFieldDeselected(event))
        return;
    if (event->type() == QAccessible::Focus) {
        if (auto* view = qobject_cast<QAbstractItemView*>(event->object()); view && !view->hasFocus())
            return;
        const bool sentAhead = event->object() == g_focusAhead;
        g_focusAhead = nullptr;
        if (sentAhead)
            return;
        g_lastFocus = event->object();
    }
    // The text a field selects as it is tabbed into is read with its focus.
    // Said again, late, Orca finds it unselected once the person has tabbed
    // on, and says so before the next field's name.
    focusFirst(event);
    if (event->type() == QAccessible::TextSelectionChanged && event->object() == g_focusAhead)
        return;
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
