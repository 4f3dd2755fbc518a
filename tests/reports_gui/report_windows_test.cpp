// The report windows on real widgets: the balances list, the statement window
// with its name search and storekeeper statement, the card-file index.
#include "app/Unit1.h"
#include "app/startup.h"
#include "data/dbf.h"
#include "data/query.h"
#include "receipts/Unit5.h"
#include "receipts/core/receipts.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"
#include "reports/card_window.h"
#include "reports/core/balances.h"
#include "reports/core/statement.h"
#include "reports/pending_window.h"
#include "reports/report_grid.h"
#include "reports/tables.h"
#include "support/settings.h"
#include "support/testing.h"
#include "ui/application.h"
#include "ui/datagrid.h"
#include "ui/form.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTest>

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

using namespace sklad;
using namespace sklad::testing;
using Kind = ui::RecordingMessages::Kind;

namespace {

// Takes the row across all columns, so a comparison with it also catches a stray text in a cell
// the test did not think of.
QStringList gridRow(const ui::StringGrid& grid, int row)
{
    QStringList texts;
    for (int col = 0; col < grid.colCount(); ++col)
        texts << grid.cell(col, row);
    return texts;
}

// An empty catalog, so the main window starts without an error.
void writeCatalog(const QString& folder)
{
    // Offset and the other members not listed are value-initialised, so they start at zero.
    const auto c = [](const char* name, int length) { return dbf::FieldDesc{QString::fromLatin1(name), 'C', length}; };
    const auto n = [](const char* name, int length, int decimals) {
        return dbf::FieldDesc{QString::fromLatin1(name), 'N', length, decimals};
    };
    dbf::File::create(folder + QStringLiteral("/KACZCH.DBF"), {c("CHTO", 18), c("NCHTO", 50), n("OCN", 12, 2),
                                                               n("VES", 10, 3), c("EI", 2), c("CI", 2), c("KZK", 6)});
}

// Every test gets its own program folder and its own six windows, created as
// at start-up, with the message boxes recorded.
class ReportWindows : public ::testing::Test {
protected:
    // The catalog has to be on disk before the windows are created, because the main window reads
    // it at its start. The modal runner is set last, so the boxes and windows of the start itself
    // are not mixed with those of the test.
    void SetUp() override
    {
        writeCatalog(folder.path());
        startWindows();
        // A message box during creation fails the test here, with its text, instead of confusing a
        // later check of the recorder.
        ASSERT_TRUE(recorder.entries().empty()) << recorder.entries().front().text.toStdString();
        // Stands in for the modal loop: the form is noted, the test's own hook runs while the form
        // counts as shown, and then the call returns. No test has to close a modal window, but
        // what it wants to see during the showing must be read inside onModal.
        ui::Form::setModalRunner([this](ui::Form* shown) {
            modallyShown.push_back(shown);
            if (onModal)
                onModal(shown);
        });
    }
    void TearDown() override
    {
        // The runner captures this fixture, so it is taken away before the windows go and before
        // the fixture itself is destroyed.
        ui::Form::setModalRunner(nullptr);
        app.reset();
    }

    // The six windows created afresh, as when the program starts.
    void startWindows()
    {
        // The old application goes before the new one is made, so two never stand side by side.
        // Controls must be fetched through the Form variables again after this call.
        app.reset();
        app = std::make_unique<ui::Application>();
        addWindows(*app);
        app->createWindows();
    }

    // Members are destroyed in reverse order, so the folder and the recorder outlive the
    // application declared below them.
    DataFolder folder;
    ui::RecordingMessages recorder;
    std::unique_ptr<ui::Application> app;
    // Grows with each modal showing and is not cleared within a test, so a second showing is
    // checked by a size of 2.
    std::vector<ui::Form*> modallyShown;
    std::function<void(ui::Form*)> onModal;
};

// ------------------------------------------------------------ layouts

// A control of a window: its font (family, pixel size, bold, italic; size
// 0: a picture, no font) and its text.
struct Placed {
    QWidget* control;
    // Two different ways to leave the font out: an empty family with size 0 still has its text
    // compared, while nullptr skips both font and text, as for the edit fields.
    const char* family;
    int pixels;
    bool bold;
    bool italic;
    const char* text;
};

QString textOf(const QWidget* w)
{
    // A picture button is kept out of the label branch. A control of none of these kinds, such as
    // a grid or an edit field, gives an empty string, which is what the lists expect for it.
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !qobject_cast<const ui::ImageButton*>(w))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title();
    return {};
}

using Layouts = ReportWindows;

// Each window's controls, listed in reading order: each stands inside its
// parent, none covers another of the same parent, and each comes after the
// one listed before it in the same parent: not above it, or on its row and
// to its right.
TEST_F(Layouts, ControlsStandWhereTheWindowLayoutPutsThem)
{
    const char* sans = "MS Sans Serif";
    const char* narrow = "Arial Narrow";
    // The order inside each list is part of the test: the loop below compares a control with the
    // one listed before it in the same parent. A control added to a window belongs at its reading
    // position, not at the end.
    const std::vector<std::vector<Placed>> windows = {
        {
            {Form2->Label1, "Arial", 27, true, false, "Остатки по складу готовой продукции"},
            {Form2->StringGrid1, sans, 11, false, false, ""},
            {Form2->BitBtn1, narrow, 16, false, false, "Закрыть"},
        },
        {
            {Form3->Label4, "Arial", 24, false, false, "Оглавление картотеки по складу ГП"},
            {Form3->Label1, narrow, 19, false, false, "По кладовщику"},
            {Form3->ComboBox1, sans, 11, false, false, ""},
            {Form3->GroupBox1, "Arial", 19, false, true, "Поиск по"},
            {Form3->RadioButton1, "Arial", 19, false, true, "№ карт."},
            {Form3->Image1, "", 0, false, false, ""},
            {Form3->RadioButton2, "Arial", 19, false, true, "Черт N – Наименование"},
            {Form3->Edit1, nullptr, 0, false, false, ""},
            {Form3->BitBtn2, sans, 11, false, false, "Вся номенклатура ТП"},
            {Form3->Label2, sans, 11, false, false, "№ карт."},
            {Form3->Label3, sans, 11, false, false, "Черт N – Наименование"},
            {Form3->DBGrid1, sans, 11, false, false, ""},
            {Form3->BitBtn1, sans, 11, false, false, "Закрыть"},
        },
        {
            {Form6->Label1, narrow, 27, false, false, "Учёт движения товарной номенклатуры по складу ГП"},
            {Form6->Label2, sans, 11, false, false, "Поиск по наименованию"},
            {Form6->Edit2, nullptr, 0, false, false, ""},
            {Form6->Image1, "", 0, false, false, ""},
            {Form6->Label3, sans, 11, false, false, "Поиск по кладовщику"},
            {Form6->ComboBox1, nullptr, 0, false, false, ""},
            {Form6->Image2, "", 0, false, false, ""},
            {Form6->Button1, sans, 11, false, false, "По всем кладовщикам"},
            {Form6->StringGrid1, sans, 11, false, false, ""},
            {Form6->BitBtn1, narrow, 16, false, false, "Закрыть"},
        },
    };
    for (const std::vector<Placed>& controls : windows) {
        // Kept per parent, because a geometry is relative to the parent: the radio buttons inside
        // a group box cannot be compared with the labels outside it.
        std::map<const QWidget*, const QWidget*> lastIn;  // the control listed last in each parent
        for (size_t i = 0; i < controls.size(); ++i) {
            const Placed& p = controls[i];
            const QWidget* parent = p.control->parentWidget();
            // Names the control, its text and its window in a failure, since all three windows run
            // through the same checks and share object names such as Label1.
            SCOPED_TRACE(p.control->objectName().toStdString() + " " + textOf(p.control).toStdString() + " in "
                         + p.control->window()->windowTitle().toStdString());
            const QRect r = p.control->geometry();
            EXPECT_FALSE(r.isEmpty());
            EXPECT_TRUE(parent->rect().contains(r)) << "outside its parent";
            // Looking back at the controls already listed is enough to compare each pair once.
            for (size_t j = 0; j < i; ++j) {
                if (controls[j].control->parentWidget() == parent) {
                    // Neighbours may share their edge row or column of pixels.
                    const QRect inner = r.adjusted(0, 0, -1, -1);
                    // Both rectangles lose their last row and column of pixels, so two controls
                    // that overlap by a single edge line still pass.
                    EXPECT_FALSE(controls[j].control->geometry().adjusted(0, 0, -1, -1).intersects(inner))
                        << "overlaps " << controls[j].control->objectName().toStdString();
                }
            }
            // The map gives a null pointer for a parent met for the first time, so the first
            // control in a parent has nothing to be compared with.
            if (const QWidget* before = lastIn[parent]) {
                const QRect b = before->geometry();
                // Two controls share a row when their vertical ranges touch at all. With one at 10
                // to 30 and the next at 8 to 28, the second starts higher, but it still passes if
                // it lies wholly to the right.
                const bool sameRow = r.top() <= b.bottom() && b.top() <= r.bottom();
                EXPECT_TRUE(r.top() >= b.top() || (sameRow && r.left() > b.right()))
                    << "comes before " << before->objectName().toStdString();
            }
            lastIn[parent] = p.control;
            if (p.pixels > 0) {
                const QFont f = p.control->font();
                EXPECT_EQ(f.family(), QString::fromUtf8(p.family));
                EXPECT_EQ(f.pixelSize(), p.pixels);
                EXPECT_EQ(f.bold(), p.bold);
                EXPECT_EQ(f.italic(), p.italic);
            }
            // The empty family of a picture is not a null pointer, so its text is compared as well
            // and must be empty.
            if (p.family) {
                EXPECT_EQ(textOf(p.control), QString::fromUtf8(p.text));
            }
        }
    }
    EXPECT_EQ(Form3->Image1->toolTip(), "Найти");
    EXPECT_EQ(Form6->Image1->toolTip(), "Найти");
    EXPECT_EQ(Form6->Image2->toolTip(), "Найти");
    EXPECT_EQ(Form3->Edit1->maxLength(), 100);
    EXPECT_EQ(Form6->Edit2->maxLength(), 100);
    EXPECT_EQ(Form3->DBGrid1->colWidth(0), 70);
}

// ------------------------------------------------------------ balances list

using BalancesList = ReportWindows;

TEST_F(BalancesList, HeaderAndWidthsAreSetAtCreation)
{
    const ui::StringGrid& grid = *Form2->StringGrid1;
    EXPECT_EQ(Form2->caption(), QStringLiteral("Остатки"));
    EXPECT_EQ(grid.colCount(), 12);
    EXPECT_EQ(grid.fixedRows(), 1);
    EXPECT_EQ(gridRow(grid, 0),
              (QStringList{"№ карт.", "Цех-сдатчик ЧТО", "Дата ост.", "Код заказа", "Код ЧТО", "Наименование ЧТО",
                           "Цена", "Вес", "№ кладовщ.", "№ склада", "Ед. изм.", "Кол-во на остатке"}));
    const int widths[] = {44, 92, 64, 92, 112, 304, 64, 64, 66, 54, 46, 96};
    for (int col = 0; col < 12; ++col)
        EXPECT_EQ(grid.colWidth(col), widths[col]) << col;
}

// A card file without records is no error, unlike a missing one: the list is shown. There is no
// totals row either, so the row count is 1 and not 2.
TEST_F(BalancesList, AnEmptyCardFileGivesTheHeaderRowAlone)
{
    writeCards(folder.path(), {});
    Form1->BitBtn2->click();
    EXPECT_TRUE(recorder.entries().empty());
    ASSERT_EQ(modallyShown, std::vector<ui::Form*>{Form2});
    EXPECT_EQ(Form2->StringGrid1->rowCount(), 1);
}

TEST_F(BalancesList, ListsEveryCardInRecordOrderWithTheFixedUnit)
{
    // Neither the card numbers 12, 5, 40 nor the names nor the storekeepers are in sorted order,
    // so a list sorted by any of these would fail.
    writeCards(folder.path(), {{.name = "БОЛТ М8", .ost = 7, .ocn = 12.5, .storekeeper = 3, .card = "12", .kzk = "З1"},
                               {.name = "ГАЙКА М8", .ost = 20, .ocn = 3, .storekeeper = 1, .card = "5", .kzk = "З2"},
                               {.name = "АНКЕР", .ost = 1, .ocn = 100, .storekeeper = 2, .card = "40", .kzk = "З3"}});
    // The grid as the window shows it, looked at while it is shown.
    std::vector<QStringList> shown;
    // Runs inside the click below, at the moment of showing. The rows are copied, so the checks
    // afterwards do not depend on what the grid holds once the window has closed.
    onModal = [&](ui::Form*) {
        for (int r = 0; r < Form2->StringGrid1->rowCount(); ++r)
            shown.push_back(gridRow(*Form2->StringGrid1, r));
    };
    Form1->BitBtn2->click();
    EXPECT_TRUE(recorder.entries().empty());
    ASSERT_EQ(modallyShown, std::vector<ui::Form*>{Form2});
    // The header, three cards and the totals row.
    ASSERT_EQ(shown.size(), 5u);
    // The second cell is the 03 that writeCards stores in CI, and the last is the balance 7.
    // Numbers use a decimal comma and drop trailing zeros, so 12.5 reads "12,5" here, while the
    // sum in the totals row keeps two decimals.
    EXPECT_EQ(shown[1],
              (QStringList{"12", "03", "31.01.2024", "З1", "ЧТО-1", "БОЛТ М8", "12,5", "1,25", "3", "72", "шт", "7"}));
    EXPECT_EQ(shown[2][5], "ГАЙКА М8");
    EXPECT_EQ(shown[3][5], "АНКЕР");
    // The totals row: 7 × 12,50 + 20 × 3 + 1 × 100.
    EXPECT_EQ(shown[4],
              (QStringList{"", "", "", "", "", "Итого: карточек 3 на сумму 247,50", "", "", "", "", "", "28"}));
    // The table holds "01" in its unit field, yet the column reads "шт" in each card row: the unit
    // does not come from the record.
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(shown[r][10], "шт") << r;

    // Opened again from the menu after a card was added: the new card shows.
    writeCards(folder.path(), {{.name = "БОЛТ М8", .ost = 7, .ocn = 12.5}, {.name = "ШАЙБА", .ost = 2, .ocn = 1}});
    // The menu item must read the file again. The sum is now 7 × 12,50 + 2 × 1 = 89,50 and the
    // quantity 7 + 2 = 9; the grid shrinks from five rows to four.
    Form1->N6->trigger();
    EXPECT_EQ(modallyShown.size(), 2u);
    EXPECT_EQ(Form2->StringGrid1->rowCount(), 4);
    EXPECT_EQ(Form2->StringGrid1->cell(5, 2), "ШАЙБА");
    EXPECT_EQ(Form2->StringGrid1->cell(5, 3), "Итого: карточек 2 на сумму 89,50");
    EXPECT_EQ(Form2->StringGrid1->cell(11, 3), "9");
}

TEST_F(BalancesList, AMissingCardFileIsAnErrorAndTheListIsNotShown)
{
    // SetUp wrote the catalog alone, so OSGP.DBF does not exist here.
    Form1->BitBtn2->click();
    EXPECT_EQ(recorder.errors().size(), 1u);
    EXPECT_TRUE(modallyShown.empty());
    EXPECT_FALSE(Form2->isVisible());
}

// A card saved from a catalog record with a blank order code: the list shows
// it with an empty cell.
TEST_F(BalancesList, ABlankOrderCodeShowsAsAnEmptyCell)
{
    // The empty order code of the second card is stored as a blank field, with ordinary cards on
    // both sides to show that the filling goes on past it.
    writeCards(folder.path(), {{.name = "БОЛТ М8", .ost = 7, .ocn = 12.5, .card = "12"},
                               {.name = "ГАЙКА М8", .ost = 20, .ocn = 3, .card = "13", .kzk = ""},
                               {.name = "АНКЕР", .ost = 1, .ocn = 100, .card = "14"}});
    Form1->BitBtn2->click();
    EXPECT_TRUE(recorder.entries().empty()) << recorder.entries().front().text.toStdString();
    ASSERT_EQ(modallyShown, std::vector<ui::Form*>{Form2});
    const ui::StringGrid& grid = *Form2->StringGrid1;
    ASSERT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(gridRow(grid, 2),
              (QStringList{"13", "03", "31.01.2024", "", "ЧТО-1", "ГАЙКА М8", "3", "1,25", "1", "72", "шт", "20"}));
    EXPECT_EQ(grid.cell(5, 3), "АНКЕР");
}

// A value that does not convert stops the filling, named in Russian; the
// rows written stay and the list is not shown.
TEST_F(BalancesList, AValueThatDoesNotConvertStopsTheFillingRowsWrittenStay)
{
    writeCards(folder.path(), {{.name = "БОЛТ М8", .ost = 7, .ocn = 12.5, .card = "12"},
                               {.name = "ГАЙКА М8", .ost = 20, .ocn = 3, .card = "13"},
                               {.name = "АНКЕР", .ost = 1, .ocn = 100, .card = "14"}});
    // Record 1 counts from 0, so it is the second card, and the message below calls it record 2.
    // The word is encoded as windows-1251, and the message must spell it back in readable letters.
    overwriteField(folder.file("OSGP.DBF"), 1, "OCN", QStringEncoder("windows-1251").encode(u"нет"));
    Form1->BitBtn2->click();
    EXPECT_EQ(recorder.errors(),
              std::vector<QString>{"Поле OCN таблицы OSGP.DBF (запись 2): значение «нет» не является числом."});
    EXPECT_TRUE(modallyShown.empty());
    const ui::StringGrid& grid = *Form2->StringGrid1;
    // The header and a row for each of the three cards: the grid already has its full height when
    // the second card fails, but no totals row has been added.
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.cell(11, 1), "7");
    // Columns of the failing row read before the price are written.
    EXPECT_EQ(grid.cell(5, 2), "ГАЙКА М8");
    // The price cell stays empty, so the text that failed to convert does not reach the grid.
    EXPECT_EQ(grid.cell(6, 2), "");
}

// ------------------------------------------------------- statement window

using StatementWindow = ReportWindows;

TEST_F(StatementWindow, HeaderAndWidthsAreSetAtCreation)
{
    const ui::StringGrid& grid = *Form6->StringGrid1;
    EXPECT_EQ(grid.colCount(), 9);
    EXPECT_EQ(gridRow(grid, 0),
              (QStringList{"Наименование ЧТО", "Остаток начальный", "Сумма нач.ост.", "Приход", "Сумма прихода",
                           "Расход", "Сумма расхода", "Остаток выходной", "Сумма вых.ост."}));
    const int widths[] = {304, 110, 85, 60, 85, 60, 85, 100, 85};
    for (int col = 0; col < 9; ++col)
        EXPECT_EQ(grid.colWidth(col), widths[col]) << col;
    // The search starts at the first product row in a newly created window; the search tests below
    // count on this.
    EXPECT_EQ(TForm6::searchPosition(), 1);
    // No storekeeper is chosen at the start, which the test of the storekeeper statement relies
    // on.
    EXPECT_EQ(Form6->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(Form6->ComboBox1->count(), 5);
}

TEST_F(StatementWindow, TheFullStatementIsShownNotModallyAndASecondBuildReplacesALongerGrid)
{
    // One product with a balance and two receipts, and two with issues alone. The receipts 5 and 3
    // must be added up to 8 and valued at the card's price 12,5, which gives 100.
    StatementTables tables;
    tables.cards = {{.name = "БОЛТ", .ost = 10, .ocn = 12.5}};
    tables.receipts = {{.name = "БОЛТ", .nkol = 5}, {.name = "БОЛТ", .nkol = 3}};
    tables.issues = {{.name = "ГАЙКА", .kol = 2, .ocn = 3}, {.name = "ШАЙБА", .kol = 1, .ocn = 1}};
    writeStatementTables(folder.path(), tables);

    Form1->BitBtn7->click();
    EXPECT_TRUE(recorder.entries().empty()) << recorder.entries().front().text.toStdString();
    EXPECT_TRUE(modallyShown.empty());
    EXPECT_TRUE(Form6->isVisible());
    // The runner has not been called, so visibility alone shows that the window opened.
    EXPECT_FALSE(Form6->isShownModally());
    const ui::StringGrid& grid = *Form6->StringGrid1;
    ASSERT_EQ(grid.rowCount(), 5);
    // Closing is opening plus receipts less issues: 10 + 8 − 0 = 18, and 125 + 100 = 225.
    EXPECT_EQ(gridRow(grid, 1), (QStringList{"БОЛТ", "10", "125", "8", "100", "0", "0", "18", "225"}));
    EXPECT_EQ(grid.cell(0, 2), "ГАЙКА");
    // The totals row leaves the quantity columns empty and adds the sums: issues 2 × 3 + 1 × 1 =
    // 7, closing 225 − 6 − 1 = 218.
    EXPECT_EQ(gridRow(grid, 4), (QStringList{"Итого:", "", "125", "", "100", "", "7", "", "218"}));

    // The main window still takes input: a second build from the statement
    // window's own button, now over one product, replaces the whole grid.
    tables.issues.clear();
    writeStatementTables(folder.path(), tables);
    Form6->Button1->click();
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_TRUE(Form6->isVisible());
    // From five rows to three: the two products known from issues alone are gone together with
    // their records.
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(gridRow(grid, 2), (QStringList{"Итого:", "", "125", "", "100", "", "0", "", "225"}));
    // The rows the shorter statement hides hold nothing of the earlier one.
    for (int r = 3; r <= 4; ++r)
        EXPECT_EQ(gridRow(grid, r), QStringList(9, QString())) << r;
}

// A figure wider than its column widens the column; a narrow statement
// after it gives the columns their widths back.
TEST_F(StatementWindow, ColumnsWidenToShowEveryFigureWhole)
{
    StatementTables tables;
    // Both figures fill their fields completely, five digits in OST and twelve characters in OCN,
    // so their product is about the largest opening sum one card can give: 99999 × 999999999,99 =
    // 99998999999000,01.
    tables.cards = {{.name = "БОЛТ", .ost = 99999, .ocn = 999999999.99}};
    tables.issues = {{.name = "БОЛТ", .kol = 1234567.891, .ocn = 1}};
    writeStatementTables(folder.path(), tables);
    Form1->BitBtn7->click();
    const ui::StringGrid& grid = *Form6->StringGrid1;
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.cell(2, 1), "99998999999000,01");
    EXPECT_EQ(grid.cell(5, 1), "1234567,891");
    // Measured with the grid's own font, so the check holds whatever font the machine really uses.
    const QFontMetrics metrics(grid.font());
    for (int col = 1; col < 9; ++col) {
        for (int row = 1; row < 3; ++row) {
            const QString text = grid.cell(col, row);
            // Each figure needs its text width and six pixels more, the totals row included.
            // Column 0 is left out of the loop, as names do not widen it.
            EXPECT_GE(grid.colWidth(col), metrics.horizontalAdvance(text) + 6) << col << " " << text.toStdString();
        }
    }
    // Without this check the loop above could pass with columns that had not changed at all.
    EXPECT_GT(grid.colWidth(2), 85);
    EXPECT_EQ(grid.colWidth(0), 304);  // the names keep theirs

    tables.cards = {{.name = "БОЛТ", .ost = 1, .ocn = 2}};
    tables.issues.clear();
    writeStatementTables(folder.path(), tables);
    Form6->Button1->click();
    // The widths set at creation, and not those of the previous statement, are the base of each
    // new build.
    const int widths[] = {304, 110, 85, 60, 85, 60, 85, 100, 85};
    for (int col = 0; col < 9; ++col)
        EXPECT_EQ(grid.colWidth(col), widths[col]) << col;
}

TEST_F(StatementWindow, AnErrorLeavesThePartialGridAndDoesNotShowTheWindow)
{
    StatementTables tables;
    tables.issues = {{.name = "ГАЙКА", .kol = 2, .ocn = 3}};
    writeStatementTables(folder.path(), tables);
    // Must follow the writing, which lays this table down in any case: only the card and receipt
    // tables have a switch for being absent.
    QFile::remove(folder.file(QStringLiteral("ARA.DBF")));  // the shops' handovers are missing
    // An earlier statement of two products and its totals row.
    ui::StringGrid& grid = *Form6->StringGrid1;
    // Filled by hand rather than by a first build, so the old content is known: a header, two
    // product rows and a totals row.
    grid.setRowCount(4);
    grid.setCell(0, 1, "БОЛТ");
    grid.setCell(0, 3, "Итого:");
    Form1->BitBtn7->click();
    EXPECT_EQ(recorder.errors().size(), 1u);
    EXPECT_FALSE(Form6->isVisible());
    // The header row is not wiped with the rest.
    EXPECT_EQ(grid.cell(0, 0), "Наименование ЧТО");
    // The build stopped before it counted its products: the earlier rows are
    // still there, emptied.
    EXPECT_EQ(grid.rowCount(), 4);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(gridRow(grid, r), QStringList(9, QString())) << r;
}

// Before the first balance save and the first receipt there is neither
// OSGP.DBF nor Prin.dbf: the statement shows what the other tables hold.
TEST_F(StatementWindow, ANewDataFolderHasAStatement)
{
    StatementTables tables;
    // With no card and no receipt, all that is known of the product is its issue of 2 at price 3.
    tables.issues = {{.name = "ГАЙКА", .kol = 2, .ocn = 3}};
    tables.withReceiptsTable = false;
    tables.withCardsTable = false;
    writeStatementTables(folder.path(), tables);
    Form1->BitBtn7->click();
    EXPECT_TRUE(recorder.entries().empty()) << recorder.entries().front().text.toStdString();
    EXPECT_TRUE(Form6->isVisible());
    const ui::StringGrid& grid = *Form6->StringGrid1;
    ASSERT_EQ(grid.rowCount(), 3);
    // Opening and receipts read 0, and the closing balance goes below zero: 0 − 2 = −2 and 0 − 6 =
    // −6. A negative balance is shown as it is.
    EXPECT_EQ(gridRow(grid, 1), (QStringList{"ГАЙКА", "0", "0", "0", "0", "2", "6", "-2", "-6"}));
    Form6->ComboBox1->setCurrentIndex(0);
    Form6->Image2->click();
    EXPECT_TRUE(recorder.entries().empty());
    // The same data for one storekeeper leaves the opening and receipt cells empty where the full
    // statement shows 0.
    EXPECT_EQ(gridRow(grid, 1), (QStringList{"ГАЙКА", "", "", "", "", "2", "6", "-2", "-6"}));
}

// A price of another system's table that is no number: the build stops with
// a message that names the field, the table and the record, the value as the
// table's code page spells it.
TEST_F(StatementWindow, APriceThatIsNoNumberIsNamedWithItsRecord)
{
    StatementTables tables;
    // Sixteen good records come first, so the failing one lies well inside the table and its
    // number in the message cannot be right by chance.
    for (int k = 0; k < 16; ++k)
        tables.issues.push_back({.name = "ГАЙКА", .kol = 1, .ocn = 3});
    tables.issues.push_back({.name = "ШАЙБА", .kol = 2, .ocn = 1});
    writeStatementTables(folder.path(), tables);
    // Index 16 is the seventeenth record, since overwriteField counts from 0 and the message from
    // 1.
    overwriteField(folder.file("RAS.dbf"), 16, "OCN", QStringEncoder("windows-1251").encode(u"нет"));
    Form1->BitBtn7->click();
    EXPECT_EQ(recorder.errors(),
              std::vector<QString>{"Поле OCN таблицы RAS.dbf (запись 17): значение «нет» не является числом."});
    const ui::StringGrid& grid = *Form6->StringGrid1;
    // The sixteen issues of 1 at price 3 are already summed up: 16 pieces and 48 in money.
    EXPECT_EQ(gridRow(grid, 1), (QStringList{"ГАЙКА", "0", "0", "0", "0", "16", "48", "-16", "-48"}));
    // The failing product has its quantities but no sums: the build fills the quantity columns
    // before it reaches the price that stops it.
    EXPECT_EQ(gridRow(grid, 2), (QStringList{"ШАЙБА", "0", "", "0", "", "2", "", "-2", ""}));
}

TEST_F(StatementWindow, TheStorekeeperStatementNeedsAStorekeeper)
{
    StatementTables tables;
    // Each storekeeper has one card. The issue of a third product belongs to no card, so it shows
    // what the storekeeper statement does with products it cannot assign.
    tables.cards = {{.name = "БОЛТ", .ost = 100, .ocn = 2, .storekeeper = 2},
                    {.name = "ГАЙКА", .ost = 50, .ocn = 1, .storekeeper = 1}};
    tables.issues = {{.name = "ШАЙБА", .kol = 5, .ocn = 1}};
    writeStatementTables(folder.path(), tables);
    const ui::StringGrid& grid = *Form6->StringGrid1;

    Form6->Image2->click();  // nothing chosen: nothing happens
    EXPECT_TRUE(recorder.entries().empty());
    // The count the grid has from its creation: the header and one empty row.
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.cell(0, 1), "");

    // Index 1 is storekeeper 2, as the list starts with storekeeper 1.
    Form6->ComboBox1->setCurrentIndex(1);
    Form6->Image2->click();
    EXPECT_TRUE(recorder.entries().empty()) << recorder.entries().front().text.toStdString();
    EXPECT_FALSE(Form6->isVisible());  // it shows nothing by itself
    ASSERT_EQ(grid.rowCount(), 4);
    // The receipt columns are empty rather than 0, while the issue columns do show 0.
    EXPECT_EQ(gridRow(grid, 1), (QStringList{"БОЛТ", "100", "200", "", "", "0", "0", "100", "200"}));
    // ШАЙБА appears although no storekeeper holds a card for it; ГАЙКА, a card of storekeeper 1
    // without issues, does not appear.
    EXPECT_EQ(gridRow(grid, 2), (QStringList{"ШАЙБА", "", "", "", "", "5", "5", "-5", "-5"}));
    // The closing sum is 200 − 5 = 195.
    EXPECT_EQ(gridRow(grid, 3), (QStringList{"Итого:", "", "200", "", "0", "", "5", "", "195"}));
    EXPECT_EQ(Form6->ComboBox1->currentIndex(), 1);
}

// The name search over a grid of product names and the totals row.
class StatementSearch : public ReportWindows {
protected:
    // The base set-up must run first, because it creates the window shown here.
    void SetUp() override
    {
        ReportWindows::SetUp();
        Form6->showNonModal();
    }
    // `count` product rows named "ГАЙКА n", with the given names at their rows.
    void setNames(int count, const std::vector<std::pair<int, QString>>& names)
    {
        // Fills the grid directly, without tables or a build. The row count is the products plus
        // two, for the header and the totals row. The given names go in after the default ones and
        // replace them, and the default names contain none of the words searched for.
        ui::StringGrid& grid = *Form6->StringGrid1;
        grid.setRowCount(count + 2);
        for (int r = 1; r <= count; ++r)
            grid.setCell(0, r, QStringLiteral("ГАЙКА %1").arg(r));
        for (const auto& [row, name] : names)
            grid.setCell(0, row, name);
        grid.setCell(0, count + 1, QStringLiteral("Итого:"));
    }
};

// One press of the search button and the state it must leave. A step starts from the position the
// previous step left, so the order of the steps matters.
struct SearchStep {
    QString text;
    // Empty means that no question may appear. True continues below the last hit, false begins
    // again at row 1.
    std::optional<bool> answer;  // the question is expected, answered so
    int row;                     // current row afterwards
    int top;                     // top row afterwards
    int position;                // search position afterwards
    bool miss = false;           // "Поиск не дал результата."
};

// A fresh grid and a chain of searches on it; `what` names the case in a failure.
struct SearchCase {
    const char* what;
    int count;
    std::vector<std::pair<int, QString>> names;
    std::vector<SearchStep> steps;
};

TEST_F(StatementSearch, FindsRowsAsTheSearchRulesSay)
{
    // In the first case the search hits row 5 and stores 5; the answer OK looks from row 6 and
    // hits 7. After a miss the current row is the totals row, 41 for 40 products, and the position
    // is 1 again, so the next search asks nothing. In the small letters case row 10 is hit first
    // although row 3 holds the word too; continued, nothing is left below 10 and the second pass
    // finds row 3.
    const SearchCase cases[] = {
        {"a hit in row 5 continued with ОК goes on from row 6",
         40,
         {{5, "БОЛТ М8"}, {7, "БОЛТ М10"}},
         {{"болт", {}, 5, 4, 5}, {"болт", true, 7, 6, 7}}},
        {"a hit in row 5 answered with Отмена starts again at row 1",
         40,
         {{5, "БОЛТ М8"}, {7, "БОЛТ М10"}},
         {{"болт", {}, 5, 4, 5}, {"болт", false, 5, 4, 5}}},
        {"a hit in row 1 asks nothing and finds row 1 again",
         40,
         {{1, "БОЛТ"}, {9, "БОЛТ"}},
         {{"болт", {}, 1, 1, 1}, {"болт", {}, 1, 1, 1}}},
        {"the totals row is never a hit", 40, {}, {{"Итого", {}, 41, 1, 1, true}}},
        {"a name in small letters is found only by the second pass",
         40,
         {{3, "болт м6"}, {10, "БОЛТ М10"}},
         {{"болт", {}, 10, 9, 10}, {"болт", true, 3, 2, 3}}},
        {"continued after the last product row the second pass looks from row 1",
         40,
         {{40, "БОЛТ"}},
         {{"БОЛТ", {}, 40, 39, 40}, {"БОЛТ", true, 40, 39, 40}}},
        {"a miss sets the position back to 1",
         40,
         {{5, "БОЛТ"}},
         {{"болт", {}, 5, 4, 5}, {"шуруп", true, 41, 1, 1, true}, {"болт", {}, 5, 4, 5}}},
        {"a grid without product rows never finds anything", 0, {}, {{"а", {}, 1, 1, 1, true}}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // New windows bring the search position back to 1; otherwise a case would open with the
        // question left over from the case before.
        startWindows();
        Form6->showNonModal();
        setNames(c.count, c.names);
        // Taken after startWindows, because the grid of the earlier window no longer serves.
        ui::StringGrid& grid = *Form6->StringGrid1;
        // How far down the grid can scroll: a row near the end cannot get the
        // row above it to the top.
        grid.setTopRow(grid.rowCount());
        // The grid was asked for a top row beyond its end, so what it reports now is the furthest
        // it can scroll on this screen.
        const int lowestTop = grid.topRow();
        grid.setTopRow(1);
        for (const SearchStep& step : c.steps) {
            SCOPED_TRACE(step.text.toStdString());
            // Makes the counts below belong to this step alone.
            recorder.clear();
            // The answer must be waiting before the click, since the question comes up inside it.
            if (step.answer)
                recorder.queueAnswer(*step.answer);
            // Scrolled to the right on purpose, so that the check for column 0 below proves that
            // the search scrolls back to the names.
            grid.setLeftCol(3);
            Form6->Edit2->setText(step.text);
            Form6->Image1->click();
            // An unexpected question fails here as surely as a missing one.
            EXPECT_EQ(recorder.questions().size(), step.answer ? 1u : 0u);
            if (step.answer && !recorder.questions().empty()) {
                EXPECT_EQ(recorder.questions()[0], QStringLiteral("Продолжить поиск \"OK\", начать новый \"Cancel\""));
            }
            EXPECT_EQ(recorder.infos(),
                      step.miss ? std::vector<QString>{"Поиск не дал результата."} : std::vector<QString>{});
            EXPECT_EQ(grid.row(), step.row);
            // A hit stands one row below the top, so the row before it stays in view. For row 40
            // of 40 the wanted top 39 may not be reachable, and the limit measured above applies.
            EXPECT_EQ(grid.topRow(), std::min(step.top, lowestTop));
            EXPECT_EQ(grid.leftCol(), 0);
            EXPECT_EQ(TForm6::searchPosition(), step.position);
        }
    }
}

TEST_F(StatementSearch, AnEmptyTextDoesNothing)
{
    setNames(40, {{5, "БОЛТ"}});
    Form6->Edit2->setText("болт");
    Form6->Image1->click();
    // A real hit first, so that the position differs from its starting value of 1 and a reset
    // would be noticed.
    ASSERT_EQ(TForm6::searchPosition(), 5);
    // The current row is moved away from the hit: the empty search must neither jump back to row 5
    // nor scroll.
    Form6->StringGrid1->setCurrent(0, 20);
    const int top = Form6->StringGrid1->topRow();
    Form6->Edit2->clear();
    Form6->Image1->click();
    // Neither the question about continuing nor the message about a miss may come, although a
    // position above 1 is stored.
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_EQ(Form6->StringGrid1->row(), 20);
    EXPECT_EQ(Form6->StringGrid1->topRow(), top);
    EXPECT_EQ(TForm6::searchPosition(), 5);
}

TEST_F(StatementSearch, EnterInTheSearchTextRunsTheSearch)
{
    setNames(40, {{12, "БОЛТ"}});
    Form6->Edit2->setText("болт");
    // No button is clicked here; the key in the text field alone has to start the search.
    QTest::keyClick(Form6->Edit2, Qt::Key_Return);
    EXPECT_EQ(Form6->StringGrid1->row(), 12);
    EXPECT_EQ(TForm6::searchPosition(), 12);
}

// ------------------------------------------------------------ card-file index

class CardIndex : public ReportWindows {
protected:
    void SetUp() override
    {
        ReportWindows::SetUp();
        // Four cards belong to storekeeper 1 and one to storekeeper 2. Of the names, one is in
        // small letters and one has the searched word in its middle, so the cases below can tell a
        // search anywhere in the name from one at its beginning.
        writeCards(folder.path(), {{.name = "БОЛТ М8", .ost = 7, .ocn = 12.5, .storekeeper = 1, .card = "12"},
                                   {.name = "ГАЙКА М8", .ost = 2, .ocn = 3, .storekeeper = 1, .card = "13"},
                                   {.name = "болт м6", .ost = 1, .ocn = 2, .storekeeper = 1, .card = "14"},
                                   {.name = "БОЛТ М10", .ost = 4, .ocn = 5, .storekeeper = 2, .card = "15"},
                                   {.name = "ШАЙБА БОЛТОВАЯ", .ost = 9, .ocn = 1, .storekeeper = 1, .card = "16"}});
    }
    // The cards the result grid shows, as "card name".
    QStringList shown()
    {
        // Brings the grid up to date with its data source before it is read, so the caller sees
        // the present result and not an earlier drawing.
        Form3->DBGrid1->refresh();
        QStringList cards;
        // Column 0 is the card number and column 1 the name; a grid without an open query gives an
        // empty list.
        for (int r = 0; r < Form3->DBGrid1->shownRecordCount(); ++r)
            cards << Form3->DBGrid1->cellText(0, r) + u' ' + Form3->DBGrid1->cellText(1, r);
        return cards;
    }
    // Storekeepers count from 1 and the list entries from 0. The button is clicked last, when the
    // storekeeper, the kind of search and the text are all set.
    void search(int storekeeper, bool byCard, const QString& text)
    {
        Form3->ComboBox1->setCurrentIndex(storekeeper - 1);
        (byCard ? Form3->RadioButton1 : Form3->RadioButton2)->setChecked(true);
        Form3->Edit1->setText(text);
        Form3->Image1->click();
    }
    // Reads the table with the Python library dbfread rather than the program's own code, so a
    // deletion is checked in the file itself. The library passes over records marked as deleted.
    QStringList cardsInFile()
    {
        const QString out = runPython(QStringLiteral("import dbfread, sys\n"
                                                     "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
                                                     "    print(r['NKART'])\n"),
                                      {folder.file(QStringLiteral("OSGP.DBF"))});
        return out.split(u'\n', Qt::SkipEmptyParts);
    }
};

// Three ways to ask for cards with no storekeeper chosen: the picture button, Enter in the text
// and the button for all cards. Each gives one message, compared in this order, and none opens a
// window or fills the grid.
TEST_F(CardIndex, WithoutAStorekeeperEachButtonSaysSo)
{
    Form3->Edit1->setText("12");
    Form3->Image1->click();
    QTest::keyClick(Form3->Edit1, Qt::Key_Return);
    Form3->BitBtn2->click();
    EXPECT_EQ(recorder.infos(), (std::vector<QString>{"Выберите сначала кладовщика", "Выберите сначала кладовщика",
                                                      "Выбирете сначала кладовщика"}));
    EXPECT_TRUE(modallyShown.empty());
    EXPECT_TRUE(shown().isEmpty());
}

// The expected cards stand in the order of the records in the file, which the comparison also
// checks.
struct CardSearchCase {
    const char* what;
    int storekeeper;
    bool byCard;
    QString text;
    QStringList found;
};

TEST_F(CardIndex, FindsTheChosenStorekeepersCards)
{
    // All cases run in one window, so each result must replace the one before it; the cases that
    // find nothing also show that the grid is emptied. A card number is compared as text: "012"
    // does not find card 12.
    const CardSearchCase cases[] = {
        {"card number", 1, true, "12", {"12 БОЛТ М8"}},
        {"card number compared exactly", 1, true, "012", {}},
        {"another storekeeper's card", 1, true, "15", {}},
        {"the same card for its own storekeeper", 2, true, "15", {"15 БОЛТ М10"}},
        {"name in small letters finds every spelling",
         1,
         false,
         "болт",
         {"12 БОЛТ М8", "14 болт м6", "16 ШАЙБА БОЛТОВАЯ"}},
        {"name in capitals finds every spelling", 1, false, "БОЛТ М", {"12 БОЛТ М8", "14 болт м6"}},
        {"name of another storekeeper", 2, false, "болт", {"15 БОЛТ М10"}},
        {"empty name lists every card of the storekeeper",
         1,
         false,
         "",
         {"12 БОЛТ М8", "13 ГАЙКА М8", "14 болт м6", "16 ШАЙБА БОЛТОВАЯ"}},
        {"a storekeeper without cards", 4, false, "", {}},
    };
    for (const CardSearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        search(c.storekeeper, c.byCard, c.text);
        // Finding no card is no error and gives no message.
        EXPECT_TRUE(recorder.entries().empty());
        EXPECT_EQ(shown(), c.found);
    }
}

// Names stored in any letter case are found by the text typed in any other:
// both are compared in capitals by the Windows Cyrillic rules; the typed
// text is taken as it is, wildcards of the dialect included.
TEST_F(CardIndex, FindsNamesInAnyLetterCase)
{
    // Replaces the cards from SetUp. Three names for storekeeper 2 differ in letter case, and
    // КОРПУС of storekeeper 3 shows that matching any case does not reach over to another
    // storekeeper.
    writeCards(folder.path(), {{.name = "Корпус", .ost = 1, .ocn = 1, .storekeeper = 2, .card = "21"},
                               {.name = "болт анкерный", .ost = 1, .ocn = 1, .storekeeper = 2, .card = "22"},
                               {.name = "ёрш 100%", .ost = 1, .ocn = 1, .storekeeper = 2, .card = "23"},
                               {.name = "КОРПУС", .ost = 1, .ocn = 1, .storekeeper = 3, .card = "24"}});
    // The underscore case is the telling one: read as a pattern, "к_рп" would match Корпус, so an
    // empty result shows that the text is taken literally. "0%" would find card 23 under either
    // reading.
    const CardSearchCase cases[] = {
        {"small letters", 2, false, "корп", {"21 Корпус"}},
        {"capitals", 2, false, "КОРП", {"21 Корпус"}},
        {"a stored name in small letters", 2, false, "Болт Анк", {"22 болт анкерный"}},
        {"ё", 2, false, "ЁРШ", {"23 ёрш 100%"}},
        {"a percent sign is itself", 2, false, "0%", {"23 ёрш 100%"}},
        {"an underscore is itself", 2, false, "к_рп", {}},
        {"another storekeeper's spelling", 3, false, "корпус", {"24 КОРПУС"}},
    };
    for (const CardSearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        search(c.storekeeper, c.byCard, c.text);
        EXPECT_TRUE(recorder.entries().empty());
        EXPECT_EQ(shown(), c.found);
    }
}

TEST_F(CardIndex, EnterInTheSearchTextRunsTheSearch)
{
    Form3->ComboBox1->setCurrentIndex(0);
    Form3->Edit1->setText("13");
    QTest::keyClick(Form3->Edit1, Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList{"13 ГАЙКА М8"});
}

TEST_F(CardIndex, AllCardsOfTheStorekeeperGoToTheBalancesList)
{
    // Leaves a search result in the grid, so the test can see that the list for another
    // storekeeper clears it.
    search(1, true, "12");
    ASSERT_EQ(shown().size(), 1);
    std::vector<QStringList> rows;
    bool detached = false;
    onModal = [&](ui::Form*) {
        // Noted during the showing, since the grid has its data source back by the time the click
        // returns.
        detached = Form3->DBGrid1->dataSource() == nullptr;
        for (int r = 0; r < Form2->StringGrid1->rowCount(); ++r)
            rows.push_back(gridRow(*Form2->StringGrid1, r));
    };
    Form3->ComboBox1->setCurrentIndex(1);
    Form3->BitBtn2->click();
    EXPECT_TRUE(recorder.entries().empty());
    ASSERT_EQ(modallyShown, std::vector<ui::Form*>{Form2});
    EXPECT_TRUE(detached);
    // The header, the single card of storekeeper 2 and the totals row, with 4 × 5 = 20,00.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "№ карт.");
    EXPECT_EQ(rows[1],
              (QStringList{"15", "03", "31.01.2024", "К1", "ЧТО-1", "БОЛТ М10", "5", "1,25", "2", "72", "шт", "4"}));
    EXPECT_EQ(rows[2][BalancesName], "Итого: карточек 1 на сумму 20,00");
    EXPECT_EQ(rows[2][BalancesQuantity], "4");
    // Afterwards the grid follows the data source again and shows nothing.
    EXPECT_EQ(Form3->DBGrid1->dataSource(), Form1->DataSource1);
    // The query that the grid and the list share must be closed again, or the index would show the
    // cards read for the list.
    EXPECT_FALSE(Form1->Query1->isOpen());
    EXPECT_TRUE(shown().isEmpty());

    // A storekeeper without cards: the header row alone.
    Form3->ComboBox1->setCurrentIndex(4);
    Form3->BitBtn2->click();
    EXPECT_EQ(modallyShown.size(), 2u);
    EXPECT_EQ(Form2->StringGrid1->rowCount(), 1);
}

TEST_F(CardIndex, AllCardsShowABlankOrderCodeAsAnEmptyCell)
{
    // This list is filled by another button than the balances list, so the blank order code is
    // checked on this path too.
    writeCards(folder.path(), {{.name = "БОЛТ М8", .ost = 7, .ocn = 12.5, .storekeeper = 3, .card = "12", .kzk = ""}});
    Form3->ComboBox1->setCurrentIndex(2);
    Form3->BitBtn2->click();
    EXPECT_TRUE(recorder.entries().empty());
    ASSERT_EQ(modallyShown, std::vector<ui::Form*>{Form2});
    EXPECT_EQ(gridRow(*Form2->StringGrid1, 1),
              (QStringList{"12", "03", "31.01.2024", "", "ЧТО-1", "БОЛТ М8", "12,5", "1,25", "3", "72", "шт", "7"}));
}

TEST_F(CardIndex, AnUnreadableCardEndsTheListButTheGridIsAttachedAgain)
{
    writeCards(folder.path(), {{.name = "БОЛТ М8", .ost = 7, .ocn = 12.5, .storekeeper = 3, .card = "12"}});
    // The balance "7x" is no number, which makes the filling fail after the grid has been detached
    // from its data source.
    overwriteField(folder.file("OSGP.DBF"), 0, "OST", "7x");
    Form3->ComboBox1->setCurrentIndex(2);
    Form3->BitBtn2->click();
    EXPECT_EQ(recorder.errors().size(), 1u);
    EXPECT_TRUE(modallyShown.empty());
    // Detaching has to be undone on the error path as well; otherwise later searches would fill a
    // grid that shows nothing.
    EXPECT_EQ(Form3->DBGrid1->dataSource(), Form1->DataSource1);
    EXPECT_FALSE(Form1->Query1->isOpen());
}

TEST_F(CardIndex, WithoutACardFileASearchShowsNothingAndTheListIsNotShown)
{
    search(1, false, "БОЛТ");
    // Three cards on show first, so that the empty grid checked below is a change and not the
    // starting state.
    ASSERT_EQ(shown().size(), 3);
    QFile::remove(folder.file(QStringLiteral("OSGP.DBF")));

    // Both kinds of search must report the missing table once and drop the earlier result.
    for (bool byCard : {true, false}) {
        recorder.clear();
        search(1, byCard, "12");
        EXPECT_EQ(recorder.errors().size(), 1u);
        EXPECT_TRUE(shown().isEmpty());
    }

    recorder.clear();
    // The third way to the table, the list for a storekeeper, must also leave the grid attached
    // and the query closed after its error.
    Form3->BitBtn2->click();
    EXPECT_EQ(recorder.errors().size(), 1u);
    EXPECT_TRUE(modallyShown.empty());
    EXPECT_EQ(Form3->DBGrid1->dataSource(), Form1->DataSource1);
    EXPECT_FALSE(Form1->Query1->isOpen());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(CardIndex, CtrlDeleteRemovesTheCurrentCardOnOk)
{
    search(1, false, "БОЛТ");
    ASSERT_EQ(shown(), (QStringList{"12 БОЛТ М8", "14 болт м6", "16 ШАЙБА БОЛТОВАЯ"}));
    Form3->show();
    ui::DataGrid& grid = *Form3->DBGrid1;
    grid.setFocus();
    // The third record shown is card 16, the fifth in the file: the deletion must go by the record
    // behind the row and not by the row's number.
    grid.setCurrentIndex(grid.model()->index(2, 0));
    ASSERT_EQ(grid.currentRecord(), 2);

    // Cancel comes first: the question is asked, but the file keeps all five cards.
    recorder.queueAnswer(false);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(recorder.questions(), std::vector<QString>{"Удалить карточку № 16 «ШАЙБА БОЛТОВАЯ»?"});
    EXPECT_EQ(cardsInFile(), (QStringList{"12", "13", "14", "15", "16"}));

    recorder.clear();
    recorder.queueAnswer(true);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(recorder.questions(), std::vector<QString>{"Удалить карточку № 16 «ШАЙБА БОЛТОВАЯ»?"});
    EXPECT_TRUE(recorder.errors().empty());
    // Checked in the file, so a card merely dropped from the view would not pass; card 15 of the
    // other storekeeper is still there.
    EXPECT_EQ(cardsInFile(), (QStringList{"12", "13", "14", "15"}));
    // The grid follows the deletion without a new search.
    EXPECT_EQ(shown(), (QStringList{"12 БОЛТ М8", "14 болт м6"}));
}

TEST_F(CardIndex, TheNameColumnFollowsTheWindowWidth)
{
    Form3->show();
    // The window gets its real size through events, so they are run before the size is read and
    // again after it is changed.
    QApplication::processEvents();
    const QSize size = Form3->clientSize();
    Form3->setClientSize(size.width() + 100, size.height());
    QApplication::processEvents();
    EXPECT_EQ(Form3->DBGrid1->width(), 598);
    // The grid is 598 wide after growing with the window, and all but 93 of that belongs to the
    // name column.
    EXPECT_EQ(Form3->DBGrid1->colWidth(1), 598 - 93);
}

}  // namespace

// A statement of more products than a 16-bit number counts: a continued search
// goes on below the hit instead of from a wrapped-around row.
TEST_F(StatementSearch, ContinuesBelowAHitBeyondRow65535)
{
    // In 16 bits row 66000 would become 66000 − 65536 = 464; a search going on from there would
    // hit row 66000 a second time instead of reaching 69000.
    setNames(70000, {{66000, "БОЛТ М8"}, {69000, "БОЛТ М10"}});
    Form6->Edit2->setText("болт");
    Form6->Image1->click();
    ASSERT_EQ(TForm6::searchPosition(), 66000);
    recorder.queueAnswer(true);
    Form6->Image1->click();
    EXPECT_EQ(recorder.questions().size(), 1u);
    EXPECT_EQ(Form6->StringGrid1->row(), 69000);
    EXPECT_EQ(TForm6::searchPosition(), 69000);
}

// The statement window, the balances list and the receipt window can be made
// larger (never smaller than their layout) and maximised; the grid grows with
// the window until every column is in view, and the size and place are kept
// from one showing to the next, and for the next run.
TEST_F(ReportWindows, TheListWindowsGrowAndKeepTheirSizeAndPlace)
{
    // Stays in scope to the end of the test, since the second run below must find what the first
    // one kept.
    TemporarySettings settings;
    const QSize larger(700, 200);
    for (ui::Form* window : std::initializer_list<ui::Form*>{Form2, Form6, Form5}) {
        SCOPED_TRACE(window->objectName().toStdString());
        // The size at creation, before any showing, serves as the layout's own size and as the
        // lower limit.
        const QSize design = window->size();
        EXPECT_EQ(window->minimumSize(), design);
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Qt's value for a window without an upper limit, which maximising needs.
        EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        auto* grid = window->findChild<ui::StringGrid*>(QStringLiteral("StringGrid1"));
        ASSERT_NE(grid, nullptr);
        const QSize gridDesign = grid->size();
        int columns = 0;
        for (int col = 0; col < grid->colCount(); ++col)
            columns += grid->colWidth(col);
        // The receipt window is left out here, so its columns may already fit its layout; the
        // checks after growing cover all three windows.
        if (window != Form5) {
            EXPECT_GT(columns, gridDesign.width()) << "its layout shows every column already";
        }

        window->show();
        window->resize(design + larger);
        window->move(40, 30);
        QApplication::processEvents();
        // The grid takes up the whole growth of the window, 700 across and 200 down.
        EXPECT_EQ(grid->size(), gridDesign + larger);
        // The inner area is measured, without frame and scroll bar, because that is where the
        // columns have to fit.
        EXPECT_GE(grid->viewport()->width(), columns);
        const QRect placed = window->geometry();
        window->hide();
        // Put back to the layout's size while hidden; the showing that follows has to restore the
        // kept place, and cannot pass by having left the window alone.
        window->resize(design);
        window->show();  // as the window's own button shows it again
        QApplication::processEvents();
        EXPECT_EQ(window->geometry(), placed);
        window->hide();
    }
    // The next run of the program.
    startWindows();
    for (ui::Form* window : std::initializer_list<ui::Form*>{Form2, Form6, Form5}) {
        SCOPED_TRACE(window->objectName().toStdString());
        // Read before the showing, when the new window still has the size of its layout; the kept
        // size comes with show.
        const QSize design = window->size();
        window->show();
        QApplication::processEvents();
        EXPECT_EQ(window->size(), design + larger);
        window->hide();
    }
}

// ------------------------------------------------- movement card, pending

using ExplainWindows = ReportWindows;

namespace {

// The card window the window opened, if any.
MovementCardForm* cardOf(QWidget& window)
{
    // Finds the card through the window's children, so a card that belongs to another window is
    // not taken for this one's. The result is null before the first opening.
    return window.findChild<MovementCardForm*>();
}

}  // namespace

TEST_F(ExplainWindows, EnterAndDoubleClickOnAStatementRowOpenThatRowsCardEscClosesIt)
{
    StatementTables tables;
    // One product written in three ways, "БОЛТ", "болт" and "Болт", has to come together in a
    // single statement row and a single card.
    tables.cards = {{.name = "БОЛТ", .ost = 10, .ocn = 12.5, .card = QStringLiteral("7")}};
    tables.receipts = {{.name = "болт", .nkol = 5}};
    tables.issues = {{.name = "ГАЙКА", .kol = 2, .ocn = 3}, {.name = "Болт", .kol = 1.5, .ocn = 1}};
    writeStatementTables(folder.path(), tables);
    Form1->BitBtn7->click();
    ASSERT_TRUE(recorder.entries().empty()) << recorder.entries().front().text.toStdString();
    ui::StringGrid& grid = *Form6->StringGrid1;
    // Of the three spellings the row carries the one from the issues, and the card below takes it
    // over.
    ASSERT_EQ(grid.cell(0, 1), "Болт");
    ASSERT_EQ(grid.cell(0, 2), "ГАЙКА");

    Form6->activateWindow();
    grid.setFocus();
    // The second row is chosen, so a card that took the first product regardless would fail.
    grid.setCurrent(0, 2);
    QTest::keyClick(&grid, Qt::Key_Return);
    MovementCardForm* card = cardOf(*Form6);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->card().product, "ГАЙКА");
    // Just the first 28 characters are compared, up to the record number. ГАЙКА has no card in the
    // card file, so its price comes from the issue.
    EXPECT_EQ(card->Label2->text().left(28), "Цена 3,00 — расход, запись 1");

    // A double click on the first row: its card, the figures of the row.
    const QRect cell = grid.visualRect(grid.model()->index(1, 0));
    // A plain click comes first, as in a real double click, and makes the row current.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    // The same card window as before now holds the other product: it is filled anew, not opened a
    // second time.
    EXPECT_EQ(card->card().product, "Болт");
    // With a card in the file the price comes from there, not from the issue's own price of 1.
    EXPECT_EQ(card->card().priceSource, "карточка № 7");
    const ui::StringGrid& cardGrid = *card->StringGrid1;
    QStringList sections;
    for (int row = 1; row < cardGrid.rowCount(); ++row)
        sections << cardGrid.cell(CardSection, row);
    EXPECT_EQ(sections, (QStringList{"Цена", "Остаток начальный", "Приход", "Итого приход", "Расход", "Итого расход",
                                     "Итого сдача", "Остаток выходной"}));
    // The card ends with the closing balance, which must agree with the statement row it was
    // opened from, in money and in quantity: 10 + 5 − 1,5 = 13,5.
    EXPECT_EQ(cardGrid.cell(CardValue, cardGrid.rowCount() - 1), grid.cell(StatementClosingValue, 1));
    EXPECT_EQ(cardGrid.cell(CardQuantity, cardGrid.rowCount() - 1), grid.cell(StatementClosing, 1));

    // Esc closes the card, the statement stays.
    card->activateWindow();
    QTest::keyClick(card->StringGrid1, Qt::Key_Escape);
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(Form6->isVisible());

    // The totals row has no card.
    grid.setCurrent(0, grid.rowCount() - 1);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(recorder.entries().empty());

    // Every control of the card window has a Russian name.
    for (QWidget* w : {static_cast<QWidget*>(card->Label1), static_cast<QWidget*>(card->StringGrid1),
                       static_cast<QWidget*>(card->BitBtn1)})
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
}

TEST_F(ExplainWindows, TheStorekeepersStatementOpensTheStorekeepersCard)
{
    StatementTables tables;
    // The same product with both storekeepers but with different prices and balances, so a card
    // that mixed them would show at once.
    tables.cards = {{.name = "БОЛТ", .ost = 10, .ocn = 12.5, .storekeeper = 1},
                    {.name = "БОЛТ", .ost = 4, .ocn = 2, .storekeeper = 2, .card = QStringLiteral("9")}};
    tables.issues = {{.name = "БОЛТ", .kol = 1, .ocn = 1}};
    writeStatementTables(folder.path(), tables);
    // Called directly, with the storekeeper's number itself and not an index in the list.
    Form6->BuildStatement(2);
    Form6->OpenCard(1);
    MovementCardForm* card = cardOf(*Form6);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->card().priceSource, "карточка № 9");
    // The balance of storekeeper 2 alone, not 10 and not the sum 14.
    EXPECT_EQ(card->card().opening->text(u','), "4");
    EXPECT_EQ(card->StringGrid1->cell(CardValue, card->StringGrid1->rowCount() - 1),
              Form6->StringGrid1->cell(StatementClosingValue, 1));
}

TEST_F(ExplainWindows, TheCatalogsMenuOpensTheCardOfTheProductUnderIt)
{
    StatementTables tables;
    tables.issues = {{.name = "ГАЙКА", .kol = 2, .ocn = 3}};
    writeStatementTables(folder.path(), tables);
    Form1->StringGrid1->setRowCount(2);
    // Typed in small letters, while the table has capitals; the card must still find the product
    // and show the table's spelling.
    Form1->StringGrid1->setCell(1, 1, QStringLiteral("гайка"));
    Form1->StringGrid1->setCurrent(1, 1);
    // The actions are fetched once and triggered twice. The second time another name stands in the
    // cell, so the item has to read the cell when it is triggered.
    const QList<QAction*> items = Form1->StringGrid1->contextActions();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.front()->text(), "Карточка движения…");
    items.front()->trigger();
    MovementCardForm* card = cardOf(*Form1);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->card().product, "ГАЙКА");

    // A product no table has: said so, nothing shown anew.
    card->close();
    Form1->StringGrid1->setCell(1, 1, QStringLiteral("ШПИЛЬКА"));
    items.front()->trigger();
    ASSERT_EQ(recorder.entries().size(), 1u);
    EXPECT_TRUE(recorder.entries().front().text.contains(u"Товара «ШПИЛЬКА» нет в ведомости"));
    EXPECT_FALSE(card->isVisible());
}

TEST_F(ExplainWindows, EnterOnAPendingRowOpensTheReceiptWindowOnThatNoteASaveChangesTheList)
{
    StatementTables tables;
    // Receipts are written for shop 01 and note 12, so they count against the first two handovers:
    // БОЛТ has 10 − 4 = 6 open, ГАЙКА with 3 of 3 is complete and must not be listed, and ШАЙБА on
    // note 30 has nothing accepted.
    tables.handovers = {{.name = "БОЛТ", .ocn = 1, .kol = 10, .nakl = 12},
                        {.name = "ГАЙКА", .ocn = 1, .kol = 3, .nakl = 12},
                        {.name = "ШАЙБА", .ocn = 1, .kol = 4, .nakl = 30}};
    tables.receipts = {{.name = "БОЛТ", .nkol = 4}, {.name = "ГАЙКА", .nkol = 3}};
    writeStatementTables(folder.path(), tables);

    QAction* item = Form1->findChild<QAction*>(QStringLiteral("N16"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "&Сдачи, не принятые полностью");
    item->trigger();
    ASSERT_TRUE(recorder.entries().empty()) << recorder.entries().front().text.toStdString();
    auto* pending = Form1->findChild<PendingForm*>();
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(pending->isVisible());
    ui::StringGrid& grid = *pending->StringGrid1;
    // The header, two open handovers, the total of shop 01 and the grand total.
    ASSERT_EQ(grid.rowCount(), 5);
    // Handed over 10, accepted 4, open 6, and the date of the receipt. The row of ШАЙБА has no
    // receipt and therefore no date.
    EXPECT_EQ(gridRow(grid, 1), (QStringList{"01", "12", "БОЛТ", "10", "4", "6", "01.02.2024"}));
    EXPECT_EQ(gridRow(grid, 2), (QStringList{"01", "30", "ШАЙБА", "4", "0", "4", ""}));
    // The totals cover the listed rows alone, 10 + 4 = 14 handed over; the completed 3 of ГАЙКА
    // are not in them.
    EXPECT_EQ(gridRow(grid, 3), (QStringList{"Итого по цеху 01:", "", "", "14", "4", "10", ""}));
    EXPECT_EQ(gridRow(grid, 4), (QStringList{"Итого:", "", "", "14", "4", "10", ""}));
    for (QWidget* w : {static_cast<QWidget*>(pending->Edit1), static_cast<QWidget*>(pending->Button1),
                       static_cast<QWidget*>(pending->StringGrid1), static_cast<QWidget*>(pending->BitBtn1)})
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();

    // Enter on the first row: the receipt window searches shop 01, note 12.
    pending->activateWindow();
    grid.setFocus();
    grid.setCurrent(0, 1);
    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_TRUE(recorder.entries().empty()) << recorder.entries().front().text.toStdString();
    EXPECT_TRUE(Form5->isVisible());
    EXPECT_EQ(Form5->ComboBox2->currentText(), "01");
    EXPECT_EQ(Form5->ComboBox3->currentText(), "12");
    EXPECT_EQ(Form5->ComboBox4->currentText(), "12");
    ui::StringGrid& receipt = *Form5->StringGrid1;
    // The receipt window shows the whole note, so ГАЙКА is here as well, with 0 left to accept.
    ASSERT_EQ(receipt.rowCount(), 3);
    EXPECT_EQ(receipt.cell(receipts::colName, 1), "БОЛТ");
    EXPECT_EQ(receipt.cell(receipts::colHanded, 1), "6");
    EXPECT_EQ(receipt.cell(receipts::colName, 2), "ГАЙКА");
    EXPECT_EQ(receipt.cell(receipts::colHanded, 2), "0");

    // 2 more accepted of the bolts: 4 remain, and the list says so.
    Form5->ComboBox1->setCurrentIndex(0);
    // Shows the note again once the first entry of ComboBox1 is chosen, and the quantity is typed
    // into the grid filled by this call.
    Form5->ShowNote(QStringLiteral("01"), QStringLiteral("12"));
    receipt.setCell(receipts::colAccepted, 1, QStringLiteral("2"));
    Form5->BitBtn2->click();
    ASSERT_FALSE(recorder.entries().empty());
    EXPECT_TRUE(recorder.entries().back().text.contains(u"Сохранено строк прихода: 1"))
        << recorder.entries().back().text.toStdString();
    // The pending list is built again by its own button: 4 + 2 = 6 accepted and 10 − 6 = 4 open.
    pending->Button1->click();
    // The first six columns are compared; the date, which a new receipt can change, is left out.
    EXPECT_EQ(gridRow(grid, 1).mid(0, 6), (QStringList{"01", "12", "БОЛТ", "10", "6", "4"}));

    // The shop filter.
    pending->Edit1->setText(QStringLiteral("2"));
    pending->Button1->click();
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(gridRow(grid, 1), (QStringList{"Итого:", "", "", "0", "0", "0", ""}));

    // A list that cannot be made: said so, and nothing of the earlier one
    // stays to be taken for it.
    pending->Edit1->clear();
    pending->Button1->click();
    // The full list has to be back before the table is removed, so that there are rows the failed
    // build must clear.
    ASSERT_EQ(grid.rowCount(), 5);
    // The save above has left a message already, so the new one is counted from here.
    const size_t boxes = recorder.entries().size();
    ASSERT_TRUE(QFile::remove(folder.path() + QStringLiteral("/ARA.DBF")));
    pending->Button1->click();
    ASSERT_EQ(recorder.entries().size(), boxes + 1);
    EXPECT_TRUE(recorder.entries().back().text.contains(u"ARA")) << recorder.entries().back().text.toStdString();
    // The header alone, without even the zero totals of an empty list, so a failure cannot be
    // mistaken for nothing pending.
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.cell(2, 0), "Наименование ЧТО");
    // Row 1 now lies beyond the row count; its old text must be gone as well and not just hidden.
    EXPECT_EQ(grid.cell(2, 1), "");

    // Esc closes it.
    pending->activateWindow();
    QTest::keyClick(pending->StringGrid1, Qt::Key_Escape);
    EXPECT_FALSE(pending->isVisible());
}
