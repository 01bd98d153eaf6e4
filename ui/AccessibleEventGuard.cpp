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
    auto* iface = event->accessibleInterface();
    switch (event->type()) {
    case QAccessible::Focus:
        if (auto* view = qobject_cast<QAbstractItemView*>(event->object()); view && !view->hasFocus())
            return;
        break;
    case QAccessible::TextInserted:
        if (isMaskedLineEdit(event->object())) {
            const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent copy(iface, inserted->changePosition(), masked(inserted->textInserted()));
            copy.setCursorPosition(inserted->cursorPosition());
            passOn(&copy);
            return;
        }
        break;
    case QAccessible::TextRemoved:
        if (isMaskedLineEdit(event->object())) {
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent copy(iface, removed->changePosition(), masked(removed->textRemoved()));
            copy.setCursorPosition(removed->cursorPosition());
            passOn(&copy);
            return;
        }
        break;
    case QAccessible::TextUpdated:
        if (isMaskedLineEdit(event->object())) {
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent copy(iface, updated->changePosition(), masked(updated->textRemoved()),
                                            masked(updated->textInserted()));
            copy.setCursorPosition(updated->cursorPosition());
            passOn(&copy);
            return;
        }
        break;
    default:
        break;
    }
    passOn(event);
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
