/*
 * Builds each record as UTF-16 in a row buffer, turns it into UTF-8 when the row ends, and holds
 * the bytes until they are flushed or taken. Cells written one by one need a closing endRow(),
 * since neither flush() nor take() looks at an unfinished row.
 */
#include "csv.h"

#include "data/delimited.h"
#include "data/texttable.h"

#include <algorithm>

namespace sklad {

void CsvWriter::writeCell(QStringView cell)
{
    QString shown;
    if (m_controlsAsSpaces && std::any_of(cell.begin(), cell.end(), [](QChar c) { return c < u' '; })) {
        shown = cell.toString();
        for (QChar& c : shown)
            if (c < u' ')
                c = u' ';
        // The view now points into `shown`, which is why that stands outside this block.
        cell = shown;
    }
    // A flag tells the first cell, since m_row could still be empty after an empty one.
    if (m_rowStarted)
        m_row.push_back(m_separator);
    m_rowStarted = true;
    delimited::appendCell(m_row, cell, m_separator);
}

void CsvWriter::endRow()
{
    m_row.append(u"\r\n");
    // Straight into the output buffer: at most three bytes for a code unit.
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + 3 * qsizetype(m_row.size()));
    char* end = m_encoder.appendToBuffer(m_buffer.data() + at, QStringView(m_row.data(), qsizetype(m_row.size())));
    // Cuts off the spare room: ten ASCII characters reserve 30 bytes and keep 10.
    m_buffer.resize(end - m_buffer.constData());
    m_row.clear();
    m_rowStarted = false;
    if (m_streaming && m_buffer.size() > (1 << 16))
        flush();
}

void CsvWriter::writeRow(const QStringList& cells)
{
    for (const QString& cell : cells)
        writeCell(cell);
    endRow();
}

void CsvWriter::flush()
{
    if (!m_out)
        return;
    if (!m_buffer.isEmpty()) {
        std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), m_out);
        m_buffer.clear();
    }
    std::fflush(m_out);
}

QByteArray csvOf(const TextTable& table, bool controlsAsSpaces)
{
    CsvWriter csv(nullptr);
    csv.setControlsAsSpaces(controlsAsSpaces);
    for (int r = 0; r < table.rowCount(); ++r)
        csv.writeRow(table.row(r));
    return csv.take();
}

}  // namespace sklad
