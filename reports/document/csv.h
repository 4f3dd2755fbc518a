#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <QStringView>

#include <cstdio>
#include <string>
#include <utility>

namespace sklad {

class TextTable;

// CSV by RFC 4180: fields separated by commas (or another separator), records ended by CRLF, a field
// quoted when it holds the separator, a quote, CR or LF (quotes doubled inside; data/delimited.h).
// Output is UTF-8. Rows are kept until flush(), so a command that fails half
// way leaves nothing on its output (the writer is dropped without flush()).
// With setStreaming(true) the rows go out in pieces of 64 KiB as they come.
// Without an output (nullptr) the text stays in the writer: take() hands it over.
class CsvWriter {
public:
    explicit CsvWriter(std::FILE* out = stdout) : m_out(out) {}
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void writeRow(const QStringList& cells);
    // One cell of the current row; endRow() finishes the row.
    void writeCell(QStringView cell);
    void endRow();
    void flush();
    void setStreaming(bool streaming) { m_streaming = streaming; }
    // Control characters (below U+0020) of the cells written as spaces, as
    // for a terminal, where they would act instead of showing.
    void setControlsAsSpaces(bool spaces) { m_controlsAsSpaces = spaces; }
    // The character between cells: ',' unless set (';' for a spreadsheet).
    void setSeparator(QChar separator) { m_separator = separator.unicode(); }
    // The text written so far, when the writer has no output.
    QByteArray take() { return std::exchange(m_buffer, {}); }

private:
    std::FILE* m_out;
    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    std::u16string m_row;  // the row being written, turned into UTF-8 at its end
    char16_t m_separator = u',';
    bool m_rowStarted = false;
    bool m_streaming = false;
    bool m_controlsAsSpaces = false;
};

// Every row of a table within its counts, as CSV; with `controlsAsSpaces`,
// control characters of the cells as spaces (CsvWriter::setControlsAsSpaces).
QByteArray csvOf(const TextTable& table, bool controlsAsSpaces = false);

}  // namespace sklad
