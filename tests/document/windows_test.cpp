// Printing, saving and copying from the windows on real widgets: Ctrl+C of a
// selection in every kind of grid, the grids' menus and the windows'
// shortcuts, which make the same documents as sklad-cli --format.
#include "support.h"

#include "app/Unit1.h"
#include "app/startup.h"
#include "data/query.h"
#include "receipts/Unit5.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"
#include "reports/core/balances.h"
#include "reports/document/csv.h"
#include "reports/document/pdf.h"
#include "reports/document_dialogs.h"
#include "reports/tables.h"
#include "ui/application.h"
#include "ui/datagrid.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace sklad::testing {
namespace {

// Answers the save-as dialog from a queue and prints into a PDF file.
class FakeDialogs : public ui::DocumentDialogs {
public:
    // The dialogs are one shared setting, so the object installs itself while it lives and takes
    // itself out in the destructor; otherwise a dangling pointer would stay behind for the next
    // test.
    FakeDialogs() { ui::setDocumentDialogs(this); }
    ~FakeDialogs() override { ui::setDocumentDialogs(nullptr); }

    std::optional<Target> saveAs(QWidget*, const QString& suggestedName) override
    {
        // The name is recorded before the queue is looked at, so a cancelled dialog is counted
        // here too.
        suggested.push_back(suggestedName);
        // An empty queue plays the user's Cancel. A test that expects a file must push its target
        // before it triggers the save.
        if (targets.empty())
            return std::nullopt;
        Target t = targets.front();
        targets.pop_front();
        return t;
    }
    // Paints at once, so the PDF can be read as soon as the shortcut or action returns. Another
    // print goes to the same file and replaces it; printedPages keeps the page count announced for
    // each.
    void print(QWidget*, QPrinter& printer, int pages, const std::function<void(QPrinter&)>& paint) override
    {
        printedPages.push_back(pages);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        paint(printer);
    }

    std::deque<Target> targets;
    std::vector<QString> suggested;
    QString printTo;
    std::vector<int> printedPages;
};

// Runs the real windows over a temporary data folder. Messages are recorded and dialogs answered
// by the fakes, so that no box waits for a user; tests that expect no trouble check at the end
// that no message was recorded.
class WindowDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables go into the folder before the windows are created, and the same statement is
        // kept as the expected content of the grid: 40 products, with a header row before them and
        // a totals row after.
        statement = statementOf(40);
        app = std::make_unique<ui::Application>();
        addWindows(*app);
        app->createWindows();
        messages.clear();  // no catalog: the main window said so
        // With a runner that does nothing, a click that opens a window returns to the test instead
        // of waiting for that window to close.
        ui::Form::setModalRunner([](ui::Form*) {});
        dialogs.printTo = folder.file(QStringLiteral("печать.pdf"));
    }
    void TearDown() override
    {
        // The runner is static and would otherwise carry over into later tests. The windows go
        // next, while the dialogs, messages and folder they may use still exist.
        ui::Form::setModalRunner(nullptr);
        app.reset();
    }

    // The statement window shown with the full statement, active.
    void showStatement()
    {
        Form1->BitBtn7->click();
        ASSERT_TRUE(Form6->isVisible());
        activate(Form6);
    }
    static void activate(QWidget* window)
    {
        // Key events for shortcuts need an active window, and activation is asynchronous, so the
        // helper waits for it. A failed ASSERT here leaves just this helper; the test goes on.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    static QPoint centre(const ui::StringGrid& grid, int col, int row)
    {
        // cellRect counts from the grid's corner, but mouse events are sent to the viewport, so
        // the viewport's offset is taken off.
        return grid.cellRect(col, row).center() - grid.viewport()->pos();
    }
    // The menu a right click on the grid opens: its items' texts, and the one
    // named `choose` chosen (none: the menu is closed).
    static QStringList rightClick(QAbstractItemView& grid, QPoint at, const QString& choose = {})
    {
        QStringList texts;
        // The menu runs its own event loop inside sendEvent below, so the answer has to be queued
        // beforehand; the timer fires once that loop is running. The captured references stay
        // valid because sendEvent does not return until the menu has closed.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no menu open the list stays empty, and a caller that compares the items fails
            // there.
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                // A separator is listed as an empty text, so the positions in the result match
                // those in the menu.
                texts << a->text();
                if (a->text() == choose)
                    chosen = a;
            }
            if (chosen) {
                // The item is chosen by keyboard, as a user would, which triggers the action and
                // also closes the menu, letting sendEvent return.
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        // The event carries the position twice: in viewport coordinates, from which the grid can
        // find the cell, and in screen coordinates for placing the menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &event);
        return texts;
    }
    sklad::testing::Run cli(const QStringList& args)
    {
        // The data folder goes right after the command: {"statement", "-o", file} becomes
        // statement --data folder -o file. The list must hold at least the command, since front()
        // is taken from it.
        return run(QFileInfo(cliPath()).absoluteFilePath(),
                   QStringList{args.front(), QStringLiteral("--data"), folder.path()} + args.mid(1));
    }
    QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened is a recorded failure and yields no bytes. Callers that
        // compare two files should therefore make sure that one side is not empty.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // The PDF's text with the day it was made taken out (the tool runs today,
    // the windows on the tests' day).
    static QString undated(QStringList pages, const QString& day)
    {
        // Both texts get the same mark in place of their own day, so the remaining text can be
        // compared exactly. The pages are joined with form feeds, which keeps a shifted page break
        // visible as a difference.
        return pages.join(u'\f').replace(day, QStringLiteral("<день>"));
    }

    // Declared first, so it is made before the other members and removed after them.
    DataFolder folder;
    ui::RecordingMessages messages;
    FakeDialogs dialogs;
    std::unique_ptr<ui::Application> app;
    TextTable statement;
};

TEST_F(WindowDocuments, CtrlCCopiesAThreeByFourSelectionOfTheStatement)
{
    showStatement();
    ui::StringGrid& grid = *Form6->StringGrid1;
    grid.setFocus();
    // The click sets the corner at column 1, row 2. Two steps right and three down with Shift
    // stretch the selection to columns 1–3 and rows 2–5.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(grid, 1, 2));
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    // Emptied first, so that text left by an earlier copy cannot pass for this one.
    QApplication::clipboard()->clear();
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QString expected;
    // Cells are joined with tabs and each row ends with a line break, the last one included. This
    // is why the line counts further down are one higher than the rows.
    for (int row = 2; row <= 5; ++row)
        expected += QStringList{statement.cell(1, row), statement.cell(2, row), statement.cell(3, row)}.join(u'\t')
                    + u'\n';
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // A mouse drag selects too; the right click keeps the selection and its menu copies it.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, centre(grid, 0, 1));
    // The drag runs from column 0, row 1 to column 2, row 4: three columns and four rows, without
    // the header.
    QTest::mouseMove(grid.viewport(), centre(grid, 2, 4));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, centre(grid, 2, 4));
    QApplication::clipboard()->clear();
    // The click lands at column 5, row 6, outside the selection. Had it moved the selection, the
    // copied text would be that one cell instead of the four rows.
    const QStringList items = rightClick(grid, centre(grid, 5, 6), QStringLiteral("Копировать"));
    EXPECT_EQ(items, (QStringList{QStringLiteral("Карточка движения…"), QStringLiteral("Печать…"),
                                  QStringLiteral("Сохранить как…"), QString(), QStringLiteral("Копировать")}));
    QStringList lines = QApplication::clipboard()->text().split(u'\n');
    // Four rows and the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringList({statement.cell(0, 1), statement.cell(1, 1), statement.cell(2, 1)}).join(u'\t'));
    EXPECT_EQ(lines[3], QStringList({statement.cell(0, 4), statement.cell(1, 4), statement.cell(2, 4)}).join(u'\t'));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(WindowDocuments, ReceiptWindowCopiesItsHandovers)
{
    // The handovers are written before the window is opened, so that it finds them when it loads.
    writeHandovers(folder.path(), {{QStringLiteral("Гайка"), 3, 5, 101}, {QStringLiteral("Болт, М8"), 7, 2, 102}});
    Form1->BitBtn6->click();
    ASSERT_TRUE(Form5->isVisible());
    Form5->ComboBox1->setCurrentIndex(0);
    activate(Form5);
    ui::StringGrid& grid = *Form5->StringGrid1;
    grid.setFocus();
    grid.selectAll();
    QApplication::clipboard()->clear();
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    // Two handovers and the empty piece after the last line break: selecting everything leaves the
    // header row out of the copy.
    ASSERT_EQ(lines.size(), 3);
    // Cells without a value still take their place between tabs, so the last column stays in
    // position when the text is pasted into a spreadsheet.
    EXPECT_EQ(lines[0], QStringLiteral("101\tГайка\t15.03.2024\t5\t\t\t01"));
    EXPECT_EQ(lines[1], QStringLiteral("102\tБолт, М8\t15.03.2024\t2\t\t\t01"));
    EXPECT_TRUE(messages.entries().empty()) << messages.entries().front().text.toStdString();
}

TEST_F(WindowDocuments, DataGridCopiesWhatCtrlASelects)
{
    Form3->ComboBox1->setCurrentIndex(1);
    Form3->RadioButton2->setChecked(true);
    Form3->Image1Click();  // every card of storekeeper 2
    // Lets events queued by the search run before the records are counted.
    QApplication::processEvents();
    ui::DataGrid& grid = *Form3->DBGrid1;
    // The fixture gives a card to every third of 40 products, from 003 to 039: 13 cards.
    ASSERT_EQ(grid.shownRecordCount(), 13);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    // Empty pieces are dropped here, so the count is that of the records alone, unlike in the
    // tests that keep the trailing piece.
    const QStringList lines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 13);
    // Card 1 belongs to product 003, the first one divisible by three. The exact match also shows
    // that a copied record has just these two cells.
    EXPECT_EQ(lines[0], QStringLiteral("1\tИзделие 003"));  // card number and name
}

TEST_F(WindowDocuments, MenuAndShortcutsSaveWhatTheToolSaves)
{
    showStatement();
    ui::StringGrid& grid = *Form6->StringGrid1;

    // The menu's «Сохранить как…» as CSV: the spreadsheet form the tool prints.
    const QString csv = folder.file(QStringLiteral("из окна.csv"));
    // The target is queued before the click, because the save runs to its end inside rightClick.
    dialogs.targets.push_back({csv, document::Format::Csv});
    rightClick(grid, centre(grid, 0, 1), QStringLiteral("Сохранить как…"));
    ASSERT_EQ(dialogs.suggested.size(), 1u);
    // The suggested name carries the tests' day and no extension; the extension depends on the
    // type chosen in the dialog.
    EXPECT_EQ(dialogs.suggested[0], QStringLiteral("Ведомость 15.03.2024"));
    const sklad::testing::Run printed = cli(
        {QStringLiteral("statement"), QStringLiteral("--format"), QStringLiteral("csv-excel")});
    ASSERT_EQ(printed.code, 0);
    // Whole files are compared byte for byte, so the encoding, separators and line ends have to
    // agree as well as the cells.
    EXPECT_EQ(bytesOf(csv), printed.out);
    // The three bytes are the UTF-8 byte order mark, by which a spreadsheet recognises the
    // encoding; the semicolon separates the fields.
    EXPECT_TRUE(printed.out.startsWith("\xEF\xBB\xBFНаименование ЧТО;"));

    // Ctrl+Shift+S as XLSX: the cells of the tool's XLSX.
    const QString xlsx = folder.file(QStringLiteral("из окна.xlsx"));
    const QString toolXlsx = folder.file(QStringLiteral("инструмент.xlsx"));
    dialogs.targets.push_back({xlsx, document::Format::Xlsx});
    // The menu may have taken the activation away, and the shortcut needs it back.
    activate(Form6);
    QTest::keyClick(Form6, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(cli({QStringLiteral("statement"), QStringLiteral("-o"), toolXlsx}).code, 0);
    QJsonArray ours = xlsxSheet(xlsx)[u"rows"].toArray();
    QJsonArray theirs = xlsxSheet(toolXlsx)[u"rows"].toArray();
    // Four lines above the table, then the header, 40 products and the totals.
    ASSERT_EQ(ours.size(), 4 + 42);
    // That line differs by design: the window uses the tests' day and the tool the current one. It
    // is removed from both sides by position, so a new line above it would need another index
    // here.
    ours.removeAt(2);  // the day it was made
    theirs.removeAt(2);
    EXPECT_EQ(ours, theirs);

    // Ctrl+P: the printer gets the pages of the tool's PDF.
    QTest::keyClick(Form6, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(dialogs.printedPages.size(), 1u);
    const QString toolPdf = folder.file(QStringLiteral("инструмент.pdf"));
    ASSERT_EQ(cli({QStringLiteral("statement"), QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("-o"),
                   toolPdf})
                  .code,
              0);
    const QStringList pages = pdfPages(dialogs.printTo);
    // The count announced to the dialog must be that of the pages really painted.
    EXPECT_EQ(int(pages.size()), dialogs.printedPages[0]);
    EXPECT_EQ(undated(pages, QStringLiteral("15.03.2024")),
              undated(pdfPages(toolPdf), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(WindowDocuments, OnlyAWholeStatementOrAcceptedViewIsPrinted)
{
    showStatement();
    // A card with a blank quantity stops the next build half way.
    writeCards(folder.path(), {{QStringLiteral("Изделие 003"), std::nullopt, 3}});
    // Rebuilds over the broken card. The build fails with one error and the window is left with a
    // partial statement.
    Form6->Button1->click();
    ASSERT_EQ(messages.errors().size(), 1u);
    // The build's error is dropped, so that what is recorded next comes from the print attempt.
    messages.clear();
    QTest::keyClick(Form6, Qt::Key_P, Qt::ControlModifier);
    // Refused before the dialog is reached: the fake would have recorded the pages otherwise.
    EXPECT_TRUE(dialogs.printedPages.empty());
    ASSERT_EQ(messages.infos().size(), 1u);
    EXPECT_TRUE(messages.infos()[0].startsWith(QStringLiteral("Ведомость построена не полностью")));

    // The receipt window prints its accepted view only.
    messages.clear();
    Form1->BitBtn6->click();
    auto* print = Form5->findChild<QAction*>(QStringLiteral("printAction"));
    // Stops here when the action is missing, as the next line would use a null pointer.
    ASSERT_NE(print, nullptr);
    print->trigger();
    EXPECT_TRUE(dialogs.printedPages.empty());
    EXPECT_EQ(messages.infos(),
              std::vector<QString>{QStringLiteral("Печатается и сохраняется список принятого: нажмите «Принято».")});
    // Switches the window to the accepted list. The same action, refused a moment ago, now prints.
    Form5->BitBtn3->click();
    print->trigger();
    // One in total: neither of the two refused attempts got as far as the dialog.
    ASSERT_EQ(dialogs.printedPages.size(), 1u);
    const QString text = pdfPages(dialogs.printTo).join(u'\f');
    EXPECT_TRUE(text.contains(QStringLiteral("Принятая продукция по складу ГП № 72")));
    EXPECT_TRUE(text.contains(QStringLiteral("Кладовщик: все кладовщики")));
    EXPECT_TRUE(text.contains(QStringLiteral("прихода")));  // the eighth column's header
}

TEST_F(WindowDocuments, BalancesListSavesWhoseCardsItShows)
{
    Form2->FillCards(*Form1->Query1, 2);
    const QString xlsx = folder.file(QStringLiteral("остатки.xlsx"));
    dialogs.targets.push_back({xlsx, document::Format::Xlsx});
    Form2->findChild<QAction*>(QStringLiteral("saveAsAction"))->trigger();
    EXPECT_EQ(dialogs.suggested.back(), QStringLiteral("Остатки Мельничук О.Д. 15.03.2024"));
    const QJsonArray rows = xlsxSheet(xlsx)[u"rows"].toArray();
    // The window's document has a totals row, so the sheet is two rows longer than the cards and
    // the title lines.
    ASSERT_EQ(rows.size(), 4 + 1 + 13 + 1);  // the title lines, the header, the cards, the totals
    EXPECT_EQ(rows[1].toArray()[0].toArray()[1].toString(), QStringLiteral("Кладовщик: Мельничук О.Д."));
    // The totals: the cards' quantities and values, each value its card's quantity × price.
    const QJsonArray totals = rows.last().toArray();
    EXPECT_EQ(totals[BalancesName].toArray()[1].toString(), QStringLiteral("Итого:"));
    // The sums are worked out again from the saved cards. Quantities run 4, 7, … 40 and add up to
    // 286; at 12.5 each the value is 3575.
    double quantity = 0;
    double value = 0;
    // Starts at 5, after four title lines and the header, and stops before the totals row, which
    // would otherwise be added to itself.
    for (int r = 5; r < rows.size() - 1; ++r) {
        const QJsonArray card = rows[r].toArray();
        const double q = card[BalancesQuantity].toArray()[1].toString().toDouble();
        quantity += q;
        // BalancesColumnCount, one past the last column of the balances table, is the index of the
        // value column that the document adds.
        value += card[BalancesColumnCount].toArray()[1].toString().toDouble();
        // The tolerance is half of the second decimal, which allows for a value rounded to two
        // decimals.
        EXPECT_NEAR(card[BalancesColumnCount].toArray()[1].toString().toDouble(),
                    q * card[BalancesPrice].toArray()[1].toString().toDouble(), 0.005);
    }
    // Whole numbers of this size add up exactly in a double, so equality can be asked for here;
    // the values get a small tolerance instead.
    EXPECT_EQ(totals[BalancesQuantity].toArray()[1].toString().toDouble(), quantity);
    EXPECT_NEAR(totals[BalancesColumnCount].toArray()[1].toString().toDouble(), value, 1e-6);
    // A cancelled dialog saves nothing.
    Form2->findChild<QAction*>(QStringLiteral("saveAsAction"))->trigger();
    // The second entry shows that the dialog did open, and the empty queue then cancelled it.
    EXPECT_EQ(dialogs.suggested.size(), 2u);
    EXPECT_TRUE(messages.entries().empty());
}

// A save the library refuses or cannot write is an error box naming the file;
// the table stays as it was.
TEST_F(WindowDocuments, ASaveOverADataTableIsAnErrorBoxAndTheTableStays)
{
    showStatement();
    const QString table = folder.file(QStringLiteral("OSGP.DBF"));
    // The bytes are kept before the attempt. The check for emptiness matters: with an unread table
    // the comparison at the end would hold for nothing.
    const QByteArray before = bytesOf(table);
    ASSERT_FALSE(before.isEmpty());
    dialogs.targets.push_back({table, document::Format::Csv});
    QTest::keyClick(Form6, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(messages.errors().size(), 1u);
    EXPECT_TRUE(messages.errors()[0].contains(QStringLiteral("таблица папки данных")))
        << messages.errors()[0].toStdString();
    EXPECT_TRUE(messages.errors()[0].contains(table)) << messages.errors()[0].toStdString();
    // The refusal has to come before the file is opened for writing, or the table would already be
    // cut short by the time of the message.
    EXPECT_EQ(bytesOf(table), before);

    const QString missing = folder.file(QStringLiteral("нет папки/ведомость.pdf"));
    dialogs.targets.push_back({missing, document::Format::Pdf});
    QTest::keyClick(Form6, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The earlier error was not cleared, so this one is the second and is read at index 1.
    ASSERT_EQ(messages.errors().size(), 2u);
    EXPECT_TRUE(messages.errors()[1].contains(QStringLiteral("папки нет"))) << messages.errors()[1].toStdString();
}

// «Файл → Реквизиты…» stores the organisation's name; it then heads the
// statement the window saves and the one the tool saves; emptied, no heading.
TEST_F(WindowDocuments, OrganisationNameHeadsEveryDocument)
{
    const auto answer = [](const QString& name) {
        // The input dialog blocks inside trigger() below, so the answer is queued first. The name
        // is captured by value, which keeps the queued answer independent of the caller's string.
        QTimer::singleShot(0, [name] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Реквизиты"));
            dialog->setTextValue(name);
            dialog->accept();
        });
        Form1->findChild<QAction*>(QStringLiteral("N15"))->trigger();
    };
    answer(QStringLiteral("  АО «Машиностроительный завод»  "));
    // The spaces typed around the name are gone in the stored one.
    EXPECT_EQ(document::organisation(), QStringLiteral("АО «Машиностроительный завод»"));

    showStatement();
    const QString pdf = folder.file(QStringLiteral("из окна.pdf"));
    dialogs.targets.push_back({pdf, document::Format::Pdf});
    QTest::keyClick(Form6, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const QStringList pages = pdfPages(pdf);
    ASSERT_FALSE(pages.isEmpty());
    const QStringList lines = pages[0].trimmed().split(u'\n');
    EXPECT_EQ(lines.value(0).trimmed(), QStringLiteral("АО «Машиностроительный завод»"));
    // The document's title has moved down to the second line to make room for the name.
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("Ведомость движения"))) << lines.value(1).toStdString();

    const QString xlsx = folder.file(QStringLiteral("инструмент.xlsx"));
    ASSERT_EQ(cli({QStringLiteral("statement"), QStringLiteral("-o"), xlsx}).code, 0);
    const QJsonArray rows = xlsxSheet(xlsx)[u"rows"].toArray();
    ASSERT_GT(rows.size(), 5) << "openpyxl could not read the workbook";
    // The tool is a separate process, so finding the name here shows that it was stored and not
    // just held by the window.
    EXPECT_EQ(rows[0].toArray()[0].toArray()[1].toString(), QStringLiteral("АО «Машиностроительный завод»"));
    EXPECT_EQ(rows[5].toArray()[0].toArray()[1].toString(), QStringLiteral("№ п/п"));  // the header a row lower

    answer(QString());
    EXPECT_EQ(document::organisation(), QString());
    // Writes over the same workbook. With the name emptied the title is back in the first row,
    // with no blank row in place of the heading.
    ASSERT_EQ(cli({QStringLiteral("statement"), QStringLiteral("-o"), xlsx}).code, 0);
    EXPECT_EQ(xlsxSheet(xlsx)[u"rows"].toArray()[0].toArray()[0].toArray()[1].toString(),
              QStringLiteral("Ведомость движения товарной номенклатуры по складу ГП № 72"));
    EXPECT_TRUE(messages.entries().empty());
}

// The real save dialog: `typed` into its name box after choosing the type
// `filter` (its position in the list), then accepted.
std::optional<ui::DocumentDialogs::Target> answerSaveDialog(int filter, const QString& typed)
{
    // saveAs below blocks in the dialog's own loop, so this answer has to wait in the queue before
    // the call.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // These are the object names inside Qt's own file dialog, so the helper depends on that
        // dialog being used rather than the platform's native one.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(name, nullptr);
        types->setCurrentIndex(filter);
        // Setting the index from code does not emit activated, which Qt sends for a user's choice;
        // the dialog reacts to that signal, so it is sent by hand.
        emit types->activated(filter);
        // With nothing typed the suggested name stays, which lets a test see what the chosen type
        // does to it.
        if (!typed.isEmpty())
            name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
    // The base class shows the real dialog; the fixture's fake overrides it.
    ui::DocumentDialogs real;
    return real.saveAs(nullptr, QStringLiteral("Ведомость 15.03.2024"));
}

TEST_F(WindowDocuments, SaveDialogsTypeAndNameAgree)
{
    ui::setDocumentDialogs(nullptr);
    // The type chosen: the suggested name takes its extension.
    const auto chosen = answerSaveDialog(1, QString());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->format, document::Format::Xlsx);
    EXPECT_TRUE(chosen->path.endsWith(QStringLiteral("/Ведомость 15.03.2024.xlsx"))) << chosen->path.toStdString();
    // A name typed with a known extension is saved in that format; without one,
    // in the chosen type, with its extension.
    const auto typedCsv = answerSaveDialog(0, folder.file(QStringLiteral("ведомость.csv")));
    ASSERT_TRUE(typedCsv);
    EXPECT_EQ(typedCsv->format, document::Format::Csv);
    EXPECT_EQ(typedCsv->path, folder.file(QStringLiteral("ведомость.csv")));
    const auto bare = answerSaveDialog(0, folder.file(QStringLiteral("ведомость")));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->format, document::Format::Pdf);
    EXPECT_EQ(bare->path, folder.file(QStringLiteral("ведомость.pdf")));
    ui::setDocumentDialogs(&dialogs);
}

// The print preview's first page as shown: its dark pixels, and the pages
// it has against those the printout makes.
struct Preview {
    int dark = 0;
    int pages = 0;
    int expected = 0;
};

Preview previewOf(const document::Document& doc)
{
    // Declared before the preview, whose paint handler refers to it, so it is destroyed after the
    // preview.
    const document::Printout printout(doc);
    QPrinter printer(QPrinter::HighResolution);
    // The page is set up before the preview is made, since the expected page count is taken from
    // this printer's layout.
    printout.setUpPage(printer);
    QPrintPreviewWidget preview(&printer);
    // The preview asks for painting through this signal, possibly more than once, so the handler
    // paints the whole document each time.
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &preview,
                     [&](QPrinter* target) { EXPECT_TRUE(printout.paint(*target)); });
    preview.resize(600, 800);
    preview.show();
    preview.updatePreview();
    // Lets the pending layout and drawing finish before the widget is counted and grabbed.
    QApplication::processEvents();
    Preview p;
    p.pages = preview.pageCount();
    // Counted from the printable area alone, without painting, so it is independent of what the
    // preview reports.
    p.expected = printout.pageCount(printer.pageLayout().paintRect(QPageLayout::Point).size());
    const QImage shown = preview.grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            p.dark += qGray(shown.pixel(x, y)) < 100;
    return p;
}

TEST_F(WindowDocuments, PreviewShowsEveryPageWithItsTexts)
{
    // The preview records texts rather than glyphs; it has the same pages.
    document::Document doc = document::statementDocument(statementOf(120), std::nullopt);
    const Preview full = previewOf(doc);
    // The table must run over one page, or equal page counts would say little.
    EXPECT_GT(full.pages, 1);
    EXPECT_EQ(full.pages, full.expected);
    // The same table with its product rows' texts gone shows far less ink.
    doc.table.clearRows(1);
    // One letter in the first column keeps each row from being blank, so the table still fills the
    // same pages while nearly all its text is gone.
    for (int row = 1; row < doc.table.rowCount(); ++row)
        doc.table.setCell(0, row, QStringLiteral("И"));
    const Preview bare = previewOf(doc);
    EXPECT_EQ(bare.pages, full.pages);
    // Rules and borders are in both pictures and cancel out. If the preview lost the texts, the
    // two counts would be nearly equal; the margin of 2000 pixels keeps chance differences from
    // passing.
    EXPECT_GT(full.dark, bare.dark + 2000) << full.dark << " " << bare.dark;
}

}  // namespace
}  // namespace sklad::testing
