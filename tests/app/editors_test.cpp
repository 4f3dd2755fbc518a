// The entry grid's editors: card number, quantity and storekeeper number.
#include "app_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

using namespace sklad;
using namespace sklad::testing;

namespace {

const QString tooLong = QStringLiteral("«Поле «Кол-во» не может содержать более 6 знаков");

class Editors : public AppTest {
protected:
    void SetUp() override
    {
        std::vector<Product> products;
        for (int i = 0; i < 40; ++i)
            products.push_back(product(QStringLiteral("Изделие %1").arg(i)));
        catalog(products);
        start();
    }
    // Where the placing rule puts an editor over a cell.
    QRect placeOver(int col, int row) const
    {
        const QRect r = grid()->cellRect(col, row).translated(grid()->pos());
        return QRect(r.left() + 1, r.top() + 1, r.width() + 1, r.height() + 1);
    }
};

}  // namespace

TEST_F(Editors, EachColumnTakesOnlyItsKeys)
{
    struct Case {
        int col;
        QString typed;
        QString cell;  // the cell's text afterwards
    };
    const Case cases[] = {
        {4, "1a2-3,4.5", "12345"}, {0, "1a2-3,b", "123"}, {1, "7a", "Изделие 1"}, {2, "7", "шт"}, {3, "7,5", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        clickCell(c.col, 1);
        EXPECT_EQ(grid()->editing(), c.col == 0 || c.col == 4);
        type(c.typed);
        QTest::keyClick(focused(), Qt::Key_Return);
        clickCell(1, 2);  // leave the cell (commits the card-number editor)
        EXPECT_EQ(cell(c.col, 1), c.cell);
        EXPECT_FALSE(grid()->isEditorOpen());
        EXPECT_TRUE(form->Edit1->isHidden());
        EXPECT_TRUE(form->ComboBox1->isHidden());
    }
    // In the storekeeper column a digit typed into the grid chooses through
    // the storekeeper editor, as one typed into it does; nothing else is
    // typed there.
    clickCell(5, 1);
    type(QStringLiteral("2"));
    ASSERT_EQ(focused(), grid());
    ASSERT_EQ(grid()->col(), 5);
    EXPECT_EQ(cell(5, 1), QStringLiteral("2"));
    type(QStringLiteral("3a"));
    EXPECT_EQ(cell(5, 1), QStringLiteral("3"));
    EXPECT_EQ(focused(), grid());
    EXPECT_TRUE(form->ComboBox1->isHidden());
    EXPECT_FALSE(grid()->isEditorOpen());
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(Editors, ASeventhQuantityDigitIsRefusedWithAMessage)
{
    clickCell(4, 0);
    type(QStringLiteral("1234567"));
    EXPECT_EQ(messages.infos(), std::vector<QString>{tooLong});
    EXPECT_EQ(cell(4, 0), QStringLiteral("123456"));
    ASSERT_TRUE(grid()->isEditorOpen());
    EXPECT_EQ(grid()->editor()->text(), QStringLiteral("123456"));

    // A longer text that reached the cell otherwise loses its seventh
    // character at each key release, with the message each time.
    messages.clear();
    grid()->editor()->setText(QStringLiteral("123456789"));
    for (int i = 0; i < 4; ++i)
        QTest::keyRelease(grid()->editor(), Qt::Key_Shift);
    EXPECT_EQ(messages.infos(), (std::vector<QString>{tooLong, tooLong, tooLong}));
    EXPECT_EQ(cell(4, 0), QStringLiteral("123456"));
    EXPECT_EQ(grid()->editor()->text(), QStringLiteral("123456"));
}

TEST_F(Editors, TheCardNumberEditorKeepsOrReplacesTheNumber)
{
    grid()->setCell(0, 3, QStringLiteral("77"));
    clickCell(0, 3);
    ASSERT_TRUE(form->Edit1->isVisible());
    EXPECT_EQ(form->Edit1->text(), QString());
    EXPECT_EQ(focused(), form->Edit1);
    EXPECT_EQ(form->Edit1->geometry(), placeOver(0, 3));

    // Left without typing: the number stays.
    clickCell(1, 3);
    EXPECT_TRUE(form->Edit1->isHidden());
    EXPECT_EQ(cell(0, 3), QStringLiteral("77"));
    EXPECT_EQ(focused(), grid());

    // Typed: replaced, at most four digits; Enter does nothing else.
    clickCell(0, 3);
    type(QStringLiteral("123456"));
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_TRUE(form->Edit1->isVisible());
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("1234"));
    clickCell(1, 4);
    EXPECT_EQ(cell(0, 3), QStringLiteral("1234"));
    EXPECT_EQ(cell(0, 4), QString());

    // One blank counts as nothing typed.
    clickCell(0, 3);
    form->Edit1->setText(QStringLiteral(" "));
    clickCell(1, 3);
    EXPECT_EQ(cell(0, 3), QStringLiteral("1234"));

    // A click on another card-number cell commits into the cell that was
    // current, then opens the editor over the clicked one.
    clickCell(0, 5);
    type(QStringLiteral("9"));
    clickCell(0, 6);
    EXPECT_EQ(cell(0, 5), QStringLiteral("9"));
    EXPECT_TRUE(form->Edit1->isVisible());
    EXPECT_EQ(form->Edit1->geometry(), placeOver(0, 6));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(Editors, ACardNumberTypedIntoTheCellItselfKeepsToFourDigits)
{
    clickCell(0, 3);
    ASSERT_EQ(focused(), form->Edit1);
    QTest::keyClick(form->Edit1, Qt::Key_Tab);  // leaves the editor: the grid has the focus on the cell
    ASSERT_EQ(focused(), grid());
    ASSERT_EQ(grid()->col(), 0);
    type(QStringLiteral("12a3456"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("1234"));
    QTest::keyClick(focused(), Qt::Key_Backspace);
    type(QStringLiteral("9"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("1239"));
}

TEST_F(Editors, TheStorekeeperEditorWritesThePositionPlusOne)
{
    for (int number = 1; number <= 5; ++number) {
        SCOPED_TRACE(number);
        clickCell(5, number);
        ASSERT_TRUE(form->ComboBox1->isVisible());
        EXPECT_EQ(form->ComboBox1->currentText(), QString());
        EXPECT_EQ(form->ComboBox1->geometry(), placeOver(5, number));
        type(QString::number(number));
        EXPECT_EQ(cell(5, number), QString::number(number));
        EXPECT_TRUE(form->ComboBox1->isHidden());
        EXPECT_EQ(focused(), grid());
    }
    // Picked with the arrow keys from the list opened by Alt+Down.
    clickCell(5, 7);
    QTest::keyClick(form->ComboBox1, Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();  // the list's window becomes active
    QAbstractItemView* list = form->ComboBox1->view();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Down);  // from the first entry to the second
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(cell(5, 7), QStringLiteral("2"));
    EXPECT_TRUE(form->ComboBox1->isHidden());
    EXPECT_EQ(focused(), grid());

    // Left without a choice, or with a text no entry begins with: the number stays.
    grid()->setCell(5, 8, QStringLiteral("3"));
    clickCell(5, 8);
    clickCell(1, 8);
    EXPECT_EQ(cell(5, 8), QStringLiteral("3"));
    EXPECT_TRUE(form->ComboBox1->isHidden());
    clickCell(5, 8);
    type(QStringLiteral("9"));
    EXPECT_EQ(cell(5, 8), QStringLiteral("3"));
    EXPECT_TRUE(form->ComboBox1->isHidden());
    // The editor opens empty again.
    clickCell(5, 9);
    EXPECT_EQ(form->ComboBox1->currentText(), QString());
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(Editors, TheStorekeeperIsPickedFromTheOpenedList)
{
    clickCell(5, 2);
    ASSERT_EQ(focused(), form->ComboBox1);
    // Opening the list is no leaving: the editor stays over the cell.
    form->ComboBox1->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = form->ComboBox1->view();
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(form->ComboBox1->isVisible());
    EXPECT_EQ(cell(5, 2), QString());

    // The list ignores a release that comes right after it opened.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(3, 0)).center());
    QApplication::processEvents();
    EXPECT_EQ(cell(5, 2), QStringLiteral("4"));
    EXPECT_TRUE(form->ComboBox1->isHidden());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(focused(), grid());
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(Editors, AnEditorIsLaidOverACellOutOfViewAfterScrollingToIt)
{
    grid()->setCurrent(0, 35);
    ASSERT_TRUE(form->Edit1->isVisible());
    EXPECT_EQ(grid()->row(), 35);
    const QRect shown = placeOver(0, 35);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(form->Edit1->geometry(), shown);
    EXPECT_TRUE(grid()->geometry().contains(shown.center()));
}
