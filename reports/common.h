#pragma once

// Helpers shared by the report windows.

#include <QString>
#include <QStringList>

namespace sklad {
class TextTable;
namespace ui {
class StringGrid;
}

// The five storekeepers every storekeeper selector offers; the storekeeper
// number is the position in this list plus one.
QStringList storekeeperList();

// Shows a computed table in a window's grid: the grid gets the table's row
// count and the texts of every cell within the table's counts. Cells beyond
// them keep what the grid held.
void showInGrid(const TextTable& table, ui::StringGrid& grid);

// Capitals by the Windows Cyrillic rules of the card-file search: Latin a-z
// and Cyrillic а-я and ё become capitals, every other character stays.
QString windowsCapitals(const QString& text);

} // namespace sklad
