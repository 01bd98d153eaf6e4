#pragma once

#include <QString>
#include <QtGlobal>

class QAccessibleInterface;
class QObject;

namespace accessibility {

// From Qt 6.5 on an item view tells assistive technology it is a table
// with a selection (Qt 6.4: a table only). Orca 48's flat review takes
// the visible cells of any object that is both, and counts as cells only
// those whose role is a table cell: a list's rows are list items, so flat
// review leaves out every row of the list (measured with Qt 6.8 and Orca
// 48, Debian 13; Orca 43 walks the children either way). Not reported.
// Where it is needed, the list goes out as a plain list of its rows, with
// neither interface: flat review reads its children, and where am I and
// the arrows read each row as before.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
inline constexpr bool kListAsPlainList = true;
#else
inline constexpr bool kListAsPlainList = false;
#endif

// For the factory list: the window's one list view as a plain list.
QAccessibleInterface* plainListFactory(const QString& className, QObject* object);

} // namespace accessibility
