#pragma once

// Reading saved documents back with the tools a user's machine has: the PDF
// with poppler's pdftotext and pdfinfo, the XLSX with python3-openpyxl and
// with LibreOffice (headless), and the statement tables the documents come from.

#include "data/texttable.h"
#include "reports/document/document.h"
#include "support/testing.h"
#include "tests/support/print_qstring.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

namespace sklad::testing {

// The text of each page (pdftotext -layout), no-break spaces as spaces.
QStringList pdfPages(const QString& path);
// The first page's size in points (pdfinfo).
QSizeF pdfPageSize(const QString& path);
// Every word with its box on the page (pdftotext -bbox): the largest right edge
// of any word and the page width, in points.
struct WordExtent {
    double rightmost = 0;
    double pageWidth = 0;
};
WordExtent pdfWordExtent(const QString& path);

// The first sheet of a workbook as openpyxl reads it: {"title", "freeze",
// "widths": {column letter: width}, "rows": [[[type, value, number format]]]}
// with type "n" (a number, value its repr), "s" (a text), "d" (a date,
// dd.mm.yyyy) or "" (no value).
QJsonObject xlsxSheet(const QString& path);
// The sheet converted to CSV by LibreOffice (raw cell values, UTF-8), read back
// as rows of cells.
std::vector<QStringList> libreOfficeRows(const QString& path);

// A movement statement of `products` products built from tables written into
// the program folder: product k (from 1) is "Изделие NNN" issued k at price
// 10 + k % 7; every third product has a balance card of storekeeper 2
// holding k % 1000 + 1.
TextTable statementOf(int products, std::optional<int> storekeeper = std::nullopt);

}  // namespace sklad::testing
