// sklad-cli statement and balances: the CSV of the windows' cells, and
// nothing on standard output when the report fails.
#include "tables.h"

#include "data/texttable.h"

#include "support/testing.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace sklad::testing {
namespace {

// The path is made absolute because the tool may start in another working directory, where a path
// relative to the test's own directory would not lead to it.
sklad::testing::Run runCli(const QStringList& args, const QString& workingDirectory = QString())
{
    return run(QFileInfo(cliPath()).absoluteFilePath(), args,
               testing::RunOptions().inFolder(workingDirectory).timeout(60000));
}

// Every line ends in CR LF, the last one too, so a missing line end after the totals row fails the
// comparison.
QByteArray csv(std::initializer_list<const char*> lines)
{
    QByteArray out;
    for (const char* line : lines)
        out += QByteArray(line) + "\r\n";
    return out;
}

const char* kStatementHeader = "Наименование ЧТО,Остаток начальный,Сумма нач.ост.,Приход,Сумма прихода,Расход,"
                               "Сумма расхода,Остаток выходной,Сумма вых.ост.";
const char* kBalancesHeader = "№ карт.,Цех-сдатчик ЧТО,Дата ост.,Код заказа,Код ЧТО,Наименование ЧТО,Цена,Вес,"
                              "№ кладовщ.,№ склада,Ед. изм.,Кол-во на остатке";

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool path is
        // reported once and nothing is started.
        ASSERT_FALSE(cliPath().isEmpty());
        // The comma in "Болт, М8" is deliberate: the name has to be quoted in the CSV, as do
        // numbers with a decimal comma. The bolt's issue price, 13, differs from its card price,
        // 12,5, so the sums show which of the two was used.
        writeStatementTables(m_folder.path(), {.issues = {{"Болт, М8", 2.5, 13}},
                                               .cards = {{"Болт, М8", 10, 12.5, 1, "7"}, {"Гайка", 4, 3, 2, "8"}},
                                               .receipts = {{"Гайка", 6, 2}}});
    }
    DataFolder m_folder;
};

TEST_F(Cli, StatementPrintsEveryCellOfTheGrid)
{
    const sklad::testing::Run full = runCli({QStringLiteral("statement"), QStringLiteral("--data"), m_folder.path()});
    EXPECT_EQ(full.code, 0) << full.err.toStdString();
    // The issue is valued at the card price: 2,5 × 12,5 = 31,25. That leaves 10 - 2,5 = 7,5 in
    // stock, worth 93,75, and the closing total is 93,75 + 30 = 123,75.
    EXPECT_EQ(full.out, csv({kStatementHeader, "\"Болт, М8\",10,125,0,0,\"2,5\",\"31,25\",\"7,5\",\"93,75\"",
                             "Гайка,4,12,6,18,0,0,10,30", "Итого:,,137,,18,,\"31,25\",,\"123,75\""}));

    // The data folder defaults to the current directory.
    const sklad::testing::Run sk = runCli(
        {QStringLiteral("statement"), QStringLiteral("--storekeeper"), QStringLiteral("2")}, m_folder.path());
    EXPECT_EQ(sk.code, 0) << sk.err.toStdString();
    // The bolt's card belongs to storekeeper 1, so here it has no opening balance and its issue
    // falls back to its own price: 2,5 × 13 = 32,5. The balance goes negative, and the closing
    // total is -32,5 + 30 = -2,5.
    EXPECT_EQ(sk.out, csv({kStatementHeader, "\"Болт, М8\",,,,,\"2,5\",\"32,5\",\"-2,5\",\"-32,5\"",
                           "Гайка,4,12,6,18,0,0,10,30", "Итого:,,12,,18,,\"32,5\",,\"-2,5\""}));
}

// The tool and the window compute the statement with the same code: the
// cases of the statement's rules give the same cells, on a new data folder too.
TEST_F(Cli, StatementAgreesWithTheComputedStatement)
{
    // The first case spells one product in several letter cases, gives it two cards with different
    // prices and adds a receipt for a product that has no card or issue. The second asks for a
    // statement without the receipts and cards tables.
    const StatementTables cases[] = {
        {.issues = {{"КОРПУС", 1, 5}, {"Корпус", 2, 6.5}},
         .handovers = {{"корпус", 7}},
         .cards = {{"А", 10, 12.5}, {"Корпус", 3, 9.99}, {"КОРПУС", 5, 8}},
         .receipts = {{"А", 5}, {"А", 3}, {"Корпус", 4}, {"КОРПУС", 2}, {"Призрак", 1}}},
        {.issues = {{"Д", 2.5, 3}}, .handovers = {{"Е", 4}}, .withReceiptsTable = false, .withCardsTable = false},
    };
    for (const StatementTables& tables : cases) {
        writeStatementTables(m_folder.path(), tables);
        // Each case runs for all storekeepers and for storekeeper 1 alone; the option is passed to
        // the tool only in the second run.
        for (std::optional<int> storekeeper : {std::optional<int>(), std::optional<int>(1)}) {
            TextTable grid;
            const Outcome computed = buildWithFastWalk(grid, storekeeper);
            ASSERT_TRUE(computed.error.isEmpty()) << computed.error.toStdString();
            QStringList args{QStringLiteral("statement"), QStringLiteral("--data"), m_folder.path()};
            if (storekeeper)
                args << QStringLiteral("--storekeeper") << QString::number(*storekeeper);
            const sklad::testing::Run run = runCli(args);
            EXPECT_EQ(run.code, 0) << run.err.toStdString();
            // The CSV is read back into rows, so this compares cells and leaves the quoting to the
            // tests that compare the exact text.
            EXPECT_EQ(csvRowsByPython(run.out), computed.rows);
        }
    }
    // The first case's full statement, as the rules give it.
    writeStatementTables(m_folder.path(), cases[0]);
    // The spellings of "Корпус" merge into one row that takes quantity 3 and price 9,99 from the
    // first card. Receipts are 4 + 2 = 6, worth 59,94, and issues 1 + 2 = 3, worth 29,97.
    // "Призрак", known only from a receipt, gets no row.
    EXPECT_EQ(
        runCli({QStringLiteral("statement"), QStringLiteral("--data"), m_folder.path()}).out,
        csv({kStatementHeader, "А,10,125,8,100,0,0,18,225", "КОРПУС,3,\"29,97\",6,\"59,94\",3,\"29,97\",6,\"59,94\"",
             "Итого:,,\"154,97\",,\"159,94\",,\"29,97\",,\"284,94\""}));
}

TEST_F(Cli, BalancesPrintsAllCardsOrOneStorekeepers)
{
    const sklad::testing::Run all = runCli({QStringLiteral("balances"), QStringLiteral("--data"), m_folder.path()});
    EXPECT_EQ(all.code, 0) << all.err.toStdString();
    EXPECT_EQ(all.out, csv({kBalancesHeader, "7,03,31.01.2024,К1,ЧТО-1,\"Болт, М8\",\"12,5\",\"1,25\",1,72,шт,10",
                            "8,03,31.01.2024,К1,ЧТО-1,Гайка,3,\"1,25\",2,72,шт,4"}));
    // Only card 8 belongs to storekeeper 2, so card 7 must be gone while the header stays.
    const sklad::testing::Run one = runCli({QStringLiteral("balances"), QStringLiteral("--data"), m_folder.path(),
                                            QStringLiteral("--storekeeper"), QStringLiteral("2")});
    EXPECT_EQ(one.code, 0) << one.err.toStdString();
    EXPECT_EQ(one.out, csv({kBalancesHeader, "8,03,31.01.2024,К1,ЧТО-1,Гайка,3,\"1,25\",2,72,шт,4"}));
}

TEST_F(Cli, FailuresPrintNothingOnStandardOutput)
{
    // A blank quantity on the second card stops the statement, a weight that
    // is no number the balances: the grid is half filled, the tool prints
    // nothing. Exit code 1 for a report that fails, 2 for a wrong command line.
    writeCards(m_folder.path(), {{"Гайка", std::nullopt, 3}, {"Болт, М8", 10, 12.5}});
    // Index 1 is the second record. The first card still makes a complete balances row, its blank
    // quantity being an empty cell, so a tool that printed row by row would already have written
    // something when the weight fails.
    overwriteField(m_folder.file(QStringLiteral("OSGP.DBF")), 1, "VES", "abc");
    // A folder that does not exist counts as a failed report, while storekeeper 6 and an option
    // without its value are refused as a wrong command line.
    const struct {
        QStringList args;
        int exitCode;
    } failing[] = {
        {{QStringLiteral("statement"), QStringLiteral("--data"), m_folder.path()}, 1},
        {{QStringLiteral("balances"), QStringLiteral("--data"), m_folder.path()}, 1},
        {{QStringLiteral("statement"), QStringLiteral("--data"), m_folder.file(QStringLiteral("нет такой"))}, 1},
        {{QStringLiteral("statement"), QStringLiteral("--data"), m_folder.path(), QStringLiteral("--storekeeper"),
          QStringLiteral("6")},
         2},
        {{QStringLiteral("balances"), QStringLiteral("--storekeeper")}, 2},
    };
    // The three checks go together: the exit code tells the kind of failure, standard output stays
    // empty, and the error stream must say something.
    for (const auto& [args, exitCode] : failing) {
        const sklad::testing::Run r = runCli(args);
        EXPECT_EQ(r.code, exitCode) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << args.join(u' ').toStdString();
    }
}

}  // namespace
}  // namespace sklad::testing
