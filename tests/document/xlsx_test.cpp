// The XLSX read back with openpyxl and opened by LibreOffice: numbers are
// number cells equal to the cells read by the value forms, texts stay texts,
// dates are dates, the header row is frozen and the columns have widths.
#include "support.h"

#include "data/value.h"
#include "reports/core/balances.h"
#include "reports/tables.h"

#include "data/query.h"

#include <gtest/gtest.h>

namespace sklad::testing {
namespace {

using document::Format;
using document::Kind;

// Counted from 0, so the header is row 5 in the spreadsheet's own numbering and the first data row
// is row 6.
constexpr int kHeaderRow = 4;  // the table's first row in the sheet, below the title lines

// Saves a document to one path in a temporary folder and reads it back through openpyxl. The
// expected cells come from the document itself, so the checks follow its table and column kinds.
class Xlsx : public ::testing::Test {
protected:
    QJsonObject saved(const document::Document& doc)
    {
        // A failed save is recorded but does not stop here; the reader then finds no usable
        // workbook and read() reports that.
        EXPECT_TRUE(document::save(doc, Format::Xlsx, path));
        return xlsxSheet(path);
    }
    // The sheet's rows, and whether openpyxl read at least the lines above the table.
    static ::testing::AssertionResult read(const QJsonObject& sheet, QJsonArray& rows)
    {
        rows = sheet[u"rows"].toArray();
        // The check guards the indexing in the tests: a workbook that could not be read gives an
        // empty array, and the test stops with a clear message instead of comparing missing cells.
        if (rows.size() > kHeaderRow)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "openpyxl could not read the workbook (" << rows.size() << " rows)";
    }
    // Every table row against the sheet: numbers as numbers, texts as texts.
    static void expectCells(const document::Document& doc, const QJsonArray& rows)
    {
        const TextTable& t = doc.table;
        // A wrong row count leaves this helper at once, as the rows would no longer line up with
        // the table.
        ASSERT_EQ(rows.size(), kHeaderRow + t.rowCount());
        for (int r = 0; r < t.rowCount(); ++r) {
            const QJsonArray cells = rows[kHeaderRow + r].toArray();
            for (int c = 0; c < t.columnCount(); ++c) {
                const QJsonArray cell = cells[c].toArray();
                const QString text = t.cell(c, r);
                const QString type = cell[0].toString();
                const Kind kind = doc.kinds[size_t(c)];
                // Adds the cell's place and text to a failure below, which would otherwise not
                // tell which of many cells it was.
                SCOPED_TRACE(QStringLiteral("row %1, column %2: «%3»").arg(r).arg(c).arg(text).toStdString());
                // An empty text must be a cell with no value, whatever the column's kind: neither
                // a zero nor an empty string.
                if (text.isEmpty()) {
                    EXPECT_EQ(type, QString());
                } else if (r > 0 && (kind == Kind::Quantity || kind == Kind::Money) && text != u"Итого:") {
                    // Row 0 is left out of this case because headers are texts over number columns
                    // too, and so is the totals label, which can stand in such a column.
                    EXPECT_EQ(type, QStringLiteral("n"));
                    // The table's text is parsed by the program's own conversion, and the sheet's
                    // number must equal it exactly, with no tolerance.
                    EXPECT_EQ(cell[1].toString().toDouble(), forms::toReal(text));
                } else if (r > 0 && kind == Kind::Date) {
                    EXPECT_EQ(type, QStringLiteral("d"));
                    EXPECT_EQ(cell[1].toString(), text);
                } else {
                    EXPECT_EQ(type, QStringLiteral("s"));
                    EXPECT_EQ(cell[1].toString(), text);
                }
            }
        }
    }

    DataFolder folder;
    // Uses folder, so it has to stay declared after it: members are initialised in the order of
    // declaration.
    QString path = folder.file(QStringLiteral("ведомость.xlsx"));
};

TEST_F(Xlsx, StatementCellsAreNumbersEqualToTheStatementsCells)
{
    const document::Document doc = document::statementDocument(statementOf(300), std::nullopt);
    const QJsonObject sheet = saved(doc);
    EXPECT_EQ(sheet[u"title"].toString(), QStringLiteral("Ведомость"));
    // Freezing at A6 holds everything above row 6 in place: the four lines on top and the header
    // in row 5.
    EXPECT_EQ(sheet[u"freeze"].toString(), QStringLiteral("A6"));
    QJsonArray rows;
    ASSERT_TRUE(read(sheet, rows));
    EXPECT_EQ(rows[0].toArray()[0].toArray()[1].toString(), doc.title);
    EXPECT_EQ(rows[1].toArray()[0].toArray()[1].toString(), QStringLiteral("Кладовщик: все кладовщики"));
    EXPECT_EQ(rows[2].toArray()[0].toArray()[1].toString(), QStringLiteral("Дата составления: 15.03.2024"));
    expectCells(doc, rows);
    // Values carry a format with two decimals, the totals row too.
    const QJsonArray first = rows[kHeaderRow + 1].toArray();
    EXPECT_EQ(first[2].toArray()[2].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(first[1].toArray()[2].toString(), QStringLiteral("#,##0"));
    EXPECT_EQ(rows.last().toArray()[8].toArray()[2].toString(), QStringLiteral("#,##0.00"));
    const QJsonObject widths = sheet[u"widths"].toObject();
    // Columns 0, 1 and 8 of the table, that is the names, a quantity and the last column checked
    // above.
    for (const char* column : {"A", "B", "I"})
        EXPECT_GT(widths[QString::fromLatin1(column)].toDouble(), 5) << column;
    EXPECT_GT(widths[u"A"].toDouble(), widths[u"B"].toDouble());  // the names are the widest
}

// Cards whose number has leading zeros and a name a spreadsheet would take for
// a formula; a price with decimals; the balance date.
void writeAwkwardCards()
{
    // Each card has its own trap: the first a name like a formula and a price with decimals, the
    // second a comma in the name, which a CSV must quote. Both numbers would lose their leading
    // zeros if stored as numbers.
    writeCards(services().programFolder(),
               {{QStringLiteral("=СУММ(A1:A3)"), 7, 12.5, 2, QStringLiteral("0001")},
                {QStringLiteral("Болт, М8"), 10, 3, 2, QStringLiteral("0420"), QStringLiteral("007")}});
}

document::Document balancesDocument()
{
    // The cards must be in the folder before the query reads them. The same storekeeper, 2, is
    // passed to the query and to the document, so the rows agree with the name in the title lines.
    writeAwkwardCards();
    TextTable table;
    Query query;
    fillBalances(table, query, 2);
    // The qualified name calls the library's function and not this helper of the same name. The
    // table is moved, so it is not to be used after this.
    return document::balancesDocument(std::move(table), 2);
}

TEST_F(Xlsx, TextsStayTextsAndDatesAreDates)
{
    const document::Document doc = balancesDocument();
    QJsonArray rows;
    ASSERT_TRUE(read(saved(doc), rows));
    EXPECT_EQ(rows[1].toArray()[0].toArray()[1].toString(), QStringLiteral("Кладовщик: Мельничук О.Д."));
    expectCells(doc, rows);
    const QJsonArray card = rows[kHeaderRow + 1].toArray();
    // Still four characters; as a number it would have come back as 1.0.
    EXPECT_EQ(card[BalancesCard].toArray()[1].toString(), QStringLiteral("0001"));
    EXPECT_EQ(card[BalancesName].toArray()[1].toString(), QStringLiteral("=СУММ(A1:A3)"));
    // The value alone could be right and still be displayed differently, so the number format is
    // checked as well.
    EXPECT_EQ(card[BalancesDate].toArray()[2].toString(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(card[BalancesPrice].toArray()[1].toString(), QStringLiteral("12.5"));
}

TEST_F(Xlsx, MarkupStaysInItsTextAndAControlCharacterShowsAsASpace)
{
    document::Document doc;
    doc.name = QStringLiteral("Проверка");
    // The document is put together by hand with one kind per column. The second column is for
    // quantities, which the next rows fill with a text and with a number.
    doc.kinds = {Kind::Text, Kind::Quantity};
    doc.table = TextTable(2, 3);
    doc.table.setRow(0, {QStringLiteral("Наименование"), QStringLiteral("Кол-во")});
    doc.table.setRow(1, {QStringLiteral("<Болт & «гайка»> \"М8\""), QStringLiteral("не число")});
    // Character 1 is not allowed in XML 1.0, so writing it as it is would make the workbook
    // unreadable.
    doc.table.setRow(2, {QStringLiteral("Шайба") + QChar(1) + QStringLiteral("Ш"), QStringLiteral("2,5")});
    QJsonArray rows;
    ASSERT_TRUE(read(saved(doc), rows));
    // No title was set, yet the table still starts at the same row.
    ASSERT_EQ(rows.size(), kHeaderRow + 3);
    EXPECT_EQ(rows[kHeaderRow + 1].toArray()[0].toArray()[1].toString(), doc.table.cell(0, 1));
    // A text that is no number stays as it is in a quantity column, rather than becoming zero or
    // an empty cell.
    EXPECT_EQ(rows[kHeaderRow + 1].toArray()[1].toArray()[1].toString(), QStringLiteral("не число"));
    EXPECT_EQ(rows[kHeaderRow + 2].toArray()[0].toArray()[1].toString(), QStringLiteral("Шайба Ш"));
    // The decimal comma is understood: "2,5" is stored as the number 2.5.
    EXPECT_EQ(rows[kHeaderRow + 2].toArray()[1].toArray()[1].toString(), QStringLiteral("2.5"));
}

TEST_F(Xlsx, LibreOfficeOpensItWithoutLoss)
{
    const document::Document doc = balancesDocument();
    ASSERT_TRUE(document::save(doc, Format::Xlsx, path));
    const std::vector<QStringList> rows = libreOfficeRows(path);
    // Stops on a different number of rows, since the loop below indexes them without a check.
    ASSERT_EQ(rows.size(), size_t(kHeaderRow + doc.table.rowCount()));
    EXPECT_EQ(rows[0].value(0), doc.title);
    for (int r = 0; r < doc.table.rowCount(); ++r) {
        const QStringList& cells = rows[size_t(kHeaderRow + r)];
        for (int c = 0; c < doc.table.columnCount(); ++c) {
            const QString text = doc.table.cell(c, r);
            SCOPED_TRACE(QStringLiteral("row %1, column %2: «%3»").arg(r).arg(c).arg(text).toStdString());
            const Kind kind = doc.kinds[size_t(c)];
            if (r > 0 && text.isEmpty()) {
                // value() gives an empty string past the end of a row, so a row cut short after
                // its last filled cell passes too.
                EXPECT_EQ(cells.value(c), QString());
            } else if (r > 0 && (kind == Kind::Quantity || kind == Kind::Money) && text != u"Итого:") {
                EXPECT_EQ(cells.value(c).toDouble(), forms::toReal(text));
            } else if (r > 0 && kind == Kind::Date) {  // in the conversion's (American) form
                // Both sides are turned into dates before comparing: 15.03.2024 in the table is
                // 03/15/2024 in the CSV.
                EXPECT_EQ(QDate::fromString(cells.value(c), QStringLiteral("MM/dd/yyyy")), forms::toDate(text));
            } else {
                EXPECT_EQ(cells.value(c), text);
            }
        }
    }

    const document::Document statement = document::statementDocument(statementOf(30), std::nullopt);
    // Saved over the previous workbook at the same path; the rows read from that one are already
    // in memory.
    ASSERT_TRUE(document::save(statement, Format::Xlsx, path));
    const std::vector<QStringList> lines = libreOfficeRows(path);
    ASSERT_EQ(lines.size(), size_t(kHeaderRow + statement.table.rowCount()));
    for (int r = 1; r < statement.table.rowCount(); ++r) {
        // Column 0 holds the names. The filled cells of the other columns are compared as numbers,
        // down to the totals in the last row.
        for (int c = 1; c < statement.table.columnCount(); ++c) {
            const QString& text = statement.table.cell(c, r);
            if (!text.isEmpty()) {
                EXPECT_EQ(lines[size_t(kHeaderRow + r)].value(c).toDouble(), forms::toReal(text));
            }
        }
    }
}

}  // namespace
}  // namespace sklad::testing
