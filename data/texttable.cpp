/*
 * Keeps a grid of texts in one vector whose stored size is separate from the visible row and
 * column counts. The setters of the counts and setCell enlarge the store through reserve, which
 * never shrinks it, so lowering a count loses no text. Reads outside the store give a shared empty
 * text, and writes of an empty text there are dropped.
 */
#include "texttable.h"

#include <algorithm>

namespace sklad {

namespace {
const QString& emptyText()
{
    // Static, so that cell() can return a reference to it that outlives the call.
    static const QString empty;
    return empty;
}
}  // namespace

TextTable::TextTable(int columns, int rows)
{
    // Columns go first: setRowCount reserves room using the column count already set.
    setColumnCount(columns);
    setRowCount(rows);
}

void TextTable::setColumnCount(int columns)
{
    m_columns = std::max(columns, 1);
}

void TextTable::setRowCount(int rows)
{
    m_rows = std::max(rows, 1);
    // Room for the cells within the counts, so that filling row after row
    // does not move the stored texts again and again.
    reserve(m_columns, m_rows);
}

// Cell (c, r) lives at r * m_storedColumns + c, so a wider store moves the cells of every row but
// the first. Going from 2 to 3 columns, cell (1, 1) moves from index 3 to index 4, which is why
// the widening branch copies cell by cell.
void TextTable::reserve(int columns, int rows)
{
    if (columns <= m_storedColumns && rows <= m_storedRows)
        return;
    const int newColumns = std::max(columns, m_storedColumns);
    if (newColumns == m_storedColumns) {
        // Rows only: the layout stays, the vector grows at its end.
        m_cells.resize(static_cast<size_t>(newColumns) * static_cast<size_t>(rows));
        m_storedRows = rows;
        return;
    }
    const int newRows = std::max(rows, m_storedRows);
    std::vector<QString> cells(static_cast<size_t>(newColumns) * static_cast<size_t>(newRows));
    for (int r = 0; r < m_storedRows; ++r)
        for (int c = 0; c < m_storedColumns; ++c)
            cells[static_cast<size_t>(r) * newColumns + c] = std::move(
                m_cells[static_cast<size_t>(r) * m_storedColumns + c]);
    m_cells = std::move(cells);
    m_storedColumns = newColumns;
    m_storedRows = newRows;
}

// The bounds are those of the store, not of the visible counts. The reference holds only until a
// write or a larger count makes the store grow.
const QString& TextTable::cell(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_storedColumns || row >= m_storedRows)
        return emptyText();
    return m_cells[static_cast<size_t>(row) * m_storedColumns + column];
}

void TextTable::setCell(int column, int row, const QString& text)
{
    if (column < 0 || row < 0)
        return;
    if (column >= m_storedColumns || row >= m_storedRows) {
        if (text.isEmpty())
            return;  // an unwritten cell is empty already
        // Grow by half again, so that writing row after row stays linear.
        const int rows = row >= m_storedRows ? std::max(row + 1, m_storedRows + m_storedRows / 2) : m_storedRows;
        // With 100 rows stored, writing row 100 asks for max(101, 150) = 150 rows, so the next 49
        // rows need no growth. Columns grow just to the one needed.
        reserve(std::max(column + 1, m_storedColumns), rows);
    }
    m_cells[static_cast<size_t>(row) * m_storedColumns + column] = text;
}

QStringList TextTable::row(int row) const
{
    QStringList texts;
    texts.reserve(m_columns);
    for (int c = 0; c < m_columns; ++c)
        texts.append(cell(c, row));
    return texts;
}

void TextTable::setRow(int row, const QStringList& texts)
{
    for (int c = 0; c < texts.size(); ++c)
        setCell(c, row, texts.at(c));
}

void TextTable::clearCells(int fromCol, int fromRow, int toCol, int toRow)
{
    // Cutting the range to the store loses nothing, since cells beyond it are empty already.
    const int lastRow = std::min(toRow, m_storedRows - 1);
    const int lastCol = std::min(toCol, m_storedColumns - 1);
    for (int r = std::max(fromRow, 0); r <= lastRow; ++r)
        for (int c = std::max(fromCol, 0); c <= lastCol; ++c)
            m_cells[static_cast<size_t>(r) * m_storedColumns + c] = QString();
}

void TextTable::clearRows(int from)
{
    for (int r = std::max(from, 0); r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            setCell(c, r, QString());
}

}  // namespace sklad
