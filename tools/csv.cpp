/*
 * Assembles a CSV row as text cell by cell, and endRow turns it into UTF-8 bytes in a buffer that
 * flush sends to the stream. Cells not followed by endRow are therefore never written.
 */
#include "csv.h"

namespace sklad::cli {

QString CsvWriter::quoted(const QString& cell)
{
    // A null stream is enough here, because writeCell touches only the row text.
    CsvWriter one(nullptr);
    one.writeCell(cell);
    return one.m_row;
}

void CsvWriter::writeCell(QStringView cell)
{
    if (m_rowStarted)
        m_row += u',';
    m_rowStarted = true;
    bool needs = false;
    for (QChar c : cell) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            needs = true;
            break;
        }
    }
    if (!needs) {
        m_row += cell;
        return;
    }
    // Inner quotes are doubled: a"b is written as "a""b".
    m_row += u'"';
    for (QChar c : cell) {
        if (c == u'"')
            m_row += u'"';
        m_row += c;
    }
    m_row += u'"';
}

void CsvWriter::endRow()
{
    m_row += QLatin1StringView("\r\n");
    m_buffer += m_row.toUtf8();
    m_row.resize(0);
    m_rowStarted = false;
    // Without streaming the buffer grows until the caller flushes.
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
    if (!m_buffer.isEmpty()) {
        std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), m_out);
        m_buffer.clear();
    }
    std::fflush(m_out);
}

} // namespace sklad::cli
