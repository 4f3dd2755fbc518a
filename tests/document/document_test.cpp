// The document's number forms, its file formats, and what saving promises: a
// file only once it is complete, nothing touched when it fails or is cancelled.
#include "support.h"

#include "data/errors.h"
#include "receipts/core/receipts.h"
#include "reports/document/csv.h"
#include "reports/document/pdf.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace sklad::testing {
namespace {

using document::Format;
using document::Kind;

// Expected texts are written with plain spaces between digit groups.
QString grouped(const char* text)
{
    // The comparison is exact, so a plain space between digit groups in the output fails the test:
    // the groups must be held together by U+00A0.
    return QString::fromUtf8(text).replace(u' ', QChar(0x00A0));
}

TEST(DocumentNumbers, GroupsDigitsAndRoundsValuesToTwoPlaces)
{
    // With decimals at -1 a number keeps the digits it has; otherwise it is rounded or padded to
    // that many. So 1234567.5 shows as 1 234 567,5 with -1 and as 1 234 567,50 with 2.
    struct Case {
        double number;
        int decimals;
        const char* shown;
    };
    const Case cases[] = {
        {0, -1, "0"},
        {12, -1, "12"},
        {-2.5, -1, "-2,5"},
        {1234567.5, -1, "1 234 567,5"},
        {0.386, -1, "0,386"},
        {1234567.5, 2, "1 234 567,50"},
        {100, 2, "100,00"},
        {-1234.5, 2, "-1 234,50"},
        {0.125, 2, "0,13"},  // halves away from zero, as the cell's digits say
        {-0.125, 2, "-0,13"},
        {999.995, 2, "1 000,00"},  // the carry runs through every digit
        {-0.004, 2, "0,00"},       // no minus before a zero
        {123456789012345, 2, "123 456 789 012 345,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document::groupedNumber(c.number, c.decimals), grouped(c.shown)) << c.number << " " << c.decimals;
}

TEST(DocumentNumbers, CellsShowByTheirColumnsKind)
{
    // The cell's text holds a decimal comma and is read as a number first, so 32,5 is padded to
    // 32,50 as money.
    EXPECT_EQ(document::shownText(Kind::Money, QStringLiteral("32,5")), grouped("32,50"));
    EXPECT_EQ(document::shownText(Kind::Quantity, QStringLiteral("-1500")), grouped("-1 500"));
    // An empty cell stays empty and must not turn into a zero.
    EXPECT_EQ(document::shownText(Kind::Quantity, QString()), QString());
    // Text that is no number passes through a money column unchanged, which lets a totals label
    // stand in any column.
    EXPECT_EQ(document::shownText(Kind::Money, QStringLiteral("Итого:")), QStringLiteral("Итого:"));
    // A text column is not read as numbers, so leading zeros survive.
    EXPECT_EQ(document::shownText(Kind::Text, QStringLiteral("0001")), QStringLiteral("0001"));
    EXPECT_EQ(document::shownText(Kind::Date, QStringLiteral("31.01.2024")), QStringLiteral("31.01.2024"));
}

// The lists' documents end in a totals row; the plain CSV for scripts keeps
// the window's table without it.
TEST(DocumentTotals, AcceptedReceiptsAddTheAcceptedQuantity)
{
    // TextTable takes columns first, then rows. The five rows are the header, three receipts and
    // the spare one, which is never set.
    TextTable view(receipts::colReceiptSum + 1, 5);  // a grid's spare row stays empty
    view.setRow(0, {QStringLiteral("Накл."), QStringLiteral("Наименование"), QStringLiteral("Дата"),
                    QStringLiteral("Сдано"), QStringLiteral("Принято"), QStringLiteral("Кл."), QStringLiteral("Цех"),
                    QStringLiteral("Сумма")});
    view.setRow(1, {QStringLiteral("12"), QStringLiteral("Болт"), QStringLiteral("01.03.2024"), QStringLiteral("10"),
                    QStringLiteral("2,5"), QStringLiteral("2"), QStringLiteral("03"), QStringLiteral("25")});
    view.setRow(2, {QStringLiteral("13"), QStringLiteral("Гайка"), QStringLiteral("02.03.2024"), QStringLiteral("4"),
                    QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("03"), QStringLiteral("8")});
    // The accepted quantity is empty here, so the sum must pass over a blank: 2,5 + 4 = 6,5.
    view.setRow(3, {QStringLiteral("14"), QStringLiteral("Шайба"), QStringLiteral("02.03.2024"), QStringLiteral("1"),
                    QString(), QStringLiteral("2"), QStringLiteral("03"), QString()});
    // One kind for each column, all text to begin with; the columns that hold dates, quantities or
    // money are then named by their constants.
    std::vector<Kind> kinds(receipts::colReceiptSum + 1, Kind::Text);
    kinds[receipts::colDate] = Kind::Date;
    kinds[receipts::colHanded] = Kind::Quantity;
    kinds[receipts::colAccepted] = Kind::Quantity;
    kinds[receipts::colReceiptSum] = Kind::Money;
    const document::Document doc = document::acceptedReceiptsDocument(
        view, {std::move(kinds), receipts::colName, {receipts::colAccepted}});
    // Five rows went in and five come out, but the last is now the totals row in place of the
    // empty one, so index 4 below is the totals.
    ASSERT_EQ(doc.table.rowCount(), 5);
    EXPECT_TRUE(doc.totals);
    EXPECT_EQ(doc.table.cell(receipts::colName, 4), QStringLiteral("Итого:"));
    EXPECT_EQ(doc.table.cell(receipts::colAccepted, 4), QStringLiteral("6,5"));
    // Being a quantity is not enough to be added up: this column is not in the list of summed
    // columns passed above, so its total stays empty.
    EXPECT_EQ(doc.table.cell(receipts::colHanded, 4), QString());
    // With true the totals row is dropped, leaving the header and three receipts; with false it is
    // kept.
    EXPECT_EQ(document::forCsv(doc, true).table.rowCount(), 4);
    EXPECT_EQ(document::forCsv(doc, false).table.rowCount(), 5);
}

TEST(DocumentFormats, AreNamedByTheirExtensions)
{
    EXPECT_EQ(document::formatNamed(u"PDF"), Format::Pdf);
    EXPECT_EQ(document::formatNamed(u"xlsx"), Format::Xlsx);
    EXPECT_EQ(document::formatNamed(u"csv"), Format::Csv);
    EXPECT_EQ(document::formatNamed(u"xls"), std::nullopt);
    EXPECT_EQ(document::formatNamed(u"CSV-Excel"), Format::SpreadsheetCsv);
    EXPECT_EQ(document::formatOfPath(QStringLiteral("отчёт.docx")), std::nullopt);
    // The dots of the date are part of the name: what counts is the part after the last dot, in
    // either letter case.
    EXPECT_EQ(document::formatOfPath(QStringLiteral("/tmp/Ведомость 15.03.2024.XLSX")), Format::Xlsx);
    EXPECT_EQ(document::formatOfPath(QStringLiteral("ведомость")), std::nullopt);
    EXPECT_EQ(document::storekeeperName(2), QStringLiteral("Мельничук О.Д."));
}

// A data folder and a statement document made afresh for each test, so a test may change doc
// freely. Members are built in the order they are declared, so the folder exists before
// statementOf(40) is called; keep them in this order.
class Saving : public ::testing::Test {
protected:
    DataFolder folder;
    document::Document doc = document::statementDocument(statementOf(40), std::nullopt);
};

// python's csv module reads the saved file back into the table's cells,
// whatever the names hold.
TEST_F(Saving, CsvIsTheTableAsTheToolPrintsIt)
{
    const QString awkward[] = {
        QStringLiteral("Болт, М8"),     // the separator
        QStringLiteral("Болт \"М8\""),  // quotes
        QStringLiteral("\"Болт"),       // a quote first
        QStringLiteral("Болт\nМ8"),     // a line feed
        QStringLiteral("Болт\rМ8"),     // a carriage return
        QStringLiteral("Болт\r\nМ8"),
        QStringLiteral("Болт\tМ8"),     // a tab
        QStringLiteral("  Болт М8  "),  // blanks around
        QStringLiteral("Болт;М8"),
    };
    // The column is found by its heading. A heading that is gone gives -1, and the assertion stops
    // the test before that is used as a column number.
    const int name = int(doc.table.row(0).indexOf(QStringLiteral("Наименование ЧТО")));
    ASSERT_GE(name, 0);
    // Row 0 is the header, so the nine names go into rows 1 to 9 of the table.
    for (int i = 0; i < int(std::size(awkward)); ++i)
        doc.table.setCell(name, i + 1, awkward[i]);
    const QString path = folder.file(QStringLiteral("ведомость.csv"));
    ASSERT_TRUE(document::save(doc, Format::Csv, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    std::vector<QStringList> expected;
    for (int r = 0; r < doc.table.rowCount(); ++r)
        expected.push_back(doc.table.row(r));
    EXPECT_EQ(csvRowsByPython(bytes), expected);
    // Python's reader would accept other forms too, so the raw bytes are checked as well: no byte
    // order mark ahead of the first heading, commas between cells, and CRLF after the last row.
    EXPECT_TRUE(bytes.startsWith("Наименование ЧТО,Остаток начальный,"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

TEST_F(Saving, AFailureNamesTheFileAndLeavesNothing)
{
    const QString path = folder.file(QStringLiteral("нет папки/ведомость.pdf"));
    for (const Format format : {Format::Pdf, Format::Xlsx, Format::Csv}) {
        try {
            document::save(doc, format, path);
            // ADD_FAILURE records the failure without leaving the test, so the check for a
            // leftover file and the remaining formats still run.
            ADD_FAILURE() << "saved into a missing folder";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось сохранить файл «%1»").arg(path)))
                << e.message().toStdString();
            // The reason is ours, in Russian: no English text of the system in it.
            static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
            // The path is cut out before the search because it has Latin letters of its own, such
            // as the extension. The copy is needed since remove() edits the string in place.
            EXPECT_FALSE(latin.match(QString(e.message()).remove(path)).hasMatch()) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(Saving, ACancelledSaveLeavesTheOldFileAsItWas)
{
    for (const Format format : {Format::Pdf, Format::Xlsx}) {
        const QString path = folder.file(QStringLiteral("ведомость.") + document::extensionOf(format));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("прежний файл");
        }
        // Returning false from the progress callback asks the save to stop, here at its first
        // call.
        const auto cancelAtOnce = [](qint64, qint64) { return false; };
        // The spreadsheet checks now and then: a table long enough for a check.
        document::Document longer = document::statementDocument(statementOf(format == Format::Xlsx ? 2100 : 3), {});
        // Cancelling is an answer and not an error: save() returns false and does not throw,
        // unlike a failed write.
        EXPECT_FALSE(document::save(longer, format, path, cancelAtOnce));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("прежний файл"));
    }
}

TEST_F(Saving, ProgressRunsToTheEnd)
{
    qint64 last = -1;
    qint64 all = 0;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Progress may stand still but not go back. Starting last at -1 lets a first report of 0 pass,
    // and returning true keeps the writing going.
    ASSERT_TRUE(document::writePdf(doc, out, [&](qint64 done, qint64 total) {
        EXPECT_GE(done, last);
        last = done;
        all = total;
        return true;
    }));
    // Guards against a writer that never reports: all would still be 0.
    EXPECT_GT(all, 0);
    EXPECT_EQ(last, all);
    EXPECT_TRUE(out.data().startsWith("%PDF-"));
}

TEST_F(Saving, ASheetHoldsAMillionRowsAtMost)
{
    document::Document huge;
    huge.kinds = {Kind::Text};
    // Three rows fewer than the 1,048,576 an XLSX sheet holds, so the table alone would fit. The
    // lines set above a table count as well: with four title lines it comes to 1,048,577, one too
    // many.
    huge.table = TextTable(1, 1'048'573);
    try {
        document::save(huge, Format::Xlsx, folder.file(QStringLiteral("большая.xlsx")));
        ADD_FAILURE() << "a sheet of more rows than XLSX allows";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("сохраните её в CSV"))) << e.message().toStdString();
    }
}

}  // namespace
}  // namespace sklad::testing
