#pragma once

// A cell of a delimited text: the CSV the program writes and the
// tab-separated text a copied grid puts on the clipboard. A cell is quoted
// when it holds the separator, a quote, a carriage return or a line feed,
// its quotes doubled inside, so that a spreadsheet or any CSV reader gets
// the cell back as it was, blanks around it and tabs in it included.

#include <QString>
#include <QStringView>

#include <string>

namespace sklad::delimited {

bool needsQuotes(QStringView cell, char16_t separator);

// Appends the cell, quoted when it needs it, to `out`.
void appendCell(std::u16string& out, QStringView cell, char16_t separator);

// The cell as it stands in the text, quoted when it needs it.
QString cell(QStringView cell, char16_t separator);

}  // namespace sklad::delimited
