#pragma once

// A document as a spreadsheet (.xlsx): the title, whose it is and the date
// above the table; numbers as number cells with a number format, dates as date
// cells, texts as text cells; the header row frozen and repeated on printed
// pages, column widths set to the contents.

#include "document.h"

namespace sklad::document {

// Writes the spreadsheet to `path` as save() does: complete or not at all.
bool writeXlsx(const Document& document, const QString& path, const Progress& progress = {});

} // namespace sklad::document
