#include "reports/report_grid.h"

#include "reports/core/texttable.h"
#include "ui/stringgrid.h"

namespace sklad {

void showInGrid(const TextTable& table, ui::StringGrid& grid)
{
    grid.setRowCount(table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row)
        for (int col = 0; col < table.columnCount(); ++col)
            grid.setCell(col, row, table.cell(col, row));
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

} // namespace sklad
