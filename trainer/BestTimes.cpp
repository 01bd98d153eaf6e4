/*
 * Keeps a list of time texts, fastest first and each text once, as a Qt list model with one entry
 * marked as selected. A new time goes through insert(), which places it by duration, selects it,
 * drops the entry beyond the limit and reports where the time ended up. The selection lives in a
 * selection model, either made here on first use or handed over by a caller, and rows are read
 * from and written to whichever is in use.
 */
#include "trainer/BestTimes.h"

#include "trainer/TimeText.h"

#include <algorithm>
#include <limits>

namespace trainer {

bool fasterThan(QStringView a, QStringView b) noexcept
{
    // Only time texts are listed; anything else would stand last.
    const auto duration = [](QStringView text) {
        // A text that does not parse counts as the longest duration, so two such texts tie and
        // neither is faster. That keeps the order strict, as the binary search in add() needs.
        const auto parsed = parseTimeText(text);
        return parsed ? parsed->count() : std::numeric_limits<std::chrono::milliseconds::rep>::max();
    };
    return duration(a) < duration(b);
}

BestTimes::BestTimes(Speech speech, QObject* parent)
    : QAbstractListModel(parent)
    , m_speech(speech)
{
}

int BestTimes::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant BestTimes::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return m_entries.at(index.row());
    // The spoken text is built from the row and the count as well, so it can change for entries
    // whose own text did not; see renamed().
    if (role == Qt::AccessibleTextRole)
        return spokenEntry(m_entries.at(index.row()), index.row(), count(), m_speech);
    return {};
}

// Compares the texts themselves, not their durations; -1 if the text is not listed.
int BestTimes::indexOf(QStringView text) const
{
    const auto it = std::find(m_entries.cbegin(), m_entries.cend(), text);
    return it == m_entries.cend() ? -1 : static_cast<int>(it - m_entries.cbegin());
}

Placing BestTimes::insert(const QString& text)
{
    const bool equal = indexOf(text) >= 0;
    if (!equal)
        add(text);
    setItemIndex(indexOf(text));
    // One call adds at most one entry, so one removal restores the limit. A time slower than a
    // full list lands at row kMaxEntries and is removed again: place is then -1 and the first
    // entry is selected instead.
    if (count() > kMaxEntries)
        remove(kMaxEntries);
    const int place = indexOf(text);
    if (place < 0)
        setItemIndex(0);
    if (!equal)
        renamed();
    return {place, equal};
}

void BestTimes::clear()
{
    if (m_entries.isEmpty())
        return;
    // Cleared before the reset, because a selection model drops its selection on a reset without
    // signalling the change.
    selectionModel()->clear();
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

int BestTimes::itemIndex() const
{
    const auto selected = m_selection ? m_selection->selectedIndexes() : QModelIndexList();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void BestTimes::setItemIndex(int row)
{
    if (row < 0 || row >= count()) {
        selectionModel()->clear();
        return;
    }
    // Selected, not made current: the current entry is the keyboard's, and
    // assistive technology takes it for a focused one.
    selectionModel()->select(index(row), QItemSelectionModel::ClearAndSelect);
}

QItemSelectionModel* BestTimes::selectionModel()
{
    if (!m_selection)
        m_selection = new QItemSelectionModel(this, this);
    return m_selection;
}

void BestTimes::keepSelectionIn(QItemSelectionModel* selection)
{
    Q_ASSERT(selection && selection->model() == this);
    if (selection == m_selection)
        return;
    // Read before the old model is deleted, so that the selected row carries over. A model that is
    // this list's child was made here and is deleted; another owner's is left alone.
    const int row = itemIndex();
    if (m_selection && m_selection->parent() == this)
        delete m_selection;
    m_selection = selection;
    setItemIndex(row);
}

void BestTimes::add(const QString& text)
{
    // Finds the first entry that is not faster, so a new text goes ahead of one with an equal
    // duration.
    const auto pos = std::lower_bound(m_entries.cbegin(), m_entries.cend(), text,
                                      [](const QString& a, const QString& b) { return fasterThan(a, b); });
    const auto row = static_cast<int>(pos - m_entries.cbegin());
    beginInsertRows({}, row, row);
    m_entries.insert(row, text);
    endInsertRows();
}

void BestTimes::remove(int row)
{
    // A selection model would move the current entry to a neighbour; here a
    // removed selected entry leaves nothing selected.
    if (itemIndex() == row)
        selectionModel()->clear();
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}

void BestTimes::renamed()
{
    // An empty list has no first or last index to report.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {Qt::AccessibleTextRole});
}

} // namespace trainer
