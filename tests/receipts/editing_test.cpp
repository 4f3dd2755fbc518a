// Editing the receipt grid: the date editor, accepting everything at once, and
// the two checks on every key.
#include "receipts_fixture.h"
#include "support/wheel.h"

#include <QClipboard>
#include <QLineEdit>

using namespace sklad;
using namespace sklad::testing;

namespace {

class EditingTest : public ReceiptTest {
protected:
    void SetUp() override
    {
        // Still to accept: 3, 3, 0 and -2.
        handovers({
            {txt("01"), txt("А"), num(3), num(1)},
            {txt("01"), txt("Б"), num(3), num(2)},
            {txt("01"), txt("В"), num(4), num(3)},
            {txt("01"), txt("Г"), num(4), num(4)},
        });
        receiptsTable({
            {num(1), txt("3"), txt("В"), day(1), num(4), num(4), txt("1")},
            {num(1), txt("4"), txt("Г"), day(1), num(4), num(6), txt("1")},
        });
        startShown();
    }
    // Makes a cell current as a click does.
    void select(int col, int r)
    {
        grid()->setCurrent(col, r);
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(EditingTest, EveryKeyWithoutAStorekeeperBringsTheMessage)
{
    select(4, 1);
    key(Qt::Key_Down);
    EXPECT_EQ(messages.infos(),
              std::vector<QString>{QStringLiteral("Вы не можете принимать товар без выбора кладовщика!")});
    // The key is not discarded: the grid moved on.
    EXPECT_EQ(grid()->row(), 2);
    EXPECT_TRUE(messages.errors().empty());
}

// Copying is no typing: Ctrl, and the keys held with it, bring no message
// before a storekeeper is chosen, and the selection reaches the clipboard.
TEST_F(EditingTest, CopyingWithoutAStorekeeperBringsNoMessage)
{
    select(1, 1);
    QWidget* target = focused();
    ASSERT_NE(target, nullptr);
    QApplication::clipboard()->clear();
    QTest::sendKeyEvent(QTest::KeyAction::Press, target, Qt::Key_Control, QString(), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::KeyAction::Press, target, Qt::Key_C, QString(), Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::KeyAction::Release, target, Qt::Key_C, QString(), Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::KeyAction::Release, target, Qt::Key_Control, QString(), Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(QApplication::clipboard()->text(), grid()->cell(1, 1) + u'\n');
}

TEST_F(EditingTest, AcceptedQuantityAboveTheHandedOverOneIsRefused)
{
    chooseStorekeeper(1);
    struct Case {
        int row;
        const char* typed;
        const char* refusal;  // the message's end; none: it passes
    };
    const Case cases[] = {
        {1, "5", "строка 1, накладная 1, «А» — осталось принять 3."},   // 5 of 3
        {2, "3", nullptr},                                              // equal passes
        {3, "1", "строка 3, накладная 3, «В» — осталось принять 0."},   // nothing left to accept
        {4, "1", "строка 4, накладная 4, «Г» — осталось принять -2."},  // more accepted than handed over already
        {1, "2", nullptr},
    };
    for (const Case& c : cases) {
        messages.clear();
        grid()->setFocus();
        select(4, c.row);
        typeDigits(QString::fromLatin1(c.typed));
        if (c.refusal) {
            EXPECT_EQ(messages.infos(), std::vector<QString>{QStringLiteral("Вы не можете принимать больше сдаваемого "
                                                                            "кол-ва: ")
                                                             + QString::fromUtf8(c.refusal)})
                << "row " << c.row;
            // The accepted cell is as it was before the typing, empty here.
            EXPECT_EQ(cell(4, c.row), QString()) << "row " << c.row;
        } else {
            EXPECT_TRUE(messages.entries().empty()) << "row " << c.row;
            EXPECT_EQ(cell(4, c.row), QString::fromLatin1(c.typed)) << "row " << c.row;
        }
        key(Qt::Key_Return);  // closes the cell editor
    }
}

TEST_F(EditingTest, RefusedQuantityLeavesTheCellAsItWasBeforeItsTypingBegan)
{
    chooseStorekeeper(1);
    grid()->setCell(5, 1, QStringLiteral("1"));  // never the storekeeper cell's text
    select(4, 1);
    typeDigits(QStringLiteral("7"));
    EXPECT_EQ(cell(4, 1), QString());
    typeDigits(QStringLiteral("2"));
    typeDigits(QStringLiteral("5"));  // 25 of 3: never the 2 typed before the refused key
    EXPECT_EQ(cell(4, 1), QString());
    EXPECT_FALSE(grid()->isEditorOpen());
    // A quantity accepted earlier stays when the next typing is refused.
    typeDigits(QStringLiteral("2"));
    key(Qt::Key_Return);
    typeDigits(QStringLiteral("9"));
    EXPECT_EQ(cell(4, 1), QStringLiteral("2"));
    const QString refusal = QStringLiteral(
        "Вы не можете принимать больше сдаваемого кол-ва: строка 1, накладная 1, «А» — осталось принять 3.");
    EXPECT_EQ(messages.infos(), std::vector<QString>(3, refusal));
}

TEST_F(EditingTest, ArrowKeysInAFreshRowPassSilently)
{
    chooseStorekeeper(1);
    select(4, 1);
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right})
        key(k);
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(grid()->row(), 1);
    EXPECT_EQ(grid()->col(), 5);

    // A text that is not a whole number is refused in the row's words and
    // gives way to an empty cell.
    grid()->setCell(4, 1, QStringLiteral("2,5"));
    key(Qt::Key_Right);
    EXPECT_EQ(messages.infos(),
              std::vector<QString>{QStringLiteral("Строка 1, накладная 1, «А»: «2,5» — не целое число "
                                                  "0 или больше; осталось принять 3.")});
    EXPECT_TRUE(messages.errors().empty());
    EXPECT_EQ(cell(4, 1), QString());
}

TEST_F(EditingTest, EditingIsOnForDateAndAcceptedCellsOnly)
{
    for (int col : {3, 0, 1, 5, 6}) {
        select(col, 1);
        EXPECT_FALSE(grid()->editing()) << "column " << col;
    }
    select(4, 2);
    EXPECT_TRUE(grid()->editing());
    select(2, 2);
    EXPECT_TRUE(grid()->editing());
}

TEST_F(EditingTest, DateEditorIsLaidOverTheDateCellAndWritesItsText)
{
    grid()->setCell(2, 2, QStringLiteral("01.01.2000"));
    select(2, 2);
    ASSERT_TRUE(w->MaskEdit1->isVisible());
    EXPECT_EQ(focused(), w->MaskEdit1);
    const QRect r = grid()->cellRect(2, 2).translated(grid()->pos());
    EXPECT_EQ(w->MaskEdit1->geometry(), QRect(r.left() + 1, r.top() + 1, r.width() + 1, r.height() + 1));

    // The editor holds the cell's own date, all of it selected.
    EXPECT_EQ(w->MaskEdit1->text(), QStringLiteral("01.01.2000"));
    EXPECT_EQ(w->MaskEdit1->selectedText(), w->MaskEdit1->displayText());

    // Passing through leaves the cell as it was.
    grid()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(w->MaskEdit1->isVisible());
    EXPECT_EQ(cell(2, 2), QStringLiteral("01.01.2000"));
    EXPECT_EQ(focused(), grid());

    // Typing replaces the selected date.
    select(2, 3);
    typeDigits(QStringLiteral("01022024"));
    grid()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(cell(2, 3), QStringLiteral("01.02.2024"));
    EXPECT_TRUE(messages.entries().empty());

    // The next date cell shows and keeps its own date.
    select(2, 4);
    EXPECT_EQ(w->MaskEdit1->text(), QStringLiteral("15.03.2024"));
    grid()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(cell(2, 4), QStringLiteral("15.03.2024"));
}

TEST_F(EditingTest, IncompleteYearIsRefusedAndTheCellKeepsItsDate)
{
    select(2, 1);
    ASSERT_EQ(focused(), w->MaskEdit1);
    QTest::keyClick(w->MaskEdit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->MaskEdit1, Qt::Key_Delete);
    typeDigits(QStringLiteral("0102202"));
    grid()->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(messages.errors().size(), 1u);
    EXPECT_TRUE(messages.errors()[0].startsWith(QStringLiteral("Дата введена не полностью")));
    EXPECT_EQ(cell(2, 1), QStringLiteral("15.03.2024"));
    EXPECT_TRUE(w->MaskEdit1->isVisible());
    EXPECT_EQ(focused(), w->MaskEdit1);
}

TEST_F(EditingTest, AcceptAllCopiesTheHandedOverQuantitiesAndClearingEmpties)
{
    grid()->setCell(4, 2, QStringLiteral("1"));
    w->CheckBox1->click();
    EXPECT_TRUE(w->CheckBox1->isChecked());
    // Only what can be accepted: nothing where nothing or less is left.
    EXPECT_EQ(column(4), (QStringList{"3", "3", "", ""}));
    w->CheckBox1->click();
    EXPECT_EQ(column(4), (QStringList{"", "", "", ""}));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(EditingTest, KeysAreDiscardedInTheAcceptedView)
{
    chooseStorekeeper(1);
    w->BitBtn3->click();
    ASSERT_TRUE(w->isAcceptedView());
    ASSERT_EQ(grid()->rowCount(), 4);  // two receipts and the totals row
    const QStringList before = row(1, 8);
    select(4, 1);
    EXPECT_FALSE(grid()->editing());
    typeDigits(QStringLiteral("9"));
    key(Qt::Key_Down);
    EXPECT_EQ(grid()->row(), 1);
    EXPECT_EQ(row(1, 8), before);
    EXPECT_TRUE(messages.entries().empty());
    // The date cells can still be edited through the date editor.
    select(2, 1);
    EXPECT_TRUE(grid()->editing());
    EXPECT_TRUE(w->MaskEdit1->isVisible());
}

TEST_F(EditingTest, BeforeTheFirstSelectionTheCurrentCellTakesNoTyping)
{
    chooseStorekeeper(1);
    ASSERT_EQ(grid()->col(), 0);
    ASSERT_EQ(grid()->row(), 1);
    EXPECT_FALSE(grid()->editing());
    typeDigits(QStringLiteral("7"));
    key(Qt::Key_A, QStringLiteral("а"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("1"));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(EditingTest, AcceptAllInTheAcceptedViewCopiesTheListedHandedOverQuantities)
{
    w->BitBtn3->click();
    ASSERT_TRUE(w->isAcceptedView());
    // The receipts of В and Г; their first handovers hand over 4 each. The
    // totals row (10 accepted) is no receipt: it keeps its sum.
    ASSERT_EQ(column(4), (QStringList{"4", "6", "10"}));
    w->CheckBox1->click();
    EXPECT_EQ(column(4), (QStringList{"4", "4", "10"}));
    EXPECT_TRUE(w->isAcceptedView());
    EXPECT_TRUE(messages.entries().empty());
}

namespace {

// Forty handovers: the grid scrolls.
class ScrollingTest : public ReceiptTest {
protected:
    void SetUp() override
    {
        std::vector<Handover> rows;
        for (int i = 1; i <= 40; ++i)
            rows.push_back({txt("01"), txt(QStringLiteral("Изделие %1").arg(i)), num(5), num(i)});
        handovers(rows);
        startShown();
    }
    // A turn of the mouse wheel over the grid, towards the end of the list.
    void wheel(int notches)
    {
        turnWheel(grid()->viewport(), notches);
        QApplication::processEvents();
    }
    QRect editorPlace(int col, int row) const
    {
        const QRect r = grid()->cellRect(col, row).translated(grid()->pos());
        return {r.left() + 1, r.top() + 1, r.width() + 1, r.height() + 1};
    }
    bool whollyInView(int col, int row) const
    {
        const QRect r = grid()->cellRect(col, row);
        return !r.isEmpty() && grid()->viewport()->geometry().contains(r);
    }
};

}  // namespace

// The date editor lies over the window, not in the grid: a wheel turn moves it
// with its cell, and once the cell leaves the view the typed date is in the
// cell and the editor is closed, so the next keys go to no row out of sight.
TEST_F(ScrollingTest, TheDateEditorFollowsItsCellAndClosesOutOfView)
{
    grid()->setCurrent(2, 3);
    QApplication::processEvents();
    ASSERT_TRUE(w->MaskEdit1->isVisible());
    typeDigits(QStringLiteral("02032024"));

    grid()->setTopRow(2);  // row 3 still in view, one row higher
    QApplication::processEvents();
    ASSERT_TRUE(whollyInView(2, 3));
    EXPECT_TRUE(w->MaskEdit1->isVisible());
    EXPECT_EQ(w->MaskEdit1->geometry(), editorPlace(2, 3));

    wheel(5);
    EXPECT_FALSE(whollyInView(2, 3));
    EXPECT_FALSE(w->MaskEdit1->isVisible());
    EXPECT_EQ(cell(2, 3), QStringLiteral("02.03.2024"));
    EXPECT_EQ(focused(), grid());
    EXPECT_TRUE(messages.entries().empty());
    for (int r = 1; r <= 40; ++r) {
        if (r != 3) {
            EXPECT_NE(cell(2, r), QStringLiteral("02.03.2024")) << "row " << r;
        }
    }
}

// A date still being typed, which leaving the editor would refuse, keeps its
// cell in view under the wheel: nothing is refused, nothing written.
TEST_F(ScrollingTest, ADateBeingTypedKeepsItsCellInView)
{
    const QString before = cell(2, 3);
    grid()->setCurrent(2, 3);
    QApplication::processEvents();
    ASSERT_TRUE(w->MaskEdit1->isVisible());
    typeDigits(QStringLiteral("0203"));

    wheel(5);
    EXPECT_TRUE(whollyInView(2, 3));
    EXPECT_TRUE(w->MaskEdit1->isVisible());
    EXPECT_EQ(w->MaskEdit1->geometry(), editorPlace(2, 3));
    EXPECT_EQ(focused(), w->MaskEdit1);
    EXPECT_EQ(cell(2, 3), before);
    EXPECT_TRUE(messages.entries().empty());
}
