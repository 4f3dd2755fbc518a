// Accessible names and descriptions from a window's table, and what a
// control the table does not know gets.
#include "ui/accessible.h"
#include "ui/form.h"
#include "ui/layout.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace sklad;

TEST(AccessibleNames, FromTheTableElseFromTheShownText)
{
    ui::Form window;
    window.setCaption(QStringLiteral("Реквизиты"));
    QWidget* c = window.client();
    auto* label = ui::place<QLabel>(c, "Label1", {8, 8}, ui::parentFont, QStringLiteral("Наименование завода"));
    auto* edit = ui::place<QLineEdit>(c, "Edit1", {8, 30, 200, 21}, ui::parentFont);
    auto* other = ui::place<QLineEdit>(c, "Edit2", {8, 60, 200, 21}, ui::parentFont);
    auto* button = ui::place<ui::BitBtn>(c, "BitBtn1", {8, 90, 100, 30}, ui::parentFont, QStringLiteral("&Сохранить"),
                                         QStringLiteral("save"));
    auto* grid = ui::place<ui::StringGrid>(c, "StringGrid1", {8, 130, 300, 100}, ui::parentFont);
    grid->setFixedRows(1);
    grid->setColCount(2);
    grid->setRowCount(2);
    grid->setCell(0, 0, QStringLiteral("Код"));
    grid->setCell(1, 0, QStringLiteral("Цех"));
    const ui::ControlDescription table[] = {
        {"Edit1", u"Наименование завода", u"Полное наименование для шапки документов"},
        {"StringGrid1", u"Цеха", u"Цеха завода."},
    };
    ui::describeControls(window, table);

    EXPECT_EQ(edit->accessibleName(), QStringLiteral("Наименование завода"));
    EXPECT_EQ(edit->accessibleDescription(), QStringLiteral("Полное наименование для шапки документов"));
    EXPECT_EQ(edit->objectName(), QStringLiteral("Edit1"));
    // Not in the table: a control showing a text is named by it and says
    // what it is; an edit stays unnamed, for the windows' test to find.
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Наименование завода"));
    EXPECT_EQ(label->accessibleDescription(), QStringLiteral("Надпись окна «Реквизиты»"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Сохранить"));
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Кнопка окна «Реквизиты»"));
    EXPECT_TRUE(other->accessibleName().isEmpty());
    EXPECT_TRUE(other->accessibleDescription().isEmpty());
    // The grid lists its columns; its heading row is named.
    EXPECT_EQ(grid->accessibleDescription(), QStringLiteral("Цеха завода. Столбцы: Код; Цех."));
    EXPECT_EQ(grid->horizontalHeader()->accessibleName(), QStringLiteral("Заголовки столбцов"));
    EXPECT_EQ(grid->horizontalHeader()->accessibleDescription(), QStringLiteral("Столбцы: Код; Цех"));
}
