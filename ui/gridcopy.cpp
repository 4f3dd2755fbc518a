/*
 * Turns a grid's selection into tab-separated text, puts it on the clipboard, and shows the
 * context menu that offers this. The menu's copy item calls copySelection(), which takes its text
 * from selectionText() and leaves the clipboard alone when that is empty.
 */
#include "ui/gridcopy.h"

#include "data/delimited.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include <climits>

namespace sklad::ui {

QString selectionText(const QAbstractItemView& view)
{
    const QItemSelectionModel* selection = view.selectionModel();
    if (!selection || !view.model())
        return {};
    // The selection as ranges: a whole grid selected with Ctrl+A is one range,
    // not a list of every cell.
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    // The ranges are merged into one bounding rectangle: rows 1 to 2 of column 0 with row 4 of
    // column 3 give rows 1 to 4, columns 0 to 3. With no range, bottom stays -1.
    for (const QItemSelectionRange& range : selection->selection()) {
        top = std::min(top, range.top());
        left = std::min(left, range.left());
        bottom = std::max(bottom, range.bottom());
        right = std::max(right, range.right());
    }
    if (bottom < 0)
        return {};
    const QAbstractItemModel* model = view.model();
    QString text;
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            // The tab is written for unselected cells too, which keeps the columns aligned: a row
            // with only its third cell selected starts with two tabs.
            if (col > left)
                text += u'\t';
            const QModelIndex index = model->index(row, col);
            if (selection->isSelected(index))
                text += delimited::cell(model->data(index, Qt::DisplayRole).toString(), u'\t');
        }
        text += u'\n';
    }
    return text;
}

void copySelection(const QAbstractItemView& view)
{
    const QString text = selectionText(view);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void showGridMenu(QAbstractItemView& view, const QList<QAction*>& extra, const QPoint& globalPos)
{
    QMenu menu(&view);
    menu.setObjectName(QStringLiteral("gridMenu"));
    menu.addActions(extra);
    if (!extra.isEmpty())
        menu.addSeparator();
    // The view is captured by reference, which holds because exec() blocks and the menu ends with
    // this call.
    QAction* copy = menu.addAction(QStringLiteral("Копировать"), [&view] { copySelection(view); });
    copy->setObjectName(QStringLiteral("copyAction"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(view.selectionModel() && view.selectionModel()->hasSelection());
    menu.exec(globalPos);
}

}  // namespace sklad::ui
