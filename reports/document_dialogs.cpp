/*
 * Takes the document a window shows to the printer or to a file. documentActions gives the window
 * two actions; a triggered action asks the source for the document at that moment and hands it to
 * printDocument or saveDocument. Both put their questions through documentDialogs(), which yields
 * the replacement set by setDocumentDialogs or else the real Qt dialogs, so the painting and
 * writing code is the same under either. The long work then runs with a ProgressBox, whose
 * callback moves the bar and carries the user's cancel back as false.
 */
#include "reports/document_dialogs.h"

#include "reports/document/pdf.h"
#include "ui/application.h"
#include "ui/guard.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QStandardPaths>

#include <algorithm>
#include <climits>

namespace sklad::ui {

namespace {

constexpr int kPreviewPages = 200;

DocumentDialogs*& currentDialogs()
{
    static DocumentDialogs* dialogs = nullptr;
    return dialogs;
}

struct FileType {
    document::Format format;
    const char16_t* filter;
};
// A row's index is its place in the filter list of saveAs and the value remembered as the last
// type. The chosen filter is found again by its text, so keep the texts distinct.
const FileType kFileTypes[] = {
    {document::Format::Pdf, u"Документ PDF (*.pdf)"},
    {document::Format::Xlsx, u"Книга Excel (*.xlsx)"},
    {document::Format::Csv, u"Текст CSV (*.csv)"},
};

// A progress box for work that may take long: shown once it has taken a
// second and is not nearly done, with «Отмена». The other windows wait
// meanwhile, so nothing changes what is being written.
class ProgressBox {
public:
    ProgressBox(QWidget* parent, const QString& label) : m_dialog(label, QStringLiteral("Отмена"), 0, 100, parent)
    {
        m_dialog.setWindowTitle(applicationTitle());
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(1000);
        // Reaching the maximum would otherwise reset the box, and a reset also forgets that the
        // user cancelled.
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }

    // The progress callback; `cancelled` runs once when the user cancels.
    document::Progress callback(std::function<void()> cancelled = {})
    {
        return [this, cancelled](qint64 done, qint64 total) {
            // The dialog counts in int: a total of 3,000,000,000 sets the maximum to
            // 2,147,483,647, and `done` is capped there too. A total of zero or less keeps the
            // maximum the bar had, 100 at first.
            if (total > 0 && m_dialog.maximum() != int(std::min<qint64>(total, INT_MAX)))
                m_dialog.setMaximum(int(std::min<qint64>(total, INT_MAX)));
            // For a modal dialog setValue also processes events, which is how a click on «Отмена»
            // gets in; wasCanceled is therefore asked after it.
            m_dialog.setValue(int(std::min<qint64>(done, m_dialog.maximum())));
            if (!m_dialog.wasCanceled())
                return true;
            // The worker may call again after it was told false; the flag keeps `cancelled` from
            // running twice.
            if (cancelled && !m_reported) {
                m_reported = true;
                cancelled();
            }
            return false;
        };
    }

private:
    QProgressDialog m_dialog;
    bool m_reported = false;
};

// The print preview prints from the keyboard as from its button: Ctrl+P, or
// Enter unless the focus is in its page number or zoom box (Enter there
// takes what was typed). Both open the print dialog.
class PreviewKeys : public QObject {
public:
    PreviewKeys(QPrintPreviewDialog& preview, QAction& print) : QObject(&preview), m_print(print)
    {
        m_print.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
        m_print.setShortcutContext(Qt::WindowShortcut);
        m_print.setToolTip(m_print.text() + QStringLiteral(" (Ctrl+P, Enter)"));
        preview.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != parent())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter arrives with KeypadModifier, so that one is masked out. Auto-repeat is
        // passed on, or a held Enter would trigger printing again and again.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
            || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat())
            return false;
        // The parent is looked at too, for a focused part of a combo box. With no focus widget the
        // casts yield null and Enter prints.
        const QWidget* focus = QApplication::focusWidget();
        if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus)
            || (focus && qobject_cast<const QComboBox*>(focus->parentWidget())))
            return false;
        m_print.trigger();
        return true;
    }

private:
    QAction& m_print;
};

// The preview's own «Печать» action, found by its (translated) text.
QAction* previewPrintAction(QPrintPreviewDialog& preview)
{
    // The preview takes its texts from the same translation, so the translations must be installed
    // before it is built, as print() does. Without a match the preview opens without the extra
    // keys.
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : preview.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// A signer goes between name and date: «Отчёт» signed «Цех 5» gives «Отчёт Цех 5 dd.MM.yyyy»,
// without a signer «Отчёт dd.MM.yyyy». The extension is left to saveAs.
QString suggestedName(const document::Document& doc)
{
    QString name = doc.name;
    if (!doc.signer.isEmpty())
        name += u' ' + doc.signer;
    return name + u' ' + doc.made.toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace

std::optional<DocumentDialogs::Target> DocumentDialogs::saveAs(QWidget* parent, const QString& suggestedName)
{
    Application::installQtTranslations();
    static QString folder;
    static int type = 0;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    QStringList filters;
    for (const FileType& t : kFileTypes)
        filters << QString::fromUtf16(t.filter);
    QFileDialog dialog(parent, QStringLiteral("Сохранить как"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.at(type));
    dialog.setDirectory(folder);
    // The extension is written out because the default suffix is added only to a name without one,
    // and in a name ending in dd.MM.yyyy the year already counts as a suffix.
    dialog.selectFile(suggestedName + u'.' + document::extensionOf(kFileTypes[type].format));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файла:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    // The extension follows the chosen type, in the name typed so far too
    // (a name's own known extension says the format it is saved in).
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        const qsizetype i = filters.indexOf(filter);
        if (i < 0)
            return;
        const QString extension = document::extensionOf(kFileTypes[i].format);
        dialog.setDefaultSuffix(extension);
        const QStringList typed = dialog.selectedFiles();
        // completeBaseName cuts at the last dot only, so the dots of the date survive: «Отчёт
        // dd.MM.yyyy.pdf» becomes «Отчёт dd.MM.yyyy» plus the new extension. A name whose
        // extension is no known format is left as typed.
        if (!typed.isEmpty() && document::formatOfPath(typed.front()))
            dialog.selectFile(QFileInfo(typed.front()).completeBaseName() + u'.' + extension);
    });
    // The handler above acts on later changes of type; the suffix of the first one has to be set
    // here.
    dialog.setDefaultSuffix(document::extensionOf(kFileTypes[type].format));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    // Type and folder change only after acceptance, so a cancelled dialog keeps the earlier
    // choice. A filter not in the list gives -1, which becomes 0, PDF.
    type = std::max<int>(0, int(filters.indexOf(dialog.selectedNameFilter())));
    folder = QFileInfo(path).absolutePath();
    // A name typed with another known extension is saved in that format.
    return Target{path, document::formatOfPath(path).value_or(kFileTypes[type].format)};
}

void DocumentDialogs::print(QWidget* parent, QPrinter& printer, int pages, const std::function<void(QPrinter&)>& paint)
{
    Application::installQtTranslations();
    if (pages <= kPreviewPages) {
        QPrintPreviewDialog preview(&printer, parent);
        preview.setWindowTitle(QStringLiteral("Предварительный просмотр"));
        // The preview asks for painting when it lays out its pages and again for the real print,
        // so `paint` must stand repeated calls.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [&paint](QPrinter* target) { paint(*target); });
        if (QAction* printAction = previewPrintAction(preview))
            new PreviewKeys(preview, *printAction);
        preview.exec();
        return;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() == QDialog::Accepted)
        paint(printer);
}

DocumentDialogs& documentDialogs()
{
    static DocumentDialogs real;
    return currentDialogs() ? *currentDialogs() : real;
}

void setDocumentDialogs(DocumentDialogs* dialogs)
{
    currentDialogs() = dialogs;
}

void printDocument(QWidget* parent, const document::Document& doc)
{
    const document::Printout printout(doc);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(doc.name);
    printer.setCreator(applicationTitle());
    // The page must be set up first: the count below is taken from the printer's layout. It
    // decides between preview and dialog and is not passed to the painting.
    printout.setUpPage(printer);
    const int pages = printout.pageCount(printer.pageLayout().paintRect(QPageLayout::Point).size());
    documentDialogs().print(parent, printer, pages, [&](QPrinter& target) {
        // Painting is asked for from inside the dialog: an error is shown here.
        guard([&] {
            // Each painting gets a new box, so a repeated preview starts at zero and uncancelled.
            // A cancel both drops the print run with abort() and returns false to the painting.
            ProgressBox box(parent, QStringLiteral("Печать «%1»…").arg(doc.title));
            printout.paint(target, box.callback([&target] { target.abort(); }));
        });
    });
}

bool saveDocument(QWidget* parent, const document::Document& doc)
{
    const std::optional<DocumentDialogs::Target> target = documentDialogs().saveAs(parent, suggestedName(doc));
    if (!target)
        return false;
    // Built after the file is chosen, so time spent in the save dialog does not count towards the
    // delay of one second.
    ProgressBox box(parent, QStringLiteral("Сохранение «%1»…").arg(QFileInfo(target->path).fileName()));
    // A CSV saved from a window is for a spreadsheet; scripts take sklad-cli's plain form.
    const document::Format format = target->format == document::Format::Csv ? document::Format::SpreadsheetCsv
                                                                            : target->format;
    return document::save(doc, format, target->path, box.callback());
}

QList<QAction*> documentActions(QWidget* window, DocumentSource source)
{
    auto* print = new QAction(icon(QStringLiteral("report")), QStringLiteral("Печать…"), window);
    print->setObjectName(QStringLiteral("printAction"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    auto* save = new QAction(icon(QStringLiteral("save")), QStringLiteral("Сохранить как…"), window);
    save->setObjectName(QStringLiteral("saveAsAction"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Adding an action to the window is what makes its shortcut work there; the window is also its
    // parent and deletes it.
    for (QAction* action : {print, save}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    connectGuarded(print, &QAction::triggered, window, [window, source] {
        if (const std::optional<document::Document> doc = source())
            printDocument(window, *doc);
    });
    connectGuarded(save, &QAction::triggered, window, [window, source] {
        if (const std::optional<document::Document> doc = source())
            saveDocument(window, *doc);
    });
    return {print, save};
}

TextTable gridTable(const StringGrid& grid)
{
    TextTable table(grid.colCount(), grid.rowCount());
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int col = 0; col < grid.colCount(); ++col)
            table.setCell(col, row, grid.cell(col, row));
    return table;
}

void editOrganisation(QWidget* parent)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("organisationDialog"));
    dialog.setWindowTitle(QStringLiteral("Реквизиты"));
    dialog.setLabelText(QStringLiteral("Наименование организации (печатается над заголовком каждого документа;\n"
                                       "пустое — без него):"));
    dialog.setTextValue(document::organisation());
    // Comes after the texts are set, since the height is taken from the size hint they produce.
    dialog.resize(520, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!document::setOrganisation(dialog.textValue()))
        messages().error(QStringLiteral("Не удалось сохранить реквизиты в настройках программы. Проверьте, что "
                                        "папка настроек (~/.config/sklad) доступна для записи."));
}

}  // namespace sklad::ui
