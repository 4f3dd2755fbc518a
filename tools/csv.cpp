#include "csv.h"

namespace sklad::cli {

QString CsvWriter::quoted(const QString& cell)
{
    bool needs = false;
    for (QChar c : cell) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            needs = true;
            break;
        }
    }
    if (!needs)
        return cell;
    QString out;
    out.reserve(cell.size() + 2);
    out += u'"';
    for (QChar c : cell) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

void CsvWriter::writeCell(const QString& cell)
{
    if (m_rowStarted)
        m_buffer += ',';
    m_rowStarted = true;
    m_buffer += quoted(cell).toUtf8();
}

void CsvWriter::endRow()
{
    m_buffer += "\r\n";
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
    if (!m_buffer.isEmpty()) {
        std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), m_out);
        m_buffer.clear();
    }
    std::fflush(m_out);
}

} // namespace sklad::cli
