// The string grid on a real window: texts and counts, the current cell and its
// veto, the key events of the grid and of its in-place editor.
#include "data/errors.h"
#include "ui/form.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"

#include "support/print_qstring.h"
#include "support/testing.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace sklad;
using namespace sklad::ui;

namespace {

// A shown, active window holding one grid of 6 columns and 20 rows (row 0 fixed).
class GridTest : public ::testing::Test {
protected:
    // Counts come first, then the widths of the columns they create. The window must be shown and
    // active before the grid can take the focus that the key tests rely on. Twenty rows of 21
    // pixels do not fit into a height of 300, so the last rows start out of view.
    void SetUp() override
    {
        form = std::make_unique<Form>();
        form->setClientSize(640, 400);
        grid = new StringGrid(form->client());
        grid->setGeometry(8, 40, 600, 300);
        grid->setColCount(6);
        grid->setRowCount(20);
        grid->setDefaultRowHeight(21);
        for (int c = 0; c < 6; ++c)
            grid->setColWidth(c, 90);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        grid->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override { form.reset(); }

    // cellRect() counts from the grid's corner, while mouse events and indexAt() count from the
    // viewport's, which lies below the header; the difference is taken off here.
    QPoint centreOf(int col, int row) const { return grid->cellRect(col, row).center() - grid->viewport()->pos(); }
    void click(int col, int row) { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centreOf(col, row)); }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // The focused widget is looked up anew for each character, because the first one may open the
    // in-place editor and move the focus there. Only Latin-1 characters can be typed this way.
    void type(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(focused(), c.toLatin1());
    }

    // Owns the grid through its client widget.
    std::unique_ptr<Form> form;
    StringGrid* grid = nullptr;
};

}  // namespace

TEST_F(GridTest, TextsHiddenBySmallerCountsComeBackWhenTheCountsGrow)
{
    // Watches the model during the whole test and aborts when its change signals do not match its
    // counts.
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid->setCell(5, 19, QStringLiteral("угол"));
    grid->setCell(2, 3, QStringLiteral("середина"));
    grid->setCell(7, 30, QStringLiteral("за пределами"));  // beyond both counts
    grid->setRowCount(3);
    grid->setColCount(2);
    // Three rows less the fixed one, which is the header and not part of the model. The columns
    // have no fixed one, so their count is unchanged.
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->columnCount(), 2);
    EXPECT_EQ(grid->cell(5, 19), QStringLiteral("угол"));
    grid->setRowCount(40);
    grid->setColCount(8);
    // The model takes row before column and counts from below the fixed row: cell (5, 19) is index
    // (18, 5).
    EXPECT_EQ(grid->model()->index(18, 5).data().toString(), QStringLiteral("угол"));
    EXPECT_EQ(grid->model()->index(2, 2).data().toString(), QStringLiteral("середина"));
    EXPECT_EQ(grid->model()->index(29, 7).data().toString(), QStringLiteral("за пределами"));
    // The grid's own width and the one the table view uses have to agree after the column was
    // hidden and shown again.
    EXPECT_EQ(grid->colWidth(5), 90);  // widths stay with their columns too
    EXPECT_EQ(grid->columnWidth(5), 90);
}

TEST_F(GridTest, ClearingAndTakingCellsReachTheCellsTheCountsHide)
{
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid->setCell(1, 5, QStringLiteral("пятая"));
    grid->setCell(2, 25, QStringLiteral("скрытая"));
    grid->setCell(7, 30, QStringLiteral("за пределами"));
    // The arguments are first column, first row, last column, last row. Columns 0 to 1 take in
    // cell (1, 5) but not (2, 25), although its row is in range.
    grid->clearCells(0, 0, 1, 40);
    EXPECT_EQ(grid->cell(1, 5), QString());
    EXPECT_EQ(grid->cell(2, 25), QStringLiteral("скрытая"));
    // Both corners belong to the range: (7, 30) is the last cell of the block and is cleared too.
    grid->clearCells(2, 21, 7, 30);  // rows and columns beyond both counts
    EXPECT_EQ(grid->cell(2, 25), QString());
    EXPECT_EQ(grid->cell(7, 30), QString());

    // A table taken whole: no earlier cell stays, the grid has its rows, the
    // view hears of the change, and its hidden cells come with it.
    grid->setCell(4, 10, QStringLiteral("прежняя"));
    grid->setCell(2, 2, QStringLiteral("прежняя"));
    TextTable table(6, 20);
    table.setCell(2, 1, QStringLiteral("первая"));
    table.setCell(5, 19, QStringLiteral("последняя"));
    // Hides row 19 before the table is handed over, so its text can only come back if hidden cells
    // are taken along.
    table.setRowCount(12);
    QSignalSpy changed(grid->model(), &QAbstractItemModel::dataChanged);
    // The table is moved from and not used again below.
    grid->takeCells(std::move(table));
    EXPECT_EQ(grid->rowCount(), 12);
    EXPECT_EQ(grid->colCount(), 6);
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QStringLiteral("первая"));
    EXPECT_EQ(grid->cell(4, 10), QString());
    EXPECT_EQ(grid->cell(2, 2), QString());
    // At least one signal, since how the change is divided among signals is left open.
    EXPECT_GE(changed.count(), 1);
    // Only the count grows here, and the text of row 19 is there again.
    grid->setRowCount(20);
    EXPECT_EQ(grid->model()->index(18, 5).data().toString(), QStringLiteral("последняя"));
}

TEST_F(GridTest, RowAndColumnCountsBelowOneAreTakenAsOne)
{
    for (int count : {0, -5}) {
        grid->setRowCount(count);
        EXPECT_EQ(grid->rowCount(), 1);
        grid->setColCount(count);
        EXPECT_EQ(grid->colCount(), 1);
    }
    // With one fixed row, a count of 1 left the model without data rows; without it, the same row
    // becomes data.
    grid->setFixedRows(0);
    EXPECT_EQ(grid->model()->rowCount(), 1);  // the one row is a data row
}

TEST_F(GridTest, FixedRowIsTheHeaderAndNeverCurrent)
{
    grid->setCell(1, 0, QStringLiteral("Наименование ЧТО"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование ЧТО"));
    EXPECT_TRUE(grid->horizontalHeader()->isVisible());
    // The current cell starts in the first row below the fixed one.
    EXPECT_EQ(grid->row(), 1);
    EXPECT_EQ(grid->col(), 0);
    // A move onto the fixed row is ignored, so the row stays 1.
    grid->setCurrent(1, 0);
    EXPECT_EQ(grid->row(), 1);
    EXPECT_EQ(grid->cellRect(1, 0).height(), 21);
    // Row 0 turns from header into data: the same text is now read at index (0, 1) instead of from
    // the header.
    grid->setFixedRows(0);
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("Наименование ЧТО"));
}

TEST_F(GridTest, SelectCellIsAskedBeforeEveryMoveAndCanRefuseIt)
{
    std::vector<std::pair<int, int>> asked;
    // Returning false refuses the move; here column 3 is closed however it is approached.
    grid->onSelectCell = [&](int col, int row) {
        asked.emplace_back(col, row);
        return col != 3;
    };
    QTest::keyClick(grid, Qt::Key_Right);  // (1,1) allowed
    EXPECT_EQ(grid->col(), 1);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Right);  // (3,1) refused
    EXPECT_EQ(grid->col(), 2);
    QTest::keyClick(grid, Qt::Key_Down);  // (2,2)
    EXPECT_EQ(grid->row(), 2);

    // Kept for comparison, because a mouse press could change the selection even where the current
    // cell stays.
    const QModelIndexList selectedBefore = grid->selectionModel()->selectedIndexes();
    click(3, 5);  // refused by mouse: neither current cell nor selection moves
    EXPECT_EQ(grid->col(), 2);
    EXPECT_EQ(grid->row(), 2);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes(), selectedBefore);
    click(4, 6);
    EXPECT_EQ(grid->col(), 4);
    EXPECT_EQ(grid->row(), 6);

    // Moves by program ask the handler as well, and here it refuses.
    grid->setCurrent(3, 7);  // by program
    EXPECT_EQ(grid->col(), 4);
    // Only the row changes, so the handler is asked about column 4, where the cell has been since
    // the last allowed click.
    grid->setRow(9);
    EXPECT_EQ(grid->row(), 9);

    // Each attempt is listed once, the refused ones (3,1), (3,5) and (3,7) included.
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 1}, {3, 1}, {2, 2}, {3, 5}, {4, 6}, {3, 7}, {4, 9}};
    EXPECT_EQ(asked, expected);
}

TEST_F(GridTest, ErrorInSelectCellIsShownAndTheMoveDoesNotHappen)
{
    RecordingMessages recorder;
    // The return type has to be written out, because a body that only throws would be taken as
    // returning void.
    grid->onSelectCell = [](int, int) -> bool {
        throw ConversionError(QStringLiteral("'' is not a valid integer value"));
    };
    QTest::keyClick(grid, Qt::Key_Down);
    // An exception counts as a refusal, so the current cell stays in row 1.
    EXPECT_EQ(grid->row(), 1);
    EXPECT_EQ(recorder.errors(), std::vector<QString>{QStringLiteral("'' is not a valid integer value.")});
}

TEST_F(GridTest, TypingOpensTheEditorOnlyWithEditingOn)
{
    grid->setCell(0, 1, QStringLiteral("старое"));
    type(QStringLiteral("12"));
    EXPECT_FALSE(grid->isEditorOpen());
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral("старое"));

    grid->setEditing(true);
    // The 1 opens the editor and replaces the old text; the 2 then goes into the open editor.
    type(QStringLiteral("12"));
    ASSERT_TRUE(grid->isEditorOpen());
    EXPECT_EQ(grid->editor()->text(), QStringLiteral("12"));
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral("12"));  // written at every change
    QTest::keyClick(focused(), Qt::Key_Return);         // Enter closes
    EXPECT_FALSE(grid->isEditorOpen());
    QTest::keyClick(grid, Qt::Key_Return);  // and opens with the text
    ASSERT_TRUE(grid->isEditorOpen());
    EXPECT_EQ(grid->editor()->text(), QStringLiteral("12"));
    type(QStringLiteral("9"));                   // the text was selected: replaced
    // The 9 has already been written to the cell, so the editor must remember the text from when
    // it was opened, here 12.
    QTest::keyClick(focused(), Qt::Key_Escape);  // Escape puts back what the cell held
    EXPECT_FALSE(grid->isEditorOpen());
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral("12"));
}

TEST_F(GridTest, KeyPressHandlerDropsCharactersInTheGridAndInTheEditor)
{
    grid->setEditing(true);
    std::vector<QChar> seen;
    // The handler gets the character by reference and drops it by setting it to null. Backspace
    // (8) and Enter (13) arrive here as characters too and have to be let through.
    grid->onKeyPress = [&](QChar& ch) {
        seen.push_back(ch);
        const bool digit = ch >= u'0' && ch <= u'9';
        if (!digit && ch != QChar(8) && ch != QChar(13))
            ch = QChar();
    };
    type(QStringLiteral("a"));  // dropped in the grid: no editor
    EXPECT_FALSE(grid->isEditorOpen());
    type(QStringLiteral("4"));
    ASSERT_TRUE(grid->isEditorOpen());
    // Three characters are dropped and the 5 stays, giving 45; Backspace leaves 4 and the 7 makes
    // 47.
    type(QStringLiteral("x-,5"));  // dropped in the editor
    QTest::keyClick(focused(), Qt::Key_Backspace);
    type(QStringLiteral("7"));
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral("47"));
    // The 4 that opened the editor appears once: it is not reported again when the editor takes it
    // over.
    const std::vector<QChar> expected = {u'a', u'4', u'x', u'-', u',', u'5', QChar(8), u'7'};
    EXPECT_EQ(seen, expected);
}

TEST_F(GridTest, KeyUpSeesTheTextTypedSoFarAndAHandlerWriteShowsInTheEditor)
{
    RecordingMessages recorder;
    grid->setEditing(true);
    grid->setCurrent(4, 3);
    std::vector<QString> seen;
    // As the quantity column does: at most 6 characters, the 7th removed.
    grid->onKeyUp = [&](int&, Qt::KeyboardModifiers) {
        // The editor writes to the cell at every change, so the cell already holds the new
        // character when the key is released.
        QString text = grid->cell(grid->col(), grid->row());
        seen.push_back(text);
        if (text.size() > 6) {
            messages().message(QStringLiteral("Не более 6 знаков"));
            // Index 6 is the seventh character: 1234567 becomes 123456.
            text.remove(6, 1);
            // Written while the editor is open on this very cell, so the editor must take the
            // shorter text over instead of writing its own back.
            grid->setCell(grid->col(), grid->row(), text);
        }
    };
    type(QStringLiteral("1234567"));
    ASSERT_TRUE(grid->isEditorOpen());
    EXPECT_EQ(grid->editor()->text(), QStringLiteral("123456"));
    EXPECT_EQ(grid->cell(4, 3), QStringLiteral("123456"));
    // Only the seventh character goes past the limit, and shortening the text does not call the
    // handler again.
    EXPECT_EQ(recorder.infos().size(), 1u);
    const std::vector<QString> expected = {"1", "12", "123", "1234", "12345", "123456", "1234567"};
    EXPECT_EQ(seen, expected);
}

TEST_F(GridTest, KeyDownAndKeyUpSeeQtKeysAndADiscardedKeyDoesNothing)
{
    std::vector<int> down;
    std::vector<int> up;
    // Setting the key to 0 discards it, which is why it is passed by reference.
    grid->onKeyDown = [&](int& key, Qt::KeyboardModifiers) {
        down.push_back(key);
        if (key == Qt::Key_Down)
            key = 0;
    };
    grid->onKeyUp = [&](int& key, Qt::KeyboardModifiers) { up.push_back(key); };
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->row(), 1);  // discarded
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->col(), 1);
    EXPECT_EQ(down, (std::vector<int>{Qt::Key_Down, Qt::Key_Right}));
    // A key discarded on the way down is still reported on the way up.
    EXPECT_EQ(up, (std::vector<int>{Qt::Key_Down, Qt::Key_Right}));

    // In the editor each key reaches the handlers once.
    grid->setEditing(true);
    down.clear();
    up.clear();
    type(QStringLiteral("5"));
    ASSERT_TRUE(grid->isEditorOpen());
    QTest::keyClick(focused(), Qt::Key_F5);
    // Left moves within the text; the editor stays open and the key still passes through both
    // handlers.
    QTest::keyClick(focused(), Qt::Key_Left);
    EXPECT_EQ(down, (std::vector<int>{Qt::Key_5, Qt::Key_F5, Qt::Key_Left}));
    EXPECT_EQ(up, (std::vector<int>{Qt::Key_5, Qt::Key_F5, Qt::Key_Left}));
}

TEST_F(GridTest, ErrorInAKeyHandlerIsShownAndTheKeyDiscarded)
{
    RecordingMessages recorder;
    grid->onKeyUp = [](int&, Qt::KeyboardModifiers) {
        throw ConversionError(QStringLiteral("'' is not a valid integer value"));
    };
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->row(), 2);  // the key went down before the key-up handler failed
    EXPECT_EQ(recorder.errors().size(), 1u);
}

TEST_F(GridTest, ArrowInTheEditorMovesToTheNextCellAndClosesTheEditor)
{
    grid->setEditing(true);
    type(QStringLiteral("8"));
    ASSERT_TRUE(grid->isEditorOpen());
    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_FALSE(grid->isEditorOpen());
    EXPECT_EQ(grid->row(), 2);
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral("8"));
    // The focus must return to the grid, or the next keys would go to no cell.
    EXPECT_EQ(focused(), grid);
}

TEST_F(GridTest, CellRectIsInTheGridsCoordinatesAndEmptyWhenNotShown)
{
    // Arguments are column and row with the fixed row counted, so row 3 here is model row 2 below.
    const QRect r = grid->cellRect(2, 3);
    ASSERT_FALSE(r.isEmpty());
    const QRect header = grid->cellRect(2, 0);
    EXPECT_EQ(r.left(), header.left());
    EXPECT_EQ(r.width(), header.width() - 1);  // the cell line is not part of the cell
    EXPECT_GE(r.top(), header.bottom());
    EXPECT_EQ(grid->indexAt(r.center() - grid->viewport()->pos()), grid->model()->index(2, 2));
    EXPECT_TRUE(grid->cellRect(2, 19).isEmpty());  // below the visible rows
    // Brings the row into view, after which the same call gives a real rectangle.
    grid->scrollToCell(2, 19);
    EXPECT_FALSE(grid->cellRect(2, 19).isEmpty());
    EXPECT_TRUE(grid->cellRect(2, 99).isEmpty());  // no such row
}

TEST_F(GridTest, TopRowAndLeftColumn)
{
    // Enough rows and columns to scroll both ways; otherwise the top row and left column could not
    // be moved this far.
    grid->setRowCount(200);
    grid->setColCount(20);
    EXPECT_EQ(grid->topRow(), 1);
    grid->setTopRow(50);
    EXPECT_EQ(grid->topRow(), 50);
    EXPECT_FALSE(grid->cellRect(0, 50).isEmpty());
    // Row 49 lies just above the view and must not show even in part.
    EXPECT_TRUE(grid->cellRect(0, 49).isEmpty());
    grid->setLeftCol(3);
    EXPECT_EQ(grid->leftCol(), 3);
    // Column 0 is allowed because no column is fixed, while the lowest top row is 1, below the
    // fixed row.
    grid->setLeftCol(0);
    grid->setTopRow(1);
    EXPECT_EQ(grid->topRow(), 1);
    EXPECT_EQ(grid->leftCol(), 0);
}

TEST_F(GridTest, SwitchingEditingOffClosesTheEditorAndKeepsTheText)
{
    grid->setEditing(true);
    type(QStringLiteral("31"));
    // Nothing has to be saved on closing, because the cell has received each change already.
    grid->setEditing(false);
    EXPECT_FALSE(grid->isEditorOpen());
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral("31"));
    type(QStringLiteral("9"));
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral("31"));
}

// Ctrl+C puts the cells on the clipboard as a spreadsheet pastes them:
// python's csv module reads the tab-separated text back into every cell as
// it is, whatever the cell holds.
TEST_F(GridTest, CopiedCellsReadBackAsTheyAre)
{
    // A tab, a quote or a line break means something in the copied format itself: left bare, a tab
    // would split a cell and a line break a row. The blanks check that nothing is trimmed.
    const QString awkward[] = {
        QStringLiteral("Болт, М8"), QStringLiteral("Болт \"М8\""), QStringLiteral("\"Болт"),
        QStringLiteral("Болт\nМ8"), QStringLiteral("Болт\rМ8"),    QStringLiteral("Болт\r\nМ8"),
        QStringLiteral("Болт\tМ8"), QStringLiteral("  Болт М8  "), QStringLiteral("  "),
        QStringLiteral("Болт;М8"),
    };
    // One more row than texts, for the fixed row: 10 texts need 11.
    grid->setRowCount(int(std::size(awkward)) + 1);
    for (int r = 0; r < int(std::size(awkward)); ++r) {
        grid->setCell(1, r + 1, awkward[r]);
        // A number beside each text shows at once when a cell has been split or shifted.
        grid->setCell(2, r + 1, QString::number(r));
    }
    grid->setCell(1, 0, QStringLiteral("Наименование"));
    grid->selectAll();  // the cells below the fixed row
    // Emptied first, so that text left from before cannot stand in for a copy that did not happen.
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    std::vector<QStringList> expected;
    // Starts below the fixed row, so the heading must not be copied; empty cells do count, giving
    // 6 fields in each row.
    for (int r = 1; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->colCount(); ++c)
            row << grid->cell(c, r);
        expected.push_back(row);
    }
    EXPECT_EQ(sklad::testing::csvRowsByPython(QApplication::clipboard()->text().toUtf8(), '\t'), expected);
}
