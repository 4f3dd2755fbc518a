// sklad-cli query: one statement against a data folder, the result as CSV.
#include "data/query.h"
#include "support/testing.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace sklad {
namespace {

// Puts the "query" subcommand in front of args. Tests that pass no working directory name the data
// folder with --data instead.
sklad::testing::Run cli(const QStringList& args, const QString& workingDirectory = QString())
{
    return testing::run(testing::cliPath(), QStringList{QStringLiteral("query")} + args,
                        testing::RunOptions().inFolder(workingDirectory).timeout(60000));
}

// Each test gets its own fixture object and so its own m_folder with a freshly made OSGP.DBF; a
// table created by one test is not there for the next.
class QueryCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (testing::cliPath().isEmpty())
            GTEST_SKIP() << "sklad-cli is not built";
        Query q;
        // The statement names the table without a folder, yet it is opened through m_folder below.
        // The fixture therefore relies on m_folder being where bare names go.
        q.setSql(QStringLiteral("CREATE TABLE \"OSGP.DBF\"(NKART CHARACTER(4), DOST DATE, NCHTO CHARACTER(50), "
                                "OCN DECIMAL(12,2), NKL CHARACTER(1), OST DECIMAL(5) )"));
        q.execSql();
        Table t;
        t.setTableName(m_folder.file(QStringLiteral("OSGP.DBF")));
        t.open();
        const struct {
            const char* card;
            const char* name;
            double price;
            const char* keeper;
        } rows[] = {{"12", "БОЛТ \"М10\", оцинк.", 12.5, "3"}, {"13", "ГАЙКА", 3, "3"}, {"14", "ШАЙБА", 0.25, "1"}};
        // OST is never set, so it stays blank in all three records; the CSV test needs such a
        // field.
        for (const auto& r : rows) {
            t.insert();
            t.fieldByName(QStringLiteral("NKART")).setText(QString::fromUtf8(r.card));
            t.fieldByName(QStringLiteral("NCHTO")).setText(QString::fromUtf8(r.name));
            t.fieldByName(QStringLiteral("OCN")).setNumber(r.price);
            t.fieldByName(QStringLiteral("NKL")).setText(QString::fromUtf8(r.keeper));
            t.fieldByName(QStringLiteral("DOST")).setDate(QDate(2024, 3, 1));
            t.post();
        }
    }
    testing::DataFolder m_folder;
};

// Keeper 3 selects cards 12 and 13 and leaves out 14. The name with quotes and a comma is wrapped
// in quotes with its own quotes doubled. The price 12.5 is printed as 12,5 and needs quotes
// because of its decimal comma, while 3 appears without decimals. The blank OST leaves nothing
// after the last comma.
TEST_F(QueryCli, PrintsTheResultAsCsvWithBlankFieldsEmpty)
{
    const sklad::testing::Run r = cli(
        {QStringLiteral("--data"), m_folder.path(), QStringLiteral("--param"), QStringLiteral("n=3"),
         QStringLiteral("Select NKART, NCHTO, OCN, DOST, OST from 'osgp.dbf' where NKL = :n")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.outText(), QStringLiteral("NKART,NCHTO,OCN,DOST,OST\r\n"
                                          "12,\"БОЛТ \"\"М10\"\", оцинк.\",\"12,5\",01.03.2024,\r\n"
                                          "13,ГАЙКА,3,01.03.2024,\r\n"));
}

// No --data is given, so the table can only be found through the working directory. The Cyrillic
// letter А occurs in ГАЙКА and ШАЙБА but not in the name of card 12, hence cards 13 and 14. The
// keyword directly after the closing quote is accepted too.
TEST_F(QueryCli, TheWorkingDirectoryIsTheDefaultDataFolder)
{
    const sklad::testing::Run r = cli({QStringLiteral("--param"), QStringLiteral("p=%А%"),
                                       QStringLiteral("select NKART from 'OSGP.DBF'where NCHTO like :p")},
                                      m_folder.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.outText(), QStringLiteral("NKART\r\n13\r\n14\r\n"));
}

TEST_F(QueryCli, CreatesTablesAndReportsErrorsWithExitCodeOne)
{
    sklad::testing::Run r = cli({QStringLiteral("--data"), m_folder.path(),
                                 QStringLiteral("CREATE TABLE \"Prin.dbf\"(NKL DECIMAL(2), NAKL CHARACTER(4))")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(m_folder.file(QStringLiteral("Prin.dbf"))));
    // The table was created as Prin.dbf and is asked for as PRIN.DBF, so the lookup must not
    // depend on letter case. A table without records still prints its header line.
    r = cli({QStringLiteral("--data"), m_folder.path(), QStringLiteral("Select * from 'PRIN.DBF'")});
    EXPECT_EQ(r.outText(), QStringLiteral("NKL,NAKL\r\n"));

    // The last case relies on the Prin.dbf created above, and the one before it on :n being given
    // no --param.
    const struct {
        QStringList args;
        const char* message;
    } failures[] = {
        {{QStringLiteral("Select * frm 'OSGP.DBF'")}, "Ошибка в запросе: "},
        {{QStringLiteral("Select NOSUCH from 'OSGP.DBF'")}, "Поле не найдено: NOSUCH"},
        {{QStringLiteral("Select * from 'RAS.dbf'")}, "RAS.dbf: таблица не найдена"},
        {{QStringLiteral("Select * from 'OSGP.DBF' where NKL = :n")}, "не задано значение параметра :n"},
        {{QStringLiteral("CREATE TABLE \"Prin.dbf\"(NKL DECIMAL(2))")}, "Prin.dbf: таблица уже существует"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        r = cli(QStringList{QStringLiteral("--data"), m_folder.path()} + f.args);
        EXPECT_EQ(r.code, 1);
        // Nothing may reach the standard output on failure, not even the header line, so a reader
        // of the CSV never takes a failed query for an empty result.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.message))) << r.err.toStdString();
    }
}

TEST_F(QueryCli, AStatementNestedTooDeepIsAnErrorInTheQuery)
{
    // 40,000 parentheses, the kind of statement that once ran the stack out.
    const QString deep = QStringLiteral("Select * from 'OSGP.DBF' where ") + QString(40000, u'(')
                         + QStringLiteral("NKL = '3'") + QString(40000, u')');
    // The statement is passed as a single argument of about 80,000 characters, so the limit is
    // tried through the whole program and not only in the parser.
    const sklad::testing::Run r = cli({QStringLiteral("--data"), m_folder.path(), deep});
    // The error text is cut to 300 characters to keep a failure report readable in case the whole
    // statement is quoted.
    EXPECT_EQ(r.code, 1) << r.err.left(300).toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Ошибка в запросе: скобки вложены глубже")))
        << r.err.left(300).toStdString();
}

// A bound value "nan" or "inf" is no number: the comparison is refused.
TEST_F(QueryCli, NanAndInfAreNoNumbersForANumberField)
{
    // The spellings differ in sign, letter case and length. Taken as floating-point values,
    // infinity would let every price through the comparison and nan none, with no sign of a
    // mistake in the binding.
    for (const char* value : {"nan", "inf", "-inf", "NaN", "infinity"}) {
        SCOPED_TRACE(value);
        const sklad::testing::Run r = cli({QStringLiteral("--data"), m_folder.path(), QStringLiteral("--param"),
                                           QStringLiteral("x=") + QString::fromLatin1(value),
                                           QStringLiteral("Select NKART from 'OSGP.DBF' where OCN <= :x")});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("не является числом"))) << r.err.toStdString();
    }
}

// /dev/full is a Linux device on which every write fails as on a full disk; where it does not
// exist the test is skipped.
TEST_F(QueryCli, AnOutputThatCannotBeWrittenIsAnError)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // A full disk or a closed pipe: the command fails instead of reporting success.
    testing::DataFolder cards;
    // The statement uses a bare name although m_folder already holds an OSGP.DBF, so it depends on
    // cards, made just before, having become the place for such names. Keep that order: creating a
    // table that exists is refused.
    Query create;
    create.setSql(
        QStringLiteral("CREATE TABLE \"OSGP.DBF\"(NKART CHARACTER(4), DOST DATE, CHTO CHARACTER(18), "
                       "NCHTO CHARACTER(50), OCN DECIMAL(12,2), VES DECIMAL(10,3), NKL CHARACTER(1), "
                       "NSKL CHARACTER(2), EI CHARACTER(2), CI CHARACTER(2), OST DECIMAL(5), KZK CHARACTER(6) )"));
    create.execSql();
    const QStringList commands[] = {
        {QStringLiteral("query"), QStringLiteral("--data"), m_folder.path(),
         QStringLiteral("Select * from 'OSGP.DBF'")},
        {QStringLiteral("dump"), m_folder.file(QStringLiteral("OSGP.DBF"))},
        {QStringLiteral("balances"), QStringLiteral("--data"), cards.path()},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.first().toStdString());
        // Runs the program directly because cli() would add "query" in front of the other commands
        // and has no way to redirect the output.
        const testing::Run r = testing::run(testing::cliPath(), args,
                                            testing::RunOptions().outputTo(QStringLiteral("/dev/full")).timeout(60000));
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Не удаётся записать вывод")));
    }
}

}  // namespace
}  // namespace sklad
