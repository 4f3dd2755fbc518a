// The movement statement on small tables: the arithmetic of each kind of
// product row, the storekeeper's statement, the totals, how a build fails,
// and how names meet across tables.
#include "plainwalk.h"
#include "tables.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "reports/core/statement.h"
#include "support/testing.h"

#include <QFile>

#include <gtest/gtest.h>

namespace sklad::testing {
namespace {

// Rows written as "cell|cell|...", the header row left out.
std::vector<QStringList> rowsOf(std::initializer_list<const char*> rows)
{
    // The header comes from the statement's own code, so an expected result can be compared with a
    // whole grid and not only with its body.
    std::vector<QStringList> out{statementHeaders()};
    // Some callers pass the bytes of a temporary QByteArray, which lives only until the end of the
    // calling expression. Each row is turned into strings of its own here, so nothing points at
    // those bytes afterwards. Two bars in a row make an empty cell: "Итого:||125||100||0||225"
    // splits into nine cells, the quantity ones empty.
    for (const char* row : rows)
        out.push_back(QString::fromUtf8(row).split(u'|'));
    return out;
}

// One run of the statement: what the tables hold, whose statement is built, and the grid that must
// come out. The tables are filled with designated initializers, so a table left out of a case has
// no records.
struct Case {
    // Printed when the case fails; googletest names the cases by their index only.
    const char* title;
    StatementTables tables;
    // Empty for the full statement, a number for that storekeeper's own.
    std::optional<int> storekeeper;
    // The whole grid: header, product rows in their order, totals.
    std::vector<QStringList> expected;
};

class StatementCases : public ::testing::TestWithParam<Case> {};

// Compares the complete outcome, rows and error text together, so a case also fails if the build
// stops with an error after writing the right rows.
TEST_P(StatementCases, RowsAndTotals)
{
    const Case& c = GetParam();
    DataFolder folder;
    // The build is given no path, only the grid and the storekeeper, so the tables must be in the
    // folder before it starts and the folder must stay until it ends.
    writeStatementTables(folder.path(), c.tables);
    TextTable grid;
    const Outcome got = buildWithFastWalk(grid, c.storekeeper);
    EXPECT_EQ(got, (Outcome{c.expected, QString()})) << c.title << "\n" << got;
}

// A name of 58 characters, as other systems' tables hold it; the program's
// own tables keep its first 50.
const QString kLongName = QStringLiteral("Кронштейн крепления двигателя к раме тележки сварной");
// Its last word starts after the 50th character, so cutting the name to 50 removes that word
// entirely and part of the word before it.
const QString kLong58 = kLongName + QStringLiteral(" левый");
// Differs from the name above only past the 50th character, and there in more than letter case;
// the two still have to share a row.
const QString kLong58Other = kLongName + QStringLiteral(" ПРАВЫЙ");
// A name whose 50th character is a blank: cut there, it loses the blank.
const QString kName49 = QStringLiteral("Кожух защитный вентилятора охлаждения двигателя М");
// The 49 characters, a blank and two more make 52. A cut to 50 ends in the blank, and without it
// 49 characters are left, which is what the full name has to be reduced to as well before the two
// are compared.
const QString kBlankAt50 = kName49 + QStringLiteral(" 4А");

// Cells are the name, then quantity and value for opening, receipts, issues and closing. In the
// first case the price is 12.5: 10 gives 125, 5 + 3 = 8 gives 100, and the closing 18 gets 125 +
// 100 - 0 = 225. The closing value comes from the row's other values, not from quantity times
// price: in the half-piece case 6.5 at 99.99 would round to 649.94, but the row holds 699.93 - 50
// = 649.93. The long names used here are built at run time, so they must stay defined above this
// table.
const Case kCases[] = {
    {"opening 10 at a balance price of 12,50, receipts 5 and 3",
     {.cards = {{"А", 10, 12.5}}, .receipts = {{"А", 5}, {"А", 3}}},
     std::nullopt,
     rowsOf({"А|10|125|8|100|0|0|18|225", "Итого:||125||100||0||225"})},
    {"two issue records 4 and 6 give 10",
     {.issues = {{"Б", 4, 15}, {"Б", 6, 15}}},
     std::nullopt,
     rowsOf({"Б|0|0|0|0|10|150|-10|-150", "Итого:||0||0||150||-150"})},
    {"a balance priced 12,5 and an issue priced 15 value all four columns at 12,5",
     {.issues = {{"В", 4, 15}}, .cards = {{"В", 10, 12.5}}},
     std::nullopt,
     rowsOf({"В|10|125|0|0|4|50|6|75", "Итого:||125||0||50||75"})},
    {"a first balance priced 0 and a handover priced 20 price the row at 20",
     {.handovers = {{"Г", 20}}, .cards = {{"Г", 2, 0}}, .receipts = {{"Г", 3}}},
     std::nullopt,
     rowsOf({"Г|2|40|3|60|0|0|5|100", "Итого:||40||60||0||100"})},
    {"«Корпус» and «КОРПУС» records all in one row, spelled as first met; the first card counts",
     {.issues = {{"КОРПУС", 1, 5}, {"Корпус", 2, 6}},
      .handovers = {{"корпус", 7}},
      .cards = {{"Корпус", 3, 9}, {"КОРПУС", 5, 8}},
      .receipts = {{"Корпус", 4}, {"КОРПУС", 2}, {"корпус", 1}}},
     std::nullopt,
     rowsOf({"КОРПУС|3|27|7|63|3|27|7|63", "Итого:||27||63||27||63"})},
    {"a product only in Prin.dbf is still absent",
     {.cards = {{"Ёрш", 1, 3}}, .receipts = {{"Призрак", 5}}},
     std::nullopt,
     rowsOf({"Ёрш|1|3|0|0|0|0|1|3", "Итого:||3||0||0||3"})},
    {"a new data folder: no OSGP.DBF and no Prin.dbf yet",
     {.issues = {{"Д", 2, 3}}, .handovers = {{"Е", 4}}, .withReceiptsTable = false, .withCardsTable = false},
     std::nullopt,
     rowsOf({"Д|0|0|0|0|2|6|-2|-6", "Е|0|0|0|0|0|0|0|0", "Итого:||0||0||6||-6"})},
    {"a 58-character name meets its receipt and card, stored cut to 50, and a name equal on its first 50",
     {.issues = {{kLong58, 1, 10}},
      .handovers = {{kLong58Other, 30}},
      .cards = {{kLong58, 5, 10}},
      .receipts = {{kLong58, 3}, {kLong58Other, 2}}},
     std::nullopt,
     rowsOf({(kLong58 + "|5|50|5|50|1|10|9|90").toUtf8().constData(), "Итого:||50||50||10||90"})},
    {"a name cut to 50 before a blank meets the full name",
     {.issues = {{kBlankAt50, 2, 4}}, .cards = {{kBlankAt50, 6, 0}}, .receipts = {{kBlankAt50, 1}}},
     std::nullopt,
     rowsOf({(kBlankAt50 + "|6|24|1|4|2|8|5|20").toUtf8().constData(), "Итого:||24||4||8||20"})},
    {"names that differ only at their 50th character are two rows",
     {.issues = {{kName49 + "Б", 1, 1}, {kName49 + "А", 1, 1}}},
     std::nullopt,
     rowsOf({(kName49 + "А|0|0|0|0|1|1|-1|-1").toUtf8().constData(),
             (kName49 + "Б|0|0|0|0|1|1|-1|-1").toUtf8().constData(), "Итого:||0||0||2||-2"})},
    {"a 51-character name with no twin meets its card and receipt held at 50",
     {.issues = {{kName49 + "АБ", 1, 2}}, .cards = {{kName49 + "А", 3, 2}}, .receipts = {{kName49 + "А", 1}}},
     std::nullopt,
     rowsOf({(kName49 + "АБ|3|6|1|2|1|2|3|6").toUtf8().constData(), "Итого:||6||2||2||6"})},
    {"known only from two handovers priced 20 and 25",
     {.handovers = {{"В", 20}, {"В", 25}}, .receipts = {{"В", 3}}},
     std::nullopt,
     rowsOf({"В|0|0|3|60|0|0|3|60", "Итого:||0||60||0||60"})},
    {"two cards, two issues and two receipts: the first card counts, the rest add up",
     {.issues = {{"Г", 1, 30}, {"Г", 2, 40}},
      .cards = {{"Г", 7, 10, 1}, {"Г", 9, 11, 2}},
      .receipts = {{"Г", 2, 1}, {"Г", 4, 2}}},
     std::nullopt,
     rowsOf({"Г|7|70|6|60|3|30|10|100", "Итого:||70||60||30||100"})},
    {"prices as stored, kopecks included; the next card's price is not taken",
     {.handovers = {{"Д", 8}}, .cards = {{"Д", 2, 0.4}, {"Е", 1, 13.5}, {"Д", 1, 9}}},
     std::nullopt,
     rowsOf({"Д|2|0,8|0|0|0|0|2|0,8", "Е|1|13,5|0|0|0|0|1|13,5", "Итого:||14,3||0||0||14,3"})},
    {"half pieces at kopeck prices: a half kopeck up, the closing value the row's balance",
     {.issues = {{"Л", 0.5, 5}}, .cards = {{"Л", 7, 99.99}, {"М", 3, 0.01}}},
     std::nullopt,
     rowsOf({"Л|7|699,93|0|0|0,5|50|6,5|649,93", "М|3|0,03|0|0|0|0|3|0,03", "Итого:||699,96||0||50||649,96"})},
    {"no price anywhere: every value 0",
     {.issues = {{"Н", 3, 0}}, .handovers = {{"Н", 0}}},
     std::nullopt,
     rowsOf({"Н|0|0|0|0|3|0|-3|0", "Итого:||0||0||0||0"})},
    {"receipts beyond the 32-bit range add up exactly",
     {.cards = {{"О", 1, 2}}, .receipts = {{"О", 2000000000}, {"О", 2000000000}}},
     std::nullopt,
     rowsOf({"О|1|2|4000000000|8000000000|0|0|4000000001|8000000002", "Итого:||2||8000000000||0||8000000002"})},
    {"only issued: closing -5",
     {.issues = {{"Ж", 5, 3}}},
     std::nullopt,
     rowsOf({"Ж|0|0|0|0|5|15|-5|-15", "Итого:||0||0||15||-15"})},
    {"all tables empty", {}, std::nullopt, rowsOf({"Итого:||0||0||0||0"})},
    {"the order ignores letter case and puts ё with е",
     {.issues = {{"ель", 1, 1}, {"Ёж", 1, 1}, {"Жук", 1, 1}, {"Ежевика", 1, 1}, {"ёлка", 1, 1}}},
     std::nullopt,
     rowsOf({"Ёж|0|0|0|0|1|1|-1|-1", "Ежевика|0|0|0|0|1|1|-1|-1", "ёлка|0|0|0|0|1|1|-1|-1", "ель|0|0|0|0|1|1|-1|-1",
             "Жук|0|0|0|0|1|1|-1|-1", "Итого:||0||0||5||-5"})},
    {"totals beyond the 32-bit range are exact",
     {.cards = {{"З1", 50000, 30000}, {"З2", 50000, 30000}}},
     std::nullopt,
     rowsOf({"З1|50000|1500000000|0|0|0|0|50000|1500000000", "З2|50000|1500000000|0|0|0|0|50000|1500000000",
             "Итого:||3000000000||0||0||3000000000"})},
    {"a total of more than 15 digits keeps every digit",
     {.issues = {{"Ш1", 10000.5, 999999999}, {"Ш2", 0.57, 3}}},
     std::nullopt,
     rowsOf({"Ш1|0|0|0|0|10000,5|10000499989999,5|-10000,5|-10000499989999,5", "Ш2|0|0|0|0|0,57|1,71|-0,57|-1,71",
             "Итого:||0||0||10000499990001,21||-10000499990001,21"})},
    {"a fractional issue 2.5 at 13 is summed exactly",
     {.issues = {{"И", 2.5, 13}, {"Й", 0.1, 3}}, .cards = {{"Й", 1, 3}}},
     std::nullopt,
     rowsOf({"И|0|0|0|0|2,5|32,5|-2,5|-32,5", "Й|1|3|0|0|0,1|0,3|0,9|2,7", "Итого:||3||0||32,8||-29,8"})},

    // The storekeeper's statement.
    {"storekeeper: only issued, no card of theirs, no receipts",
     {.issues = {{"Ж", 5, 3}}, .cards = {{"Ж", 4, 3, 1}}, .receipts = {{"Ж", 2, 1}}},
     2,
     rowsOf({"Ж|||||5|15|-5|-15", "Итого:||0||0||15||-15"})},
    {"storekeeper: opening 100, no receipts, no issues",
     {.cards = {{"К", 7, 12, 1}, {"К", 100, 12, 2}}},
     2,
     rowsOf({"К|100|1200|||0|0|100|1200", "Итого:||1200||0||0||1200"})},
    {"storekeeper: a card of another storekeeper lists no product; the storekeeper's receipts add up",
     {.handovers = {{"Л", 6}},
      .cards = {{"М", 1, 1, 3}, {"Л", 2, 5, 2}},
      .receipts = {{"Л", 4, 2}, {"Л", 10, 1}, {"л", 1, 2}}},
     2,
     rowsOf({"Л|2|10|5|25|0|0|7|35", "Итого:||10||25||0||35"})},
    {"storekeeper: receipts summing to 0 leave the cell empty",
     {.issues = {{"Н", 1, 4}}, .cards = {}, .receipts = {{"Н", 3, 2}, {"Н", -3, 2}}},
     2,
     rowsOf({"Н|||||1|4|-1|-4", "Итого:||0||0||4||-4"})},
    {"storekeeper: a new data folder",
     {.issues = {{"Д", 2, 3}}, .withReceiptsTable = false, .withCardsTable = false},
     3,
     rowsOf({"Д|||||2|6|-2|-6", "Итого:||0||0||6||-6"})},
};

// Makes each entry a test of its own, with its own folder and grid, so one failing case does not
// hide the others.
INSTANTIATE_TEST_SUITE_P(Edge, StatementCases, ::testing::ValuesIn(kCases));

// Runs the statement into a grid and returns the grid and the error.
struct Failure {
    // The grid as the build left it, together with the message of the error.
    Outcome outcome;
    // Set when the build ended in a ConversionError, which the tests here provoke with blank
    // fields.
    bool conversion = false;
    // Set when it ended in an EngineError, which they provoke by removing a table.
    bool engine = false;
};

// Calls the statement directly so that the kind of the exception can be told, not just its text.
// An exception of another type is not caught here and fails the test.
Failure buildExpectingError(TextTable& grid, std::optional<int> storekeeper = std::nullopt)
{
    Query q1, q2, q3, q4;
    Failure f;
    QString message;
    try {
        buildStatement(grid, q1, q2, q3, q4, storekeeper);
    } catch (const ConversionError& e) {
        f.conversion = true;
        message = e.message();
    } catch (const EngineError& e) {
        f.engine = true;
        message = e.message();
    }
    // Taken after the catch, so the rows show how far the build got before it stopped.
    f.outcome = outcomeOf(grid, message);
    // A build that ends normally leaves the message empty, so this is also the check that an error
    // happened at all. It does not abort: the caller still gets the grid to compare.
    EXPECT_FALSE(message.isEmpty());
    return f;
}

// Takes rows already split, unlike rowsOf, so a test can pass repeated empty rows, or no rows at
// all for a grid of just the header.
std::vector<QStringList> withHeader(std::vector<QStringList> rows)
{
    rows.insert(rows.begin(), statementHeaders());
    return rows;
}

// One row in the same notation; eight bars alone give the nine empty cells of a row that was not
// written.
QStringList cells(const char* row)
{
    return QString::fromUtf8(row).split(u'|');
}

// The blank quantity belongs to the second of three products, so the result shows all three states
// of a row: finished, begun and untouched.
TEST(StatementErrors, BlankQuantityOfAListedProductStopsAtItsRow)
{
    DataFolder folder;
    writeStatementTables(folder.path(), {.cards = {{"А", 1, 2}, {"Б", std::nullopt, 2}, {"В", 3, 2}}});
    TextTable grid;
    const Failure f = buildExpectingError(grid);
    EXPECT_TRUE(f.conversion);
    // The grid is sized for all products before the first row is filled, hence the empty row for
    // the third one. There is no totals row, as that is added only after every product row is
    // done.
    EXPECT_EQ(f.outcome.rows, withHeader({cells("А|1|2|0|0|0|0|1|2"), cells("Б||||||||"), cells("||||||||")}));
}

TEST(StatementErrors, BlankReceiptQuantityOfAListedProductStopsAtItsRow)
{
    DataFolder folder;
    // The blank of Б is the first record of the table, yet А's row has to be finished first: 1 + 7
    // = 8 pieces at 2. The third record is blank too but belongs to a product known only from
    // receipts, which has no row and so must not cause an error.
    writeStatementTables(folder.path(), {.cards = {{"А", 1, 2}, {"Б", 1, 2}},
                                         .receipts = {{"Б", std::nullopt}, {"А", 7}, {"Призрак", std::nullopt}}});
    TextTable grid;
    const Failure f = buildExpectingError(grid);
    EXPECT_TRUE(f.conversion);
    // The record number is the place in the table, counted from 1, not the place among the
    // product's own records.
    EXPECT_EQ(f.outcome.error, QStringLiteral("Поле NKOL таблицы Prin.dbf (запись 1) не заполнено"));
    // Б has its opening quantity but no opening value: a row's values are written only after all
    // its quantities.
    EXPECT_EQ(f.outcome.rows, withHeader({cells("А|1|2|7|14|0|0|8|16"), cells("Б|1|||||||")}));
}

TEST(StatementErrors, BlankNameAmongTheReceiptsFailsTheFirstRowAfterItsEarlierReceipts)
{
    DataFolder folder;
    // The first product's walk over the receipts meets its own blank quantity
    // before the blank name: that error comes first.
    writeStatementTables(folder.path(), {.cards = {{"А", 1, 2}}, .receipts = {{"А", 2}, {"а", std::nullopt}, {"", 1}}});
    TextTable grid;
    Failure f = buildExpectingError(grid);
    EXPECT_TRUE(f.conversion);
    EXPECT_EQ(f.outcome.error, QStringLiteral("Поле NKOL таблицы Prin.dbf (запись 2) не заполнено"));
    // The receipt of 2 read before the error leaves no trace: the sum is written only once the
    // walk over the receipts is complete.
    EXPECT_EQ(f.outcome.rows, withHeader({cells("А|1|||||||")}));

    // Now the blank name stands before the blank quantity, so it is the one reported. Every
    // record's name must be read to tell whose it is, so a blank one stops the first product's row
    // whatever product it was meant for. Only the receipts are rewritten; the card stays.
    writeReceipts(folder.path(), {{"А", 5}, {"", 1}, {"А", std::nullopt}});
    f = buildExpectingError(grid);
    EXPECT_TRUE(f.conversion);
    EXPECT_EQ(f.outcome.error, QStringLiteral("Поле NCHTO таблицы Prin.dbf (запись 2) не заполнено"));
    EXPECT_EQ(f.outcome.rows, withHeader({cells("А|1|||||||")}));
}

// The steps of a row run in the order opening, receipts, issues. The opening 0 and the receipts 3
// are therefore in the grid when the second issue fails, and the issue of 1 already added is not
// written. The record spelled in lower case counts as the same product.
TEST(StatementErrors, BlankIssueQuantityOfTheProductStopsAfterItsReceipts)
{
    DataFolder folder;
    writeStatementTables(folder.path(), {.issues = {{"А", 1, 2}, {"а", std::nullopt, 2}}, .receipts = {{"А", 3}}});
    TextTable grid;
    const Failure f = buildExpectingError(grid);
    EXPECT_TRUE(f.conversion);
    EXPECT_EQ(f.outcome.error, QStringLiteral("Поле KOL таблицы RAS.dbf (запись 2) не заполнено"));
    EXPECT_EQ(f.outcome.rows, withHeader({cells("А|0||3|||||")}));
}

// Only the record whose price is taken, and the zero-priced ones before it,
// are read for the price.
TEST(StatementErrors, OnlyThePriceTakenIsRead)
{
    // The price is looked for in the cards, then the handovers, then the issues, and the search
    // ends at the first one that is not 0. With a card priced 5, an issue of 4 is valued 4 * 5 =
    // 20 and its own blank price does not matter. A blank price that the search does reach stops
    // the row with its quantities written and its values empty.
    const struct {
        const char* what;
        StatementTables tables;
        const char* row;      // the row written
        const char* failure;  // the error, or nullptr
    } cases[] = {
        {"a blank price of a later handover",
         {.handovers = {{"А", 3}, {"А", std::nullopt}}, .cards = {{"А", 2, 5}}},
         "А|2|10|0|0|0|0|2|10",
         nullptr},
        {"a blank issue price behind a priced card",
         {.issues = {{"А", 4, std::nullopt}}, .cards = {{"А", 2, 5}}},
         "А|2|10|0|0|4|20|-2|-10",
         nullptr},
        {"a blank price of a second card behind a priced one",
         {.cards = {{"А", 2, 5}, {"а", 1, std::nullopt}}},
         "А|2|10|0|0|0|0|2|10",
         nullptr},
        {"the issue's blank price taken: the quantities are written, no value",
         {.issues = {{"А", 4, std::nullopt}}},
         "А|0||0||4||-4|",
         "Поле OCN таблицы RAS.dbf (запись 1) не заполнено"},
        {"a zero card price leaves the row to the handover's blank one",
         {.handovers = {{"А", std::nullopt}}, .cards = {{"А", 2, 0}}},
         "А|2||0||0||2|",
         "Поле OCN таблицы ARA.DBF (запись 1) не заполнено"},
    };
    for (const auto& c : cases) {
        // All cases run through the same assertions, so the trace is what tells which one failed.
        SCOPED_TRACE(c.what);
        DataFolder folder;
        writeStatementTables(folder.path(), c.tables);
        TextTable grid;
        const Outcome got = buildWithFastWalk(grid, std::nullopt);
        // Without an expected failure the error must be empty, so a case that should succeed
        // cannot pass on its row alone.
        EXPECT_EQ(got.error, QString::fromUtf8(c.failure ? c.failure : ""));
        // Stops here if there is no product row, since the next check indexes it.
        ASSERT_GE(got.rows.size(), 2u);
        EXPECT_EQ(got.rows[1], cells(c.row));
        // The plain walk must stop at the same record with the same text and the same partial
        // grid. It builds into the same grid, which is possible because the first outcome is a
        // copy and the walk empties the rows below the header before it starts.
        EXPECT_EQ(got, buildWithPlainWalk(grid, std::nullopt));
    }
}

TEST(StatementErrors, BlankNameInTheIssuesEmptiesTheEarlierStatementAndWritesNoRow)
{
    DataFolder folder;
    writeStatementTables(folder.path(), {.cards = {{"А", 1, 2}, {"Б", 1, 2}, {"В", 1, 2}}});
    TextTable grid;
    // Run only for the grid it leaves behind, which the next build has to clear.
    buildWithFastWalk(grid, std::nullopt);
    // Header, three products and totals. The expectation at the end counts on these rows being
    // there.
    ASSERT_EQ(grid.rowCount(), 5);

    // Names are gathered from all the issues before the grid is resized, so the blank one in the
    // second record stops the build with the old row count still in place, although the first
    // record is good.
    writeIssues(folder.path(), {{"А", 1, 1}, {"", 1, 1}});
    const Failure f = buildExpectingError(grid);
    EXPECT_TRUE(f.conversion);
    // The row count stays; every row below the header is empty.
    EXPECT_EQ(f.outcome.rows, withHeader(std::vector<QStringList>(4, cells("||||||||"))));
}

// The tables of other systems must be there; ours may not be yet (cases above).
TEST(StatementErrors, MissingIssuesOrHandoversAreEngineErrors)
{
    // These two tables are needed even when they would contribute no record; here both are empty
    // and only the cards list a product.
    for (const char* table : {"RAS.dbf", "ARA.DBF"}) {
        DataFolder folder;
        writeStatementTables(folder.path(), {.cards = {{"А", 1, 2}}});
        // The removal itself is asserted: had the file stayed, the build would succeed and the
        // checks below would fail for the wrong reason.
        ASSERT_TRUE(QFile::remove(folder.file(QString::fromLatin1(table))));
        TextTable grid;
        const Failure f = buildExpectingError(grid);
        EXPECT_TRUE(f.engine) << table;
        // The letter case is ignored because the SQL asks for ARA.dbf while the file on disk is
        // ARA.DBF.
        EXPECT_TRUE(f.outcome.error.contains(QString::fromLatin1(table), Qt::CaseInsensitive))
            << f.outcome.error.toStdString();
        // The header is written before the first query runs, and the card's product gets no row
        // because the cards are read after both of these tables.
        EXPECT_EQ(f.outcome.rows, withHeader({}));
    }
}

TEST(StatementErrors, RebuildReplacesALongerStatementAndClosesTheQueries)
{
    DataFolder folder;
    writeStatementTables(folder.path(), {.cards = {{"А", 1, 2}, {"Б", 1, 2}, {"В", 1, 2}}});
    TextTable grid;
    buildWithFastWalk(grid, std::nullopt);
    writeCards(folder.path(), {{"Б", 4, 1}});
    // The test holds the queries itself so that it can ask, once the statement is built, whether
    // they were left open.
    Query q1, q2, q3, q4;
    buildStatement(grid, q1, q2, q3, q4);
    EXPECT_FALSE(q1.isOpen() || q2.isOpen() || q3.isOpen() || q4.isOpen());
    // The grid must shrink from five rows to three, and Б must move from the second product row to
    // the first with its new figures, 4 at 1.
    EXPECT_EQ(outcomeOf(grid, {}).rows, withHeader({cells("Б|4|4|0|0|0|0|4|4"), cells("Итого:||4||0||0||4")}));
    // The rows of the longer statement are emptied, not only hidden.
    grid.setRowCount(5);
    // Rows 3 and 4 held the product В and the totals of the longer statement. Growing the grid
    // again would bring their old text back if the rebuild had merely lowered the row count.
    EXPECT_EQ(grid.row(3), cells("||||||||"));
    EXPECT_EQ(grid.row(4), cells("||||||||"));
}

// ---- Names: by their text, whatever bytes spell them ----------------------

void writeFile(const QString& path, const QByteArray& bytes)
{
    // A failed assertion returns from this function only; the test that called it goes on.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives no bytes when the file cannot be opened, so a search in the result fails rather than
// passing by accident.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(StatementNames, TablesOfDifferentCodePagesMeetByTheText)
{
    DataFolder folder;
    // The issues in DOS 866, the cards in Windows-1251: the same text in
    // other bytes, and the same bytes for another text ("Ѓ®«в" in 1251 is
    // "Болт" in 866).
    writeFile(folder.file("RAS.cpg"), "866");
    // Written after the .cpg file, because the issues have to be encoded in the code page it
    // names. The cards have no such file and stay in Windows-1251.
    writeStatementTables(folder.path(), {.issues = {{"Болт", 2, 5}, {"Гайка", 1, 4}},
                                         .cards = {{"Гайка", 3, 2}, {"Болт", 10, 3}, {"болт", 1, 1}, {"Ѓ®«в", 7, 1}}});
    // Checks the premise first: the same four bytes are in both files, as "Болт" in the issues and
    // as "Ѓ®«в" in the cards. A comparison by bytes would join these two, and the rows below would
    // then prove that it does.
    ASSERT_TRUE(readFile(folder.file("RAS.dbf")).contains("\x81\xAE\xAB\xE2"));
    ASSERT_TRUE(readFile(folder.file("OSGP.DBF")).contains("\x81\xAE\xAB\xE2"));
    TextTable grid;
    const Outcome got = buildWithFastWalk(grid, std::nullopt);
    // "Болт" takes its first card, 10 at 3, and its issue of 2, giving 30 - 6 = 24; the card
    // spelled "болт" comes later and is not counted. "Ѓ®«в" keeps a row of its own with no issues.
    EXPECT_EQ(got, (Outcome{rowsOf({"Болт|10|30|0|0|2|6|8|24", "Ѓ®«в|7|7|0|0|0|0|7|7", "Гайка|3|6|0|0|1|2|2|4",
                                    "Итого:||43||0||8||35"}),
                            QString()}))
        << got;
    EXPECT_EQ(got, buildWithPlainWalk(grid, std::nullopt));
}

TEST(StatementNames, ByteStringsThatDecodeAlikeAreOneName)
{
    DataFolder folder;
    writeFile(folder.file("RAS.cpg"), "UTF-8");
    // The first two names are placeholders that get overwritten in the file; the third stays as it
    // is, to show that its row is not drawn into the merged one.
    writeStatementTables(folder.path(), {.issues = {{"X1", 4, 5}, {"X2", 7, 5}, {"X3", 1, 2}}});
    // Spelled with bytes that UTF-8 cannot read, two names read alike: "Б" and
    // a replacement character.
    const QString path = folder.file("RAS.dbf");
    QByteArray bytes = readFile(path);
    {
        // Opened just to learn where the name field lies within a record, in a block of its own so
        // that it is let go before the file is written again.
        auto file = dbf::File::open(path);
        const int offset = file->fields()[size_t(file->fieldIndex(u"NCHTO"))].offset;
        // A DBF header keeps its own length in bytes 8 and 9, low byte first: 0x61 0x01 means
        // 0x0161 = 353. The casts matter, since a byte above 0x7F would otherwise be negative
        // where char is signed.
        const qsizetype header = uchar(bytes[8]) | uchar(bytes[9]) << 8;
        // The first record starts right after the header. D0 91 is "Б" in UTF-8, while FF, and FE
        // in the next record, can occur nowhere in valid UTF-8. Three bytes replace three, so the
        // record length and all later offsets hold.
        bytes.replace(header + offset, 3, "\xD0\x91\xFF");
        bytes.replace(header + file->recordLength() + offset, 3, "\xD0\x91\xFE");
    }
    writeFile(path, bytes);
    TextTable grid;
    const Outcome got = buildWithFastWalk(grid, std::nullopt);
    // Both records land in one row: 4 + 7 = 11 pieces at 5 make 55, and X3 adds 2 to the total.
    EXPECT_EQ(got, (Outcome{rowsOf({"Б\uFFFD|0|0|0|0|11|55|-11|-55", "X3|0|0|0|0|1|2|-1|-2", "Итого:||0||0||57||-57"}),
                            QString()}))
        << got;
    EXPECT_EQ(got, buildWithPlainWalk(grid, std::nullopt));
}

// Tables too long to be read at once, each record of its own product, so that
// the first record of a name lies anywhere in them: every row from its own
// records, the full statement from the issues, the storekeeper's from the
// cards of that storekeeper among those of another.
TEST(StatementNames, LongTablesOfManyProducts)
{
    constexpr int Products = 30000;
    // Padded to five digits so that the order by name is the order by number; unpadded, 10 would
    // come before 9. The checks below rely on this to find a product's row from its number.
    auto name = [](int n) { return QStringLiteral("Изделие %1").arg(n, 5, 10, QChar(u'0')); };
    // Runs from 1 to 97 and the price from 1 to 13, so neither is 0. As 97 and 13 share no factor,
    // a pair of them repeats only after 1261 products, and a row filled from a neighbour's record
    // shows up.
    auto quantity = [](int n) { return 1 + n % 97; };
    auto price = [](int n) { return 1 + n % 13; };
    StatementTables tables;
    for (int n = 0; n < Products; ++n) {
        tables.issues.push_back({name(n), quantity(n), price(n)});
        // Card names start where the issue names end, so no product is in both tables. Even n goes
        // to storekeeper 1, odd n to storekeeper 2.
        tables.cards.push_back({name(Products + n), quantity(n), price(n), 1 + n % 2});
    }
    // Keeps the first 15000 cards, products 30000 to 44999, split evenly between the two
    // storekeepers.
    tables.cards.erase(tables.cards.begin() + Products / 2, tables.cards.end());  // storekeepers 1 and 2
    DataFolder folder;
    writeStatementTables(folder.path(), tables);

    // The full statement: the issued products, then the cards' products.
    TextTable grid;
    Outcome got = buildWithFastWalk(grid, std::nullopt);
    ASSERT_TRUE(got.error.isEmpty()) << got.error.toStdString();
    // 30000 issued products, 15000 from the cards, the header and the totals: 45002 rows.
    ASSERT_EQ(got.rows.size(), size_t(Products + Products / 2 + 2));
    qint64 issued = 0;
    for (int n = 0; n < Products; ++n) {
        const qint64 q = quantity(n), v = q * price(n);
        issued += v;
        // Row n + 1, as the header is row 0. For n = 100 the quantity is 4 and the price 10, so
        // the row ends in 4, 40, -4, -40. An assertion that aborts keeps one wrong row from being
        // reported thousands of times over.
        ASSERT_EQ(got.rows[size_t(n + 1)], QStringList({name(n), "0", "0", "0", "0", QString::number(q),
                                                        QString::number(v), QString::number(-q), QString::number(-v)}))
            << n;
    }
    for (int n = 0; n < Products / 2; ++n) {
        const qint64 q = quantity(n), v = q * price(n);
        ASSERT_EQ(got.rows[size_t(Products + n + 1)],
                  QStringList({name(Products + n), QString::number(q), QString::number(v), "0", "0", "0", "0",
                               QString::number(q), QString::number(v)}))
            << n;
    }

    // The storekeeper's statement: the issued products and the cards of storekeeper 2.
    got = buildWithFastWalk(grid, 2);
    ASSERT_TRUE(got.error.isEmpty()) << got.error.toStdString();
    // The issues are not filtered by storekeeper, so all 30000 issued products stay; of the cards
    // only the 7500 of storekeeper 2 add rows.
    ASSERT_EQ(got.rows.size(), size_t(Products + Products / 4 + 2));
    qint64 held = 0;
    for (int k = 0; k < Products / 4; ++k) {
        const int n = 2 * k + 1;  // the cards of storekeeper 2
        const qint64 q = quantity(n), v = q * price(n);
        held += v;
        // The names now skip every other number while the rows stay adjacent, so the row is found
        // by k and the name by n. The receipts are empty cells here, where the full statement
        // shows 0, but the issues are 0 in both.
        ASSERT_EQ(got.rows[size_t(Products + k + 1)],
                  QStringList({name(Products + n), QString::number(q), QString::number(v), "", "", "0", "0",
                               QString::number(q), QString::number(v)}))
            << n;
    }
    // Only the value columns have totals. Nothing was received, so that total is 0 although the
    // storekeeper's receipt cells are empty, and the closing total is what is held less what was
    // issued.
    EXPECT_EQ(got.rows.back(), QStringList({"Итого:", "", QString::number(held), "", "0", "", QString::number(issued),
                                            "", QString::number(held - issued)}));
}

// The plain walk spells out these same texts instead of calling the functions, so a change to a
// statement has to be made there as well as here. NKL is selected and compared, as a quoted
// string, only when a storekeeper is given, and only for the balances and the receipts.
TEST(StatementSql, TextsOfTheFourStatements)
{
    EXPECT_EQ(statementIssuesSql(), QStringLiteral("Select KOL, NCHTO, OCN from 'RAS.dbf'"));
    EXPECT_EQ(statementHandoversSql(), QStringLiteral("Select NCHTO, OCN from 'ARA.dbf'"));
    EXPECT_EQ(statementBalancesSql(std::nullopt), QStringLiteral("Select OST, NCHTO, OCN from 'OSGP.dbf'"));
    EXPECT_EQ(statementReceiptsSql(std::nullopt), QStringLiteral("Select NKOL, NCHTO from 'Prin.dbf'"));
    EXPECT_EQ(statementBalancesSql(3), QStringLiteral("Select OST, NCHTO, OCN, NKL from 'OSGP.dbf' where NKL = '3'"));
    EXPECT_EQ(statementReceiptsSql(3), QStringLiteral("Select NKOL, NCHTO, NKL from 'Prin.dbf' where NKL = '3'"));
}

}  // namespace
}  // namespace sklad::testing
