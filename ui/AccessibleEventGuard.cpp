#include "AccessibleEventGuard.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>

namespace {

QAccessible::UpdateHandler g_next = nullptr;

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

void handle(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus) {
        if (auto* view = qobject_cast<QAbstractItemView*>(event->object()); view && !view->hasFocus())
            return;
    }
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
