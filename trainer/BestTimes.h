#pragma once

#include "trainer/Key.h"
#include "trainer/Spoken.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStringList>
#include <QStringView>

namespace trainer {

// The order of the list: by the duration each time text stands for, the
// shortest first ("3:456" before "10:200", "2:99" before "2:100").
bool fasterThan(QStringView a, QStringView b) noexcept;

// The best-times list and its selection: the fastest kMaxEntries times, best
// first. This model is the only store of the entries: the window shows it
// directly rather than keeping a copy. A row shows its time text and is
// named, for assistive technology, in words with its place
// (Qt::AccessibleTextRole), in the language of speech.
class BestTimes final : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int kMaxEntries = 10;

    explicit BestTimes(Speech speech = Speech::English, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QStringList& entries() const noexcept { return m_entries; }
    int count() const noexcept { return static_cast<int>(m_entries.size()); }
    int indexOf(QStringView text) const;

    // Adds the time text unless it is there, selects it, then keeps the
    // first kMaxEntries: the slowest goes. When the new text itself falls off
    // the end, the best is selected: a list with entries always has one
    // selected, which a screen reader finds as the list is tabbed into.
    // Returns where the text went.
    Placing insert(const QString& text);
    void clear();

    // Selected position, or -1.
    int itemIndex() const;
    void setItemIndex(int row);
    // The selection is kept in a selection model over this list: one of its
    // own, made when first needed, or the one given, a view's own (a view
    // makes one for every model it shows, which need not be made twice).
    QItemSelectionModel* selectionModel();
    void keepSelectionIn(QItemSelectionModel* selection);

private:
    void add(const QString& text);
    void remove(int row);
    // Every row's place changes with the number of rows.
    void renamed();

    Speech m_speech;
    QStringList m_entries;
    QPointer<QItemSelectionModel> m_selection;
};

} // namespace trainer
