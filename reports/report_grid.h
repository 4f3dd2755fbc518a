#pragma once

// The report windows' grid helpers: setting up a report grid, its headings,
// and showing a computed table in it.

#include <QList>
#include <QString>
#include <QStringList>

namespace sklad {
class TextTable;
namespace ui {
class StringGrid;
}

// Shows a computed table in a window's grid: the grid gets the table's row
// count and the texts of every cell within the table's counts. Cells beyond
// them keep what the grid held.
void showInGrid(const TextTable& table, ui::StringGrid& grid);
// The same for a table no longer needed: the grid takes its cells, also
// those beyond its counts, without a copy.
void showInGrid(TextTable&& table, ui::StringGrid& grid);

// Sets up the read-only grid of a computed report: `columns` columns, the
// heading row fixed with one empty row below it.
void setUpReportGrid(ui::StringGrid& grid, int columns);

// Writes the heading row of a report grid and sets its column widths, one of
// each per column.
void setHeadings(ui::StringGrid& grid, const QList<int>& widths, const QStringList& headers);

// Sets the widths of the columns from `firstColumn` on to `widths`, widened
// where a cell of the table below the header would not show whole in it
// (a figure is never cut to its first digits).
void widenToFigures(const TextTable& table, ui::StringGrid& grid, const QList<int>& widths, int firstColumn);

}  // namespace sklad
