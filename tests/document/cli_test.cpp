// sklad-cli statement and balances with --format and -o: the same documents
// the windows save, CSV on standard output unchanged without -o.
#include "support.h"

#include "reports/document/csv.h"
#include "reports/tables.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace sklad::testing {
namespace {

// Runs sklad-cli as a separate process on a data folder of its own and judges it from outside:
// exit code, both output streams and the files it leaves. SetUp obtains the expected table from
// statementOf(40), and cli() points each command at the same folder. Formats that are not text are
// read back through helpers, so cells and page texts are compared and not raw bytes. The second
// test runs commands that must end with a non-zero code and shares one output path among them.
class CliFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test starts a
        // program with an empty name.
        ASSERT_FALSE(cliPath().isEmpty());
        statement = statementOf(40);
    }
    sklad::testing::Run cli(QStringList args, const QStringList& removeVariables = {})
    {
        // The command word has to stay first: {statement, -o, x} becomes {statement, --data,
        // folder, -o, x}. The list is taken by value, so the caller's own copy is not changed.
        args.insert(1, QStringLiteral("--data"));
        args.insert(2, folder.path());
        return run(QFileInfo(cliPath()).absoluteFilePath(), args, RunOptions().removing(removeVariables));
    }
    QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    DataFolder folder;
    TextTable statement;
};

TEST_F(CliFormats, WritesEachFormatIntoTheFileNamed)
{
    const sklad::testing::Run plain = cli({QStringLiteral("statement")});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    std::vector<QStringList> cells;
    for (int r = 0; r < statement.rowCount(); ++r)
        cells.push_back(statement.row(r));
    // Parsed back by Python, so the comparison is of cells and does not depend on how they are
    // quoted. Row 0, the header, is compared too.
    EXPECT_EQ(csvRowsByPython(plain.out), cells);

    const QString csv = folder.file(QStringLiteral("ведомость.csv"));
    const sklad::testing::Run toCsv = cli(
        {QStringLiteral("statement"), QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("-o"), csv});
    ASSERT_EQ(toCsv.code, 0) << toCsv.err.toStdString();
    EXPECT_TRUE(toCsv.out.isEmpty());
    // The plain run is the reference: -o may change where the bytes go, but not the bytes.
    EXPECT_EQ(bytesOf(csv), plain.out);

    // Without --format the extension says it; a scheduled job has no XDG_RUNTIME_DIR.
    const QString pdf = folder.file(QStringLiteral("ведомость.pdf"));
    const sklad::testing::Run toPdf = cli({QStringLiteral("statement"), QStringLiteral("-o"), pdf},
                                          {QStringLiteral("XDG_RUNTIME_DIR")});
    ASSERT_EQ(toPdf.code, 0) << toPdf.err.toStdString();
    EXPECT_TRUE(toPdf.err.isEmpty()) << toPdf.err.toStdString();
    const QString text = pdfPages(pdf).join(u'\f');
    EXPECT_TRUE(text.contains(QStringLiteral("Ведомость движения товарной номенклатуры по складу ГП № 72")));
    EXPECT_TRUE(text.contains(QStringLiteral("Изделие 040")));

    const QString xlsx = folder.file(QStringLiteral("остатки.xlsx"));
    const sklad::testing::Run toXlsx = cli({QStringLiteral("balances"), QStringLiteral("--storekeeper"),
                                            QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("XLSX"),
                                            QStringLiteral("-o"), xlsx});
    ASSERT_EQ(toXlsx.code, 0) << toXlsx.err.toStdString();
    const QJsonArray rows = xlsxSheet(xlsx)[u"rows"].toArray();
    ASSERT_GT(rows.size(), 4) << "openpyxl could not read the workbook";
    // A cell is read back as a pair, its type at 0 and its text at 1; here it is the first cell of
    // the second title line.
    EXPECT_EQ(rows[1].toArray()[0].toArray()[1].toString(), QStringLiteral("Кладовщик: Мельничук О.Д."));
    EXPECT_EQ(rows.size(), 4 + 1 + 13 + 1);  // title lines, header, the 13 cards of storekeeper 2, totals
}

TEST_F(CliFormats, WrongOptionsAndFailedReportsWriteNothing)
{
    const QString out = folder.file(QStringLiteral("выход.xlsx"));
    const QStringList failing[] = {
        {QStringLiteral("statement"), QStringLiteral("--format"), QStringLiteral("xlsx")},  // no -o
        {QStringLiteral("statement"), QStringLiteral("--format"), QStringLiteral("doc"), QStringLiteral("-o"), out},
        {QStringLiteral("statement"), QStringLiteral("--format")},
        {QStringLiteral("balances"), QStringLiteral("-o")},
        {QStringLiteral("statement"), QStringLiteral("--storekeeper"), QStringLiteral("9"), QStringLiteral("-o"), out},
    };
    for (const QStringList& args : failing) {
        const sklad::testing::Run r = cli(args);
        // Code 2 is for a command line that cannot be carried out as given; a report that breaks
        // while it is made ends with 1, as below.
        EXPECT_EQ(r.code, 2) << args.join(u' ').toStdString();  // a wrong command line
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
    // A report that fails (a weight that is no number on a card) leaves no file.
    writeCards(folder.path(), {{QStringLiteral("Гайка"), 5, 3}});
    overwriteField(folder.file(QStringLiteral("OSGP.DBF")), 0, "VES", "abc");
    const sklad::testing::Run r = cli({QStringLiteral("balances"), QStringLiteral("-o"), out});
    EXPECT_EQ(r.code, 1);
    // The same path was named by failing commands in the loop above, so this also shows that none
    // of them left a file.
    EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
}  // namespace sklad::testing
