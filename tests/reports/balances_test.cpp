// The balances list and the list of one storekeeper's cards.
#include "tables.h"

#include "data/errors.h"
#include "data/query.h"
#include "reports/core/balances.h"
#include "support/testing.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace sklad::testing {
namespace {

// The split keeps empty parts, so "||" is a blank cell and a bar at the end leaves a blank last
// one. A row of 12 cells therefore has 11 bars, and a wholly blank row is the bars alone.
QStringList cells(const char* row)
{
    return QString::fromUtf8(row).split(u'|');
}

// Reads no further than rowCount(), so rows that a shorter list has hidden stay out of the
// comparison.
std::vector<QStringList> rowsOf(const TextTable& grid)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        rows.push_back(grid.row(r));
    return rows;
}

TEST(Balances, EveryCardAsTextInRecordOrder)
{
    DataFolder folder;
    // Each card is name, quantity, price, storekeeper and card number. The numbers 15, 2, 9 are
    // not in numeric order, so a list sorted by number would fail here.
    writeCards(folder.path(), {{"Болт М8", 7, 12.5, 2, "15"}, {"гайка", 0, 3, 1, "2"}, {"Шайба", 120, 13.5, 2, "9"}});
    TextTable grid;
    Query q;
    fillBalances(grid, q);
    EXPECT_EQ(rowsOf(grid), (std::vector<QStringList>{
                                balancesHeaders(),
                                cells("15|03|31.01.2024|К1|ЧТО-1|Болт М8|12,5|1,25|2|72|шт|7"),
                                cells("2|03|31.01.2024|К1|ЧТО-1|гайка|3|1,25|1|72|шт|0"),
                                cells("9|03|31.01.2024|К1|ЧТО-1|Шайба|13,5|1,25|2|72|шт|120"),
                            }));
    EXPECT_EQ(q.sql(), QStringLiteral("Select * from 'OSGP.DBF'"));
    EXPECT_TRUE(q.isOpen());

    // The grid and the query are used again on purpose: the query must take the new condition, and
    // the grid must shrink from four rows to three, header included.
    fillBalances(grid, q, 2);
    EXPECT_EQ(q.sql(), QStringLiteral("Select * from 'OSGP.DBF' where NKL = '2'"));
    EXPECT_EQ(rowsOf(grid), (std::vector<QStringList>{
                                balancesHeaders(),
                                cells("15|03|31.01.2024|К1|ЧТО-1|Болт М8|12,5|1,25|2|72|шт|7"),
                                cells("9|03|31.01.2024|К1|ЧТО-1|Шайба|13,5|1,25|2|72|шт|120"),
                            }));
    // The third row of the longer list is hidden, not lost, as in a grid.
    EXPECT_EQ(grid.cell(5, 3), QStringLiteral("Шайба"));
}

TEST(Balances, EmptyFileGivesTheHeaderAlone)
{
    DataFolder folder;
    writeCards(folder.path(), {});
    TextTable grid;
    Query q;
    // A table without records is no error, unlike a missing one.
    fillBalances(grid, q);
    EXPECT_EQ(rowsOf(grid), std::vector<QStringList>{balancesHeaders()});
}

// A card saved from a catalog record with a blank order code, and one with
// blank numbers: their blank fields show as empty cells.
TEST(Balances, BlankFieldsShowAsEmptyCells)
{
    DataFolder folder;
    Card blankKzk{"Гайка", 4, 2, 1, "2"};
    // The order code is the fourth cell, so this card's row shows "||" after the date.
    blankKzk.kzk.clear();
    writeCards(folder.path(), {{"Болт", 7, 12.5, 1, "1"}, blankKzk, {"Шайба", std::nullopt, std::nullopt, 1, "3"}});
    TextTable grid;
    Query q;
    fillBalances(grid, q);
    EXPECT_EQ(rowsOf(grid), (std::vector<QStringList>{
                                balancesHeaders(),
                                cells("1|03|31.01.2024|К1|ЧТО-1|Болт|12,5|1,25|1|72|шт|7"),
                                cells("2|03|31.01.2024||ЧТО-1|Гайка|2|1,25|1|72|шт|4"),
                                cells("3|03|31.01.2024|К1|ЧТО-1|Шайба||1,25|1|72|шт|"),
                            }));
    fillBalances(grid, q, 1);
    EXPECT_EQ(grid.row(2), cells("2|03|31.01.2024||ЧТО-1|Гайка|2|1,25|1|72|шт|4"));
}

// A value that does not convert still stops the list, at its row, naming itself.
TEST(Balances, AValueThatDoesNotConvertStopsAtItsRow)
{
    DataFolder folder;
    writeCards(folder.path(), {{"Болт", 7, 12.5, 1, "1"}, {"Гайка", 4, 2, 1, "2"}, {"Шайба", 1, 1, 1, "3"}});
    // Records count from 0 here and from 1 in the message, so index 1 is "запись 2". The bytes are
    // windows-1251 because the message must quote them as «нет».
    overwriteField(folder.file(QStringLiteral("OSGP.DBF")), 1, "OST", QStringEncoder("windows-1251").encode(u"нет"));
    TextTable grid;
    Query q;
    try {
        fillBalances(grid, q);
        ADD_FAILURE() << "a quantity that is no number";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Поле OST таблицы OSGP.DBF (запись 2): значение «нет» не является числом."));
    }
    // The quantity is the last cell of a row, so the second card has its other 11 cells before the
    // error. The third row is present but blank: the grid has its full size before the cells are
    // filled.
    EXPECT_EQ(rowsOf(grid), (std::vector<QStringList>{
                                balancesHeaders(),
                                cells("1|03|31.01.2024|К1|ЧТО-1|Болт|12,5|1,25|1|72|шт|7"),
                                cells("2|03|31.01.2024|К1|ЧТО-1|Гайка|2|1,25|1|72|шт|"),
                                cells("|||||||||||"),
                            }));
}

TEST(Balances, MissingFileIsAnEngineErrorBeforeAnyRow)
{
    DataFolder folder;
    TextTable grid;
    Query q;
    // The header must be in place even though the query cannot open, with no blank rows under it.
    EXPECT_THROW(fillBalances(grid, q), EngineError);
    EXPECT_EQ(rowsOf(grid), std::vector<QStringList>{balancesHeaders()});
}

}  // namespace
}  // namespace sklad::testing
