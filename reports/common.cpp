/*
 * Small helpers for report windows: they create a grid or a closing button on a form, write
 * headings, copy a computed table into a grid and capitalise text.
 */
#include "reports/common.h"

#include "reports/core/texttable.h"
#include "ui/application.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

namespace sklad {

// The column count is left alone, so a caller whose table varies in width sets it beforehand.
void showInGrid(const TextTable& table, ui::StringGrid& grid)
{
    grid.setRowCount(table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row)
        for (int col = 0; col < table.columnCount(); ++col)
            grid.setCell(col, row, table.cell(col, row));
}

ui::StringGrid* addReportGrid(ui::Form& form, const QRect& geometry, int columns)
{
    auto* grid = new ui::StringGrid(form.client());
    grid->setGeometry(geometry);
    grid->setColCount(columns);
    grid->setFixedRows(1);
    grid->setRowCount(2);
    grid->setEditing(false);
    form.anchor(grid, ui::anchorsAll);
    return grid;
}

// Both lists are indexed by grid column and need at least as many entries as the grid has columns.
void setHeadings(ui::StringGrid& grid, const QList<int>& widths, const QStringList& headers)
{
    for (int col = 0; col < grid.colCount(); ++col) {
        grid.setColWidth(col, widths[col]);
        grid.setCell(col, 0, headers[col]);
    }
}

ui::BitBtn* addCloseButton(ui::Form& form, const QRect& geometry, ui::Anchors anchors)
{
    auto* button = new ui::BitBtn(QStringLiteral("Закрыть"), QStringLiteral("close"), form.client());
    button->setFont(ui::font(QStringLiteral("Arial Narrow"), 16));
    button->setGeometry(geometry);
    form.anchor(button, anchors);
    return button;
}

QString windowsCapitals(const QString& text)
{
    QString result = text;
    for (QChar& ch : result) {
        const char16_t c = ch.unicode();
        // Capitals lie 0x20 below in both ranges, а U+0430 giving А U+0410; ё U+0451 lies outside
        // them and is replaced separately.
        if ((c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я'))
            ch = QChar(char16_t(c - 0x20));
        else if (c == u'ё')
            ch = QChar(u'Ё');
    }
    return result;
}

} // namespace sklad
