#pragma once

// What every grid of the windows does with a selection of cells: Ctrl+C puts
// it on the clipboard as tab-separated text, which a spreadsheet pastes into
// cells, and a right click opens the grid's menu: the window's own items
// («Печать…», «Сохранить как…») and «Копировать».

#include <QList>
#include <QString>

class QAbstractItemView;
class QAction;
class QPoint;

namespace sklad::ui {

// The selected cells as tab-separated text: the rectangle from the first
// selected row and column to the last, one line a row ("\n" after each),
// cells between the selected ones empty. A cell holding a tab, a line break or
// a quote is quoted, its quotes doubled. Empty when nothing is selected.
QString selectionText(const QAbstractItemView& view);

// Puts selectionText() on the clipboard (nothing when nothing is selected).
void copySelection(const QAbstractItemView& view);

// Shows the grid's context menu at a place of the screen until an item is
// chosen or the menu is closed: `extra` (the window's items), a separator and
// «Копировать» (Ctrl+C), which copies the selection.
void showGridMenu(QAbstractItemView& view, const QList<QAction*>& extra, const QPoint& globalPos);

}  // namespace sklad::ui
