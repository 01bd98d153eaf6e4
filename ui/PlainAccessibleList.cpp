/*
 * Presents a QListView to assistive technology as a flat list whose children are the top-level
 * rows of its model. The factory makes one list object for a view, and that object makes row
 * objects on demand, registers them with QAccessible and deletes them when it goes. A row holds
 * only a guarded pointer to the view and a row number, so its text, place and state are read from
 * the view and model at each call. Rows can outlast the model rows they stand for, so they check
 * their validity before touching the model.
 */
#include "ui/PlainAccessibleList.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>

#include <vector>

namespace accessibility {

namespace {

// A row of the list, by its place: its name is the model's, asked anew
// each time, since rows move as times come.
class PlainRow final : public QAccessibleInterface
{
public:
    PlainRow(QAbstractItemView* view, int row)
        : m_view(view)
        , m_row(row)
    {
    }

    // A row past the model's end is invalid but not deleted: with 3 rows left, place 4 is invalid,
    // and valid again once the model has 5.
    bool isValid() const override { return m_view && m_view->model() && m_row < m_view->model()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const auto index = modelIndex();
        if (t == QAccessible::Name) {
            // The accessible text wins; a model that gives none is read by its display text.
            const auto name = index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? index.data().toString() : name;
        }
        if (t == QAccessible::Description)
            return index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        auto* viewport = m_view->viewport();
        // visualRect is in viewport coordinates, so clipping comes before mapping to the screen. A
        // row 20 pixels high starting at 190 in a viewport 200 high reports a height of 10; one
        // scrolled out reports an empty rectangle.
        const auto shown = m_view->visualRect(modelIndex()).intersected(viewport->rect());
        return shown.isEmpty() ? QRect() : QRect(viewport->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const auto index = modelIndex();
        state.focusable = true;
        state.selectable = true;
        state.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
        state.focused = m_view->hasFocus() && m_view->currentIndex() == index;
        // Follows from the clipped rectangle, so a row that shows even in part is not offscreen.
        if (rect().isEmpty())
            state.invisible = state.offscreen = true;
        return state;
    }

    int row() const noexcept { return m_row; }

private:
    // Needs a live view with a model: callers check isValid() first.
    QModelIndex modelIndex() const { return m_view->model()->index(m_row, 0); }

    QPointer<QAbstractItemView> m_view;
    int m_row;
};

class PlainList final : public QAccessibleWidget
{
public:
    explicit PlainList(QAbstractItemView* view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }

    ~PlainList() override
    {
        // The rows have no QObject whose end would remove them from QAccessible's cache, so the
        // list must do it.
        for (const auto id : m_rows)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const auto* model = view()->model();
        return model ? model->rowCount() : 0;
    }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Made once for each place and kept: assistive technology knows an
        // object by its id.
        if (m_rows.size() <= std::size_t(index))
            m_rows.resize(std::size_t(index) + 1, 0);
        auto& id = m_rows[std::size_t(index)];
        // Zero means not made yet. Asking for row 4 first grows the vector to 5 and fills only the
        // last slot.
        if (!id)
            id = QAccessible::registerAccessibleInterface(new PlainRow(view(), index));
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* row = dynamic_cast<const PlainRow*>(child);
        // A row of another view's list has a different parent and gives -1.
        return row && row->isValid() && row->parent() == this ? row->row() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        auto* viewport = view()->viewport();
        const auto index = view()->indexAt(viewport->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        return view()->hasFocus() && view()->currentIndex().isValid() ? child(view()->currentIndex().row()) : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    // Ids by row number; mutable because the const child() fills it. It never shrinks, so a place
    // keeps its id when rows go and come back.
    mutable std::vector<QAccessible::Id> m_rows;
};

} // namespace

QAccessibleInterface* plainListFactory(const QString& className, QObject* object)
{
    // Qt tries the class names from the object's own class up through its bases, so a subclass of
    // QListView gets here too, and the cast below holds. Null leaves the object to other
    // factories.
    if (className != QLatin1String("QListView") || !object || !object->isWidgetType())
        return nullptr;
    return new PlainList(static_cast<QListView*>(object));
}

} // namespace accessibility
