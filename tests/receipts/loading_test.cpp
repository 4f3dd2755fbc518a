// The receipt window's fillings: opening, storekeeper change, delivery-note
// search, closing; what is still to be accepted of each handover.
#include "receipts_fixture.h"

using namespace sklad;
using namespace sklad::testing;

namespace {

// The rows and MaskEdit1 are expected to show this date after a filling, whatever dates the
// receipts carry.
const QString today = QStringLiteral("15.03.2024");

}  // namespace

TEST_F(ReceiptTest, RemainingQuantitySubtractsReceiptsOfEveryStorekeeperAndDate)
{
    handovers({
        {txt("01"), txt("Болт М8"), num(100), num(5)},
        {txt("01"), txt("Гайка М8"), num(40), num(5)},  // accepted in full
        {txt("03"), txt("Шайба"), num(10), num(7)},     // accepted beyond the quantity
        {txt("01"), txt("Болт М8"), num(60), num(6)},   // the same product, another note
        {txt("16"), txt("Винт"), num(12.5), num(8)},    // a fractional quantity
    });
    receiptsTable({
        {num(1), txt("5"), txt("Болт М8"), day(1), num(100), num(30), txt("1")},
        {num(2), txt("5"), txt("Болт М8"), day(2), num(70), num(20), txt("1")},
        {num(1), txt("9"), txt("Болт М8"), day(2), num(70), num(11), txt("1")},   // another note
        {num(1), txt("5"), txt("Болт М80"), day(2), num(70), num(99), txt("1")},  // another name
        {num(3), txt("5"), txt("Гайка М8"), day(3), num(40), num(40), txt("1")},
        {num(1), txt("7"), txt("Шайба"), day(3), num(10), num(15), txt("3")},
    });
    start();
    open();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(grid()->rowCount(), 6);
    EXPECT_EQ(grid()->colCount(), 7);
    // Rows keep the order of the handover table. Row 1 is 100 - 30 - 20 = 50: two storekeepers and
    // two dates count, the 11 under note 9 and the 99 of "Болт М80" do not. Row 3 is 10 - 15 = -5,
    // shown as it is and not raised to 0.
    const QStringList expected[] = {
        {"5", "Болт М8", today, "50", "", "", "01"}, {"5", "Гайка М8", today, "0", "", "", "01"},
        {"7", "Шайба", today, "-5", "", "", "03"},   {"6", "Болт М8", today, "60", "", "", "01"},
        {"8", "Винт", today, "12,5", "", "", "16"},
    };
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(row(r), expected[r - 1]) << "row " << r;
    EXPECT_EQ(w->MaskEdit1->text(), today);
    EXPECT_TRUE(messages.entries().empty());

    // The storekeeper change lists the same, and drops what was typed once
    // the storekeeper agrees to lose it.
    grid()->setCell(4, 1, QStringLiteral("7"));
    grid()->setCell(2, 2, QStringLiteral("01.02.2024"));
    // The question comes up during the change of storekeeper, so its answer has to be queued
    // before that.
    messages.queueAnswer(true);
    chooseStorekeeper(2);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(row(r), expected[r - 1]) << "row " << r;
    // Two cells were altered, yet the question is asked once.
    EXPECT_EQ(messages.questions(),
              std::vector<QString>{QStringLiteral("Введённые количества будут потеряны. Продолжить?")});
    EXPECT_TRUE(messages.infos().empty());
    EXPECT_TRUE(messages.errors().empty());
}

TEST_F(ReceiptTest, SumsAndRowsAreCountedInFull)
{
    // 65,537 handovers: every one is listed, and a receipt of 65,536 counts.
    std::vector<Handover> rows;
    // 70000 - 65536 leaves 4464. A sum kept in 16 bits would turn 65536 into 0 and leave 70000.
    rows.push_back({txt("01"), txt("Болт"), num(70000), num(1)});
    // Quantity and note both equal the row number, so a row that is lost or out of place shows in
    // the last one.
    for (int i = 2; i <= 65537; ++i)
        rows.push_back({txt("01"), txt("Изделие"), num(i), num(i)});
    handovers(rows);
    receiptsTable({{num(1), txt("1"), txt("Болт"), day(1), num(70000), num(65536), txt("1")}});
    start();
    open();
    ASSERT_EQ(grid()->rowCount(), 65538);
    EXPECT_EQ(cell(3, 1), QStringLiteral("4464"));
    EXPECT_EQ(row(65537), (QStringList{"65537", "Изделие", today, "65537", "", "", "01"}));

    // The search counts the same way.
    w->ComboBox4->setCurrentText(QStringLiteral("100000"));
    // The shop "01" and the lower bound "1" are those the window starts with, so the bounds 1 to
    // 100000 take in all 65537 notes.
    w->BitBtn4->click();
    ASSERT_EQ(grid()->rowCount(), 65538);
    EXPECT_EQ(cell(3, 1), QStringLiteral("4464"));
    EXPECT_EQ(cell(0, 65537), QStringLiteral("65537"));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(ReceiptTest, EmptyHandoverTableLeavesTheHeaderAlone)
{
    handovers({});
    receiptsTable({});
    start();
    open();
    EXPECT_TRUE(w->isVisible());
    // Only the header is left here, whereas a search that finds nothing keeps an empty row below
    // it.
    EXPECT_EQ(grid()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("№ накладной"));
    chooseStorekeeper(1);
    EXPECT_EQ(grid()->rowCount(), 1);
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(ReceiptTest, OpeningOnANewInstallationCreatesTheReceiptsTable)
{
    handovers({{txt("01"), txt("Болт"), num(12), num(3)}});
    // Without this check a table left by the fixture could pass for one the opening created.
    ASSERT_FALSE(QFile::exists(receiptsPath()));
    start();
    open();
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(row(1), (QStringList{"3", "Болт", today, "12", "", "", "01"}));
    // Each field is read back as its name, type, width and decimals, so a change to the created
    // layout shows here.
    const Dump d = readBack(receiptsPath());
    // The delivery note has room for 10 characters.
    EXPECT_EQ(d.fields, (QStringList{"NKL N 2 0", "NAKL C 10 0", "NCHTO C 50 0", "DOST D 8 0", "KOL N 10 0",
                                     "NKOL N 10 0", "CI C 2 0"}));
    EXPECT_TRUE(d.records.isEmpty());
}

TEST_F(ReceiptTest, MissingHandoverTableIsReportedAndTheWindowStaysHidden)
{
    // The receipts table is present, so the one error can only be about the handovers.
    receiptsTable({});
    start();
    open();
    EXPECT_FALSE(w->isVisible());
    // An ASSERT, because the next check reads the first error and there has to be one.
    ASSERT_EQ(messages.errors().size(), 1u);
    EXPECT_TRUE(messages.errors()[0].contains(QStringLiteral("ARA.DBF"))) << messages.errors()[0].toStdString();
}

TEST_F(ReceiptTest, SearchListsOneShopsDeliveryNoteRange)
{
    handovers({
        {txt("01"), txt("А"), num(5), num(5)},
        {txt("03"), txt("Б"), num(5), num(5)},     // another shop
        {txt("01"), txt("В"), num(5), num(1500)},  // beyond the range
        {txt("01"), txt("Г"), num(8), num(1000)},  // the upper bound is in
        {txt("01"), txt("Д"), num(5), num(1)},     // and so is the lower one
    });
    receiptsTable({{num(2), txt("1000"), txt("Г"), day(1), num(8), num(3), txt("1")}});
    start();
    open();
    w->BitBtn3->click();  // the accepted view; the search goes back to the entry mode
    ASSERT_TRUE(w->isAcceptedView());
    // The blanks around the bound are accepted and it is read as 1; the upper bound keeps its
    // starting value, 1000.
    w->ComboBox3->setCurrentText(QStringLiteral(" 1 "));
    w->BitBtn4->click();
    EXPECT_FALSE(w->isAcceptedView());
    EXPECT_EQ(grid()->colCount(), 7);
    ASSERT_EQ(grid()->rowCount(), 4);
    EXPECT_EQ(column(1), (QStringList{"А", "Г", "Д"}));
    EXPECT_EQ(column(0), (QStringList{"5", "1000", "1"}));
    // "Г" was handed over as 8 and 3 were accepted, which leaves 5. Its receipt holds the note as
    // the text "1000", the handover as a number, and the two still meet.
    EXPECT_EQ(column(3), (QStringList{"5", "5", "5"}));
    // The storekeeper cell is never written by a loading: the view's stays.
    EXPECT_EQ(cell(5, 1), QStringLiteral("2"));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(ReceiptTest, SearchFindingNothingLeavesOneEmptyRow)
{
    handovers({{txt("01"), txt("А"), num(5), num(5)}, {txt("01"), txt("Б"), num(5), num(6)}});
    receiptsTable({});
    start();
    open();
    grid()->setCell(5, 1, QStringLiteral("4"));
    // Neither handover is from this shop, so the search has nothing to list.
    w->ComboBox2->setCurrentText(QStringLiteral("11"));
    w->BitBtn4->click();
    EXPECT_EQ(grid()->rowCount(), 2);
    // The first five cells are emptied. The typed storekeeper stays, and so does the shop "01" of
    // the earlier listing, not the "11" that was searched for.
    EXPECT_EQ(row(1), (QStringList{"", "", "", "", "", "4", "01"}));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(ReceiptTest, SearchBoundThatIsNoNumberIsReported)
{
    handovers({{txt("01"), txt("А"), num(5), num(5)}});
    receiptsTable({});
    start();
    open();
    w->ComboBox3->setCurrentText(QStringLiteral("12а"));
    w->BitBtn4->click();
    EXPECT_EQ(messages.errors(), std::vector<QString>{QStringLiteral("'12а' is not a valid integer value.")});
    // The listing is untouched, so the bounds have to be read before the search clears the grid.
    EXPECT_EQ(row(1), (QStringList{"5", "А", today, "5", "", "", "01"}));
}

TEST_F(ReceiptTest, StorekeeperChangeWithNothingChosenOnlyResetsTheMode)
{
    handovers({{txt("01"), txt("А"), num(5), num(5)}});
    receiptsTable({{num(1), txt("5"), txt("А"), day(1), num(5), num(2), txt("1")}});
    start();
    open();
    w->BitBtn3->click();
    ASSERT_EQ(grid()->colCount(), 8);
    // Eight cells are read, the receipt sum in column 7 included, and kept for comparison after
    // the mode has changed.
    const QStringList view = row(1, 8);
    // The handler is called directly because choosing an entry would set a storekeeper, and the
    // case needs none.
    w->ComboBox1Change();
    EXPECT_EQ(messages.infos(), std::vector<QString>{QStringLiteral("Выберите сначала кладовщика")});
    EXPECT_EQ(grid()->colCount(), 7);
    EXPECT_FALSE(w->isAcceptedView());
    EXPECT_EQ(row(1, 8), view);  // not refilled
}

TEST_F(ReceiptTest, ClosingEmptiesTheGridTheHiddenReceiptSumColumnIncluded)
{
    handovers({{txt("01"), txt("А"), num(5), num(5)}, {txt("01"), txt("Б"), num(7), num(6)}});
    receiptsTable({{num(1), txt("5"), txt("А"), day(1), num(5), num(2), txt("1")}});
    start();
    open();
    w->BitBtn3->click();
    // Makes sure column 7 holds something, as otherwise finding it empty after the closing would
    // prove nothing.
    ASSERT_FALSE(cell(7, 1).isEmpty());
    chooseStorekeeper(1);  // seven columns again, the receipt sums hidden
    w->BitBtn1->click();
    EXPECT_FALSE(w->isVisible());
    // Closing clears the cells but keeps the row count: the header and two rows.
    EXPECT_EQ(grid()->rowCount(), 3);
    EXPECT_EQ(grid()->colCount(), 7);
    EXPECT_FALSE(w->isAcceptedView());
    // Eight cells are read although seven columns are shown, so a receipt sum left behind in the
    // hidden one would be seen.
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(row(r, 8), QStringList(8, QString())) << "row " << r;
    EXPECT_EQ(cell(0, 0), QStringLiteral("№ накладной"));
    // The next opening lists the handovers again.
    open();
    EXPECT_EQ(grid()->rowCount(), 3);
    EXPECT_EQ(column(1), (QStringList{"А", "Б"}));
}

TEST_F(ReceiptTest, WindowLayoutAndCreation)
{
    // The window is created but not opened, so the values below are those it has before any
    // filling.
    start();
    EXPECT_EQ(w->caption(), QStringLiteral("Приход"));
    EXPECT_EQ(w->clientSize(), QSize(958, 519));
    EXPECT_EQ(grid()->colCount(), 7);
    EXPECT_EQ(grid()->fixedRows(), 1);
    const int widths[] = {75, 304, 64, 102, 112, 64, 96};
    const QStringList headers{"№ накладной", "Наименование ЧТО", "Дата", "Сдаваемое кол-во", "Принято",
                              "Кладовщик",   "Цех изготовитель"};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(grid()->colWidth(c), widths[c]);
        EXPECT_EQ(cell(c, 0), headers[c]);
    }
    EXPECT_EQ(w->ComboBox1->currentText(), QString());
    EXPECT_EQ(w->ComboBox1->count(), 5);
    EXPECT_EQ(w->ComboBox2->currentText(), QStringLiteral("01"));
    // The box shows "1" while its first item is "1 " with a blank, so the text read from it may or
    // may not carry one.
    EXPECT_EQ(w->ComboBox3->currentText(), QStringLiteral("1"));
    EXPECT_EQ(w->ComboBox3->itemText(0), QStringLiteral("1 "));
    EXPECT_EQ(w->ComboBox4->currentText(), QStringLiteral("1000"));
    EXPECT_EQ(w->ComboBox2->itemText(4), QStringLiteral("16 "));
    EXPECT_FALSE(w->MaskEdit1->isVisible());
    // This is the mask with no date typed; opening the window puts today's date there.
    EXPECT_EQ(w->MaskEdit1->text(), QStringLiteral("  .  .    "));
    EXPECT_FALSE(w->CheckBox1->isChecked());
    EXPECT_FALSE(w->isAcceptedView());
}

TEST_F(ReceiptTest, BlankFieldStopsTheLoadingAtItsRow)
{
    // Row 2 holds the case; the row is written up to the field that cannot be
    // read, the rows after it are not written.
    struct Case {
        const char* what;
        Handover second;
        Value receiptQuantity;  // NKOL of the receipt of row 2's product
        QStringList rowTwo;
    };
    // The row shows how far the filling got. With a blank shop the remainder 5 - 1 = 4 is already
    // written; with a blank quantity the note, name and date are. A blank note, name or receipt
    // quantity stops it before the first cell of row 2.
    const Case cases[] = {
        {"note", {txt("01"), txt("Б"), num(5), Value()}, num(1), {"", "", "", "", "", "", ""}},
        {"name", {txt("01"), Value(), num(5), num(2)}, num(1), {"", "", "", "", "", "", ""}},
        {"quantity", {txt("01"), txt("Б"), Value(), num(2)}, num(1), {"2", "Б", today, "", "", "", ""}},
        {"shop", {Value(), txt("Б"), num(5), num(2)}, num(1), {"2", "Б", today, "4", "", "", ""}},
        {"receipt's quantity", {txt("01"), txt("Б"), num(5), num(2)}, Value(), {"", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder caseFolder;
        // Readable handovers stand before and after the case, so the test can tell the rows
        // already filled from those not reached.
        writeHandovers(caseFolder.file(QStringLiteral("ARA.DBF")),
                       {{txt("01"), txt("А"), num(5), num(1)}, c.second, {txt("01"), txt("В"), num(5), num(3)}});
        writeReceipts(caseFolder.file(QStringLiteral("Prin.dbf")),
                      {{num(1), txt("2"), txt("Б"), day(1), num(5), c.receiptQuantity, txt("1")}});
        start();
        open();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(messages.errors().size(), 1u);
        // The header and all three handovers have their rows although the filling stopped at the
        // second, so the grid is sized before it is filled.
        EXPECT_EQ(grid()->rowCount(), 4);
        EXPECT_EQ(row(1), (QStringList{"1", "А", today, "5", "", "", "01"}));
        EXPECT_EQ(row(2), c.rowTwo);
        EXPECT_EQ(row(3), QStringList(7, QString()));
        // The query has to be closed on the failing path as well, not only after a complete
        // filling.
        EXPECT_FALSE(Form1->Query1->isOpen());
        // The application is dropped here, while caseFolder still exists; the folder object goes
        // only at the end of the loop's body.
        app.reset();
    }
}
