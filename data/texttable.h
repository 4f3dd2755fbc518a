#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace sklad {

// A table of texts addressed as (column, row): the cells of a string grid,
// which keeps its cells in one. The report computations write into it; the
// windows copy it into their grids (or hand it over whole) and the
// command-line tool prints it.
//
// Like a grid, it keeps the texts of cells that a smaller row or column count
// hides, and shows them again when the count grows: only writing a cell
// changes its text. A row or column count below 1 is taken as 1.
class TextTable {
public:
    explicit TextTable(int columns = 1, int rows = 1);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    void setColumnCount(int columns);
    void setRowCount(int rows);

    // The text of a cell, also of one hidden by the counts; an empty text for
    // a cell never written.
    const QString& cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);

    // The texts of one row within the column count.
    QStringList row(int row) const;
    // Writes texts into the cells of a row from column 0 on.
    void setRow(int row, const QStringList& texts);

    // Empties every cell of rows from..rowCount()-1 within the counts.
    void clearRows(int from);
    // Empties every stored cell of rows [fromRow, toRow] and columns
    // [fromCol, toCol], also of those the counts hide.
    void clearCells(int fromCol, int fromRow, int toCol, int toRow);

private:
    void reserve(int columns, int rows);

    int m_columns = 1;
    int m_rows = 1;
    // Stored cells, row after row, m_storedColumns per row.
    int m_storedColumns = 0;
    int m_storedRows = 0;
    std::vector<QString> m_cells;
};

}  // namespace sklad
