// The PDF of a statement read back with poppler: title, whose it is, every
// product row and the totals, the header row on every page, "стр. N из M",
// the signature lines; the table within the page's width.
#include "support.h"

#include "reports/document/pdf.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace sklad::testing {
namespace {

using document::Format;

// Each test gets its own fixture, so its own folder and file. Saving twice within a test writes to
// the same path, and the pdf helpers called with that path then describe the latest document.
class Pdf : public ::testing::Test {
protected:
    // Saves and reads back in one step, leaving the file at path for the size and extent checks. A
    // failed save is only an EXPECT, since gtest's ASSERT macros can't be used in a function that
    // returns a value; the test therefore runs on with whatever pdfPages gives.
    QStringList saved(const document::Document& doc)
    {
        EXPECT_TRUE(document::save(doc, Format::Pdf, path));
        return pdfPages(path);
    }
    // Must stay declared before path, whose initializer calls folder.file(): members are
    // initialized in declaration order.
    DataFolder folder;
    QString path = folder.file(QStringLiteral("ведомость.pdf"));
};

// The product rows as pdftotext lays them out: the name, then the eight
// numbers in the columns' order, grouped, values with two decimals.
QString rowPattern(const TextTable& t, int row)
{
    // Escaped so that dots, brackets or plus signs in a product name match literally.
    QString pattern = QRegularExpression::escape(t.cell(0, row));
    for (int col = 1; col < t.columnCount(); ++col) {
        // Odd columns hold quantities and even ones money: column 1 is a quantity, column 8 a
        // value. The no-break spaces shownText puts between digit groups become plain spaces, the
        // form the page text is matched in.
        const QString shown = document::shownText(col % 2 ? document::Kind::Quantity : document::Kind::Money,
                                                  t.cell(col, row))
                                  .replace(QChar(0x00A0), u' ');
        pattern += QStringLiteral("\\s+") + QRegularExpression::escape(shown);
    }
    return pattern;
}

TEST_F(Pdf, StatementOf300ProductsHasEveryRowTheHeaderOnEveryPageAndThePageNumbers)
{
    const TextTable statement = statementOf(300);
    // Row 0 is the header, rows 1 to 300 the products and row 301 the totals; the row numbers used
    // below rely on this.
    ASSERT_EQ(statement.rowCount(), 302);
    const QStringList pages = saved(document::statementDocument(statement, std::nullopt));
    // Stops the test before pages[0] and pages.back() are touched, and ensures there are page
    // breaks for the header and the rows to cross.
    ASSERT_GT(pages.size(), 2);
    const QString all = pages.join(u'\f');

    EXPECT_TRUE(pages[0].contains(QStringLiteral("Ведомость движения товарной номенклатуры по складу ГП № 72")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Кладовщик: все кладовщики")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Дата составления: 15.03.2024")));
    for (int i = 0; i < pages.size(); ++i) {
        // Headers wrap at their spaces within the column.
        for (const char* heading : {"Наименование", "Приход", "Расход", "вых.ост."})
            EXPECT_TRUE(pages[i].contains(QString::fromUtf8(heading))) << "page " << i + 1 << ": " << heading;
        // For the first of five pages this gives "стр. 1 из 5". Counting exactly one also catches
        // a number printed twice.
        const QString number = QStringLiteral("стр. %1 из %2").arg(i + 1).arg(pages.size());
        EXPECT_EQ(pages[i].count(number), 1) << number.toStdString();
    }
    // Counted over the joined pages, so a row lost at a page break gives 0 and one repeated on the
    // next page gives 2.
    for (int row = 1; row <= 300; ++row)
        EXPECT_EQ(all.count(QRegularExpression(rowPattern(statement, row))), 1)
            << rowPattern(statement, row).toStdString();
    // The totals: the four values' sums, grouped, with two decimals.
    QString totals = QStringLiteral("Итого:");
    // Only the money columns are summed, so in the text the four sums follow one another with
    // nothing but whitespace between.
    for (int col : {2, 4, 6, 8})
        totals += QStringLiteral("\\s+")
                  + QRegularExpression::escape(document::shownText(document::Kind::Money, statement.cell(col, 301))
                                                   .replace(QChar(0x00A0), u' '));
    EXPECT_EQ(all.count(QRegularExpression(totals)), 1) << totals.toStdString();
    EXPECT_TRUE(statement.cell(8, 301).size() > 3);  // a sum with digit groups
    EXPECT_TRUE(pages.back().contains(QRegularExpression(QStringLiteral("Кладовщик\\s+_{10,}"))));
    EXPECT_TRUE(pages.back().contains(QRegularExpression(QStringLiteral("Бухгалтер\\s+_{10,}"))));

    // An A4 page (the short names leave it portrait), every word within its
    // width, and a page poppler renders.
    const QSizeF page = pdfPageSize(path);
    EXPECT_NEAR(page.width(), 595, 1);
    EXPECT_NEAR(page.height(), 842, 1);
    const WordExtent extent = pdfWordExtent(path);
    // The right margin is 10 mm, 28.35 points at 72 to the inch, with one point of tolerance: on a
    // 595 point page words must end by about 567.7.
    EXPECT_LE(extent.rightmost, extent.pageWidth - 10 * 72 / 25.4 + 1);
    // No extension here: with -singlefile pdftoppm appends .png itself, as the QImage line below
    // expects.
    const QString png = folder.file(QStringLiteral("страница"));
    const sklad::testing::Run render = run(QStringLiteral("pdftoppm"),
                                           {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                            QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                            QStringLiteral("1"), QStringLiteral("-singlefile"), path, png});
    ASSERT_EQ(render.code, 0) << render.err.toStdString();
    const QImage image(png + QStringLiteral(".png"));
    // Points to pixels at 50 dpi in integer arithmetic: 595 * 50 / 72 is 413, and the height gives
    // 584. An image that failed to load has width 0 and fails here.
    EXPECT_NEAR(image.width(), 595 * 50 / 72, 1);
    EXPECT_NEAR(image.height(), 842 * 50 / 72, 1);
}

TEST_F(Pdf, StorekeepersStatementNamesHerAndLeavesHerLineToSign)
{
    // The same storekeeper number goes to the data and to the document.
    const QStringList pages = saved(document::statementDocument(statementOf(5, 2), 2));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Кладовщик: Мельничук О.Д.")));
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Кладовщик\\s+_{10,}\\s+Мельничук О.Д."))));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("стр. 1 из 1")));
}

TEST_F(Pdf, NarrowTableGoesPortraitAndAWideOneStaysWithinThePage)
{
    document::Document narrow;
    narrow.title = QStringLiteral("Два столбца");
    narrow.kinds = {document::Kind::Text, document::Kind::Money};
    // Columns come first, then rows: two columns, with a header and two product rows.
    narrow.table = TextTable(2, 3);
    narrow.table.setRow(0, {QStringLiteral("Наименование"), QStringLiteral("Сумма")});
    // The raw cell has no grouping and one decimal; the Money kind is what turns it into "1 234
    // 567,50" on the page.
    narrow.table.setRow(1, {QStringLiteral("Болт"), QStringLiteral("1234567,5")});
    narrow.table.setRow(2, {QStringLiteral("Гайка"), QStringLiteral("3")});
    const QStringList pages = saved(narrow);
    EXPECT_NEAR(pdfPageSize(path).width(), 595, 1);
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Болт\\s+1 234 567,50"))));

    // Thirty columns of long texts: set smaller and wrapped, never past the margin.
    document::Document wide;
    wide.title = QStringLiteral("Широкая таблица");
    // One kind per column, all text except the last, index 29.
    wide.kinds.assign(30, document::Kind::Text);
    wide.kinds[29] = document::Kind::Money;
    wide.table = TextTable(30, 4);
    for (int c = 0; c < 30; ++c) {
        wide.table.setCell(c, 0, QStringLiteral("Столбец номер %1").arg(c + 1));
        for (int r = 1; r < 4; ++r)
            wide.table.setCell(c, r,
                               c == 29 ? QStringLiteral("123456,78")
                                       : QStringLiteral("Очень длинное наименование изделия %1").arg(r));
    }
    // The returned pages aren't needed; the measurements below read the file just written over the
    // narrow one.
    saved(wide);
    const WordExtent extent = pdfWordExtent(path);
    // 842 is the long side of A4, so the page has been turned to landscape.
    EXPECT_NEAR(extent.pageWidth, 842, 1);
    EXPECT_LE(extent.rightmost, extent.pageWidth - 10 * 72 / 25.4 + 1);
    // The amount must stay in one piece even though its column is squeezed; the pages are joined
    // because it may fall on any of them.
    EXPECT_TRUE(pdfPages(path).join(u'\n').contains(QStringLiteral("123 456,78")));
}

TEST_F(Pdf, EmptyStatementStillHasItsHeaderTotalsAndSignatures)
{
    const QStringList pages = saved(document::statementDocument(statementOf(0), std::nullopt));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Наименование ЧТО")));
    // With no products the four sums are still printed, as zeros with two decimals.
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Итого:\\s+0,00\\s+0,00\\s+0,00\\s+0,00"))));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Бухгалтер")));
}

}  // namespace
}  // namespace sklad::testing
