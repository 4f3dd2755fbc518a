#include "reports/report_grid.h"

#include "data/texttable.h"
#include "ui/stringgrid.h"

#include <QFontMetrics>

#include <algorithm>
#include <utility>

namespace sklad {

void showInGrid(const TextTable& table, ui::StringGrid& grid)
{
    grid.setRowCount(table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row)
        for (int col = 0; col < table.columnCount(); ++col)
            grid.setCell(col, row, table.cell(col, row));
}

void showInGrid(TextTable&& table, ui::StringGrid& grid)
{
    grid.takeCells(std::move(table));
}

void setUpReportGrid(ui::StringGrid& grid, int columns)
{
    grid.setColCount(columns);
    grid.setFixedRows(1);
    grid.setRowCount(2);
    grid.setEditing(false);
}

void setHeadings(ui::StringGrid& grid, const QList<int>& widths, const QStringList& headers)
{
    for (int col = 0; col < grid.colCount(); ++col) {
        grid.setColWidth(col, widths[col]);
        grid.setCell(col, 0, headers[col]);
    }
}

void widenToFigures(const TextTable& table, ui::StringGrid& grid, const QList<int>& widths, int firstColumn)
{
    const QFontMetrics metrics(grid.font());
    // A cell's text with the room the grid leaves around it.
    constexpr int padding = 10;
    for (int col = firstColumn; col < table.columnCount() && col < widths.size(); ++col) {
        // Digits are of one width and wider than signs and separators: the
        // longest text, spelled in digits, is as wide as any.
        qsizetype longest = 0;
        int widest = 0;
        for (int row = 1; row < table.rowCount(); ++row) {
            const QString& text = table.cell(col, row);
            if (text.size() > longest) {
                longest = text.size();
                widest = metrics.horizontalAdvance(text);
            }
        }
        const int digits = metrics.horizontalAdvance(QString(longest, u'0'));
        grid.setColWidth(col, std::max(widths[col], std::max(widest, digits) + padding));
    }
}

}  // namespace sklad
