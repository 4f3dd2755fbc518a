#pragma once

// A document as a spreadsheet (.xlsx): the title, whose it is and the date
// above the table; numbers as number cells with a number format, dates as date
// cells, texts as text cells; the header row frozen and repeated on printed
// pages, column widths set to the contents.

#include "document.h"

namespace sklad::document {

// The spreadsheet's bytes into `out`; `path`, the file it is meant for, names
// it in the messages. Returns false when `progress` cancelled it.
bool writeXlsx(const Document& document, QByteArray& out, const QString& path, const Progress& progress = {});

}  // namespace sklad::document
