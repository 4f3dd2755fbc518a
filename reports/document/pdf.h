#pragma once

// A document on paper: A4 pages with the title, whose it is and the date on
// the first, the table's header row on every page, numbers right-aligned, the
// totals row set apart, the signature lines after the table and "стр. N из M"
// at the foot of each page. The table always fits the page width: text
// columns wrap, and a table too wide even so is set in a smaller type.

#include "document.h"

#include <QPageLayout>

#include <memory>

class QIODevice;
class QPagedPaintDevice;

namespace sklad::document {

// The document measured for printing. It refers to the document, which must
// outlive it.
class Printout {
public:
    explicit Printout(const Document& document);
    ~Printout();
    Printout(const Printout&) = delete;
    Printout& operator=(const Printout&) = delete;

    // Portrait when the table fits the width of a portrait A4 page in the
    // body type, landscape otherwise.
    QPageLayout::Orientation orientation() const;
    // A4 in that orientation with the document's margins, on a printer or a
    // PDF writer before it starts.
    void setUpPage(QPagedPaintDevice& device) const;
    // Paints the pages on the device in the device's own page layout (a
    // printer keeps what the user chose). Returns false when `progress`
    // cancelled it; the device then holds the pages painted so far.
    bool paint(QPagedPaintDevice& device, const Progress& progress = {}) const;
    // The number of pages paint() makes on pages of that width and height (points).
    int pageCount(QSizeF page) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

// The document as a PDF written to `out` (A4, the printout's orientation).
// Returns false when `progress` cancelled it.
bool writePdf(const Document& document, QIODevice& out, const Progress& progress = {});

}  // namespace sklad::document
