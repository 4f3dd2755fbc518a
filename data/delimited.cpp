#include "delimited.h"

#include <algorithm>

namespace sklad::delimited {

bool needsQuotes(QStringView cell, char16_t separator)
{
    // Every character that makes a cell quoted is at most the separator or
    // the quote in the code: one comparison passes most characters.
    const char16_t top = std::max(separator, u'"');
    for (const QChar c : cell) {
        const char16_t u = c.unicode();
        if (u <= top && (u == separator || u == u'"' || u == u'\r' || u == u'\n'))
            return true;
    }
    return false;
}

void appendCell(std::u16string& out, QStringView cell, char16_t separator)
{
    if (!needsQuotes(cell, separator)) {
        out.append(cell.utf16(), size_t(cell.size()));
        return;
    }
    out.push_back(u'"');
    for (const QChar c : cell) {
        if (c == u'"')
            out.push_back(u'"');
        out.push_back(c.unicode());
    }
    out.push_back(u'"');
}

QString cell(QStringView cell, char16_t separator)
{
    if (!needsQuotes(cell, separator))
        return cell.toString();
    std::u16string out;
    appendCell(out, cell, separator);
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

}  // namespace sklad::delimited
