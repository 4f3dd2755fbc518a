#pragma once

// Printing and saving what a window shows: its table as a document
// (reports/document), the print preview and print dialog, the save-as
// dialog, a progress box with «Отмена» for work that takes longer than a
// second, and the window's actions «Печать…» (Ctrl+P) and «Сохранить как…»
// (Ctrl+Shift+S). They belong to our GUI layer but live with the windows,
// in a library of their own: ui/ itself links no document library.

#include "reports/document/document.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QPrinter;
class QWidget;

namespace sklad::ui {

class StringGrid;

// Where the user is asked how to print and where to save. The real one shows
// Qt's dialogs; tests put their own.
class DocumentDialogs {
public:
    virtual ~DocumentDialogs() = default;

    struct Target {
        QString path;
        document::Format format;
    };
    // The save-as dialog offering PDF, XLSX and CSV, starting at
    // `suggestedName` in the folder used last; nullopt when cancelled.
    virtual std::optional<Target> saveAs(QWidget* parent, const QString& suggestedName);

    // Lets the user choose the printer and its settings: the print preview
    // for a document of up to 200 pages, the print dialog alone for a longer
    // one. `paint` paints the document on the printer it is given (the
    // preview's or the chosen one). Returns when the dialog is closed.
    virtual void print(QWidget* parent, QPrinter& printer, int pages, const std::function<void(QPrinter&)>& paint);
};

// The dialogs in use: the ones set last, or the real ones.
DocumentDialogs& documentDialogs();
// nullptr goes back to the real dialogs. The dialogs are not owned.
void setDocumentDialogs(DocumentDialogs* dialogs);

// Prints the document through documentDialogs().print, with a progress box.
void printDocument(QWidget* parent, const document::Document& doc);
// Asks where to save the document and saves it, with a progress box.
// Returns true when it was saved; a failure is thrown (sklad::Error).
bool saveDocument(QWidget* parent, const document::Document& doc);

// What a window prints or saves: its document as it shows it now, or nullopt
// when it has none (the window has then told the user why).
using DocumentSource = std::function<std::optional<document::Document>()>;

// The window's actions «Печать…» (Ctrl+P) and «Сохранить как…»
// (Ctrl+Shift+S): shortcuts of the whole window, added to it without showing
// on its face, and the items of its grid's context menu. Each runs under the
// general error report.
QList<QAction*> documentActions(QWidget* window, DocumentSource source);

// «Файл → Реквизиты…»: asks for the organisation's name that heads every
// document and stores it in the program's settings (empty: no heading).
void editOrganisation(QWidget* parent);

// The texts of a grid's cells within its counts, header row included.
TextTable gridTable(const StringGrid& grid);

}  // namespace sklad::ui
