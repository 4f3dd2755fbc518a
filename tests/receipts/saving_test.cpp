// Saving accepted quantities into the receipts table and the accepted view.
#include "receipts_fixture.h"

using namespace sklad;
using namespace sklad::testing;

namespace {

class SavingTest : public ReceiptTest {
protected:
    void save()
    {
        w->BitBtn2->click();
        QApplication::processEvents();
    }
    QStringList records() { return readBack(receiptsPath()).records; }
    // One handover of "Болт" and one receipt of it by storekeeper 2 of
    // 14.03.2024; the window opened, storekeeper 1 chosen, then "Принято".
    void acceptedViewOfOneReceipt()
    {
        handovers({{txt("01"), txt("Болт"), num(100), num(5)}});
        receiptsTable({{num(2), txt("5"), txt("Болт"), day(14), num(100), num(40), txt("1")}});
        start();
        open();
        chooseStorekeeper(1);
        w->BitBtn3->click();
    }
    // A save, ended or stopped, leaves the main window's query and table closed.
    void expectTablesClosed()
    {
        EXPECT_FALSE(Form1->Query1->isOpen());
        EXPECT_FALSE(Form1->Table1->isOpen());
    }
};

}  // namespace

TEST_F(SavingTest, FirstSaveCreatesTheTableAndWritesEveryAcceptedRow)
{
    handovers({
        {txt("01"), txt("Болт М8"), num(100), num(5)},
        {txt("03"), txt("Гайка"), num(50), num(12345)},  // a note of five digits
        {txt("01"), txt("Шайба"), num(20), num(7)},      // nothing accepted: skipped
        {txt("10"), txt("Винт"), num(10), num(8)},       // 0 accepted: saved
    });
    start();
    open();
    chooseStorekeeper(2);
    // The loading made an empty table; a save without it makes its own.
    ASSERT_TRUE(QFile::remove(receiptsPath()));
    grid()->setCell(4, 1, QStringLiteral("30"));
    grid()->setCell(4, 2, QStringLiteral("50"));
    grid()->setCell(4, 4, QStringLiteral("0"));
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{receiptSummary(3, 0)});
    EXPECT_TRUE(messages.errors().empty());
    const Dump d = readBack(receiptsPath());
    EXPECT_EQ(d.fields, (QStringList{"NKL N 2 0", "NAKL C 10 0", "NCHTO C 50 0", "DOST D 8 0", "KOL N 10 0",
                                     "NKOL N 10 0", "CI C 2 0"}));
    // The shop code is written as a number: "03" is stored as "3"; the note
    // of five digits whole.
    EXPECT_EQ(d.records, (QStringList{"2|5|Болт М8|2024-03-15|100|30|1", "2|12345|Гайка|2024-03-15|50|50|3",
                                      "2|8|Винт|2024-03-15|10|0|10"}));
    EXPECT_EQ(column(3), (QStringList{"70", "0", "20", "10"}));
    // What was saved is not there to be saved again.
    EXPECT_EQ(column(4), (QStringList{"", "", "", ""}));
    expectTablesClosed();

    // The next opening subtracts what was saved, the five-digit note's too.
    open();
    EXPECT_EQ(column(3), (QStringList{"70", "0", "20", "10"}));
    EXPECT_EQ(column(4), (QStringList{"", "", "", ""}));
}

TEST_F(SavingTest, TwoNotesOfOneProductAndDateMakeTwoRecords)
{
    handovers({{txt("01"), txt("Болт"), num(100), num(5)}, {txt("03"), txt("Болт"), num(40), num(6)}});
    receiptsTable({});
    start();
    open();
    chooseStorekeeper(1);
    grid()->setCell(4, 1, QStringLiteral("30"));
    grid()->setCell(4, 2, QStringLiteral("10"));
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{receiptSummary(2, 0)});
    // The delivery note is part of the receipt key: each note its record.
    EXPECT_EQ(records(), (QStringList{"1|5|Болт|2024-03-15|100|30|1", "1|6|Болт|2024-03-15|40|10|3"}));
    EXPECT_EQ(column(3), (QStringList{"70", "30"}));
    // Each handover is lowered by its own receipt.
    open();
    EXPECT_EQ(column(3), (QStringList{"70", "30"}));
}

TEST_F(SavingTest, UpdateAddsToItsOwnRecordOnlyNotToOtherStorekeepersOrDates)
{
    handovers({{txt("01"), txt("Болт"), num(100), num(5)}, {txt("01"), txt("Гайка"), num(9), num(5)}});
    receiptsTable({
        {num(2), txt("5"), txt("Болт"), day(15), num(100), num(40), txt("1")},  // another storekeeper
        {num(1), txt("5"), txt("Болт"), day(14), num(60), num(25), txt("1")},   // another date
        {num(1), txt("5"), txt("Болт"), day(15), num(35), num(10), txt("1")},   // the key of the save
    });
    start();
    open();
    chooseStorekeeper(1);
    ASSERT_EQ(cell(3, 1), QStringLiteral("25"));
    grid()->setCell(4, 1, QStringLiteral("5"));
    save();
    EXPECT_EQ(records(), (QStringList{"2|5|Болт|2024-03-15|100|40|1", "1|5|Болт|2024-03-14|60|25|1",
                                      "1|5|Болт|2024-03-15|25|15|1"}));
    EXPECT_EQ(cell(3, 1), QStringLiteral("20"));

    // Another quantity accepted for the same key is added to the record.
    grid()->setCell(4, 1, QStringLiteral("5"));
    save();
    EXPECT_EQ(records().value(2), QStringLiteral("1|5|Болт|2024-03-15|20|20|1"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("15"));
    EXPECT_EQ(records().size(), 3);

    // A new date or storekeeper makes a record of its own.
    grid()->setCell(2, 1, QStringLiteral("16.03.2024"));
    grid()->setCell(4, 1, QStringLiteral("5"));
    save();
    chooseStorekeeper(3);
    grid()->setCell(4, 1, QStringLiteral("1"));
    save();
    const QStringList all = records();
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[3], QStringLiteral("1|5|Болт|2024-03-16|15|5|1"));
    EXPECT_EQ(all[4], QStringLiteral("3|5|Болт|2024-03-15|10|1|1"));
}

TEST_F(SavingTest, NoStorekeeperChosenWritesNothing)
{
    handovers({{txt("01"), txt("Болт"), num(100), num(5)}});
    receiptsTable({});
    start();
    open();
    grid()->setCell(4, 1, QStringLiteral("30"));
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{QStringLiteral("Выбирете сначала кладовщика")});
    EXPECT_TRUE(records().isEmpty());
    EXPECT_EQ(cell(3, 1), QStringLiteral("100"));
}

TEST_F(SavingTest, CellThatDoesNotConvertRefusesItsRowAndTheSaveGoesOn)
{
    handovers({{txt("01"), txt("А"), num(10), num(1)},
               {txt("01"), txt("Б"), num(10), num(2)},
               {txt("01"), txt("В"), num(10), num(3)}});
    receiptsTable({});
    start();
    open();
    chooseStorekeeper(1);
    grid()->setCell(4, 1, QStringLiteral("1"));
    grid()->setCell(4, 2, QStringLiteral("2"));
    grid()->setCell(6, 2, QStringLiteral("цех"));  // the shop is written as a number
    grid()->setCell(4, 3, QStringLiteral("3"));
    save();
    EXPECT_TRUE(messages.errors().empty());
    EXPECT_EQ(messages.infos(),
              std::vector<QString>{receiptSummary(2, 0, {"Строка 2, «Цех изготовитель»: «цех» — не число."})});
    EXPECT_EQ(records(), (QStringList{"1|1|А|2024-03-15|10|1|1", "1|3|В|2024-03-15|10|3|1"}));
    EXPECT_EQ(column(3), (QStringList{"9", "10", "7"}));
    // The refused row stays typed; the saved ones are emptied.
    EXPECT_EQ(column(4), (QStringList{"", "2", ""}));
    expectTablesClosed();

    // The next save starts as usual.
    messages.clear();
    grid()->setCell(6, 2, QStringLiteral("01"));
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{receiptSummary(1, 0)});
    EXPECT_EQ(records(),
              (QStringList{"1|1|А|2024-03-15|10|1|1", "1|3|В|2024-03-15|10|3|1", "1|2|Б|2024-03-15|10|2|1"}));
}

TEST_F(SavingTest, SavingInTheAcceptedViewWritesNothingAndSaysWhy)
{
    acceptedViewOfOneReceipt();
    ASSERT_TRUE(w->isAcceptedView());
    const QStringList view = row(1, 8);
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{nothingToSaveInTheAcceptedView()});
    EXPECT_TRUE(w->isAcceptedView());
    EXPECT_EQ(grid()->colCount(), 8);
    EXPECT_EQ(row(1, 8), view);
    EXPECT_EQ(records(), QStringList{"2|5|Болт|2024-03-14|100|40|1"});
}

TEST_F(SavingTest, WindowReopenedAfterTheAcceptedViewSavesItsHandovers)
{
    acceptedViewOfOneReceipt();
    w->close();  // the close box hides the window as it is
    open();      // the handovers are listed again, in the entry mode
    EXPECT_FALSE(w->isAcceptedView());
    EXPECT_EQ(row(1), (QStringList{"5", "Болт", "15.03.2024", "60", "", "2", "01"}));
    w->CheckBox1->click();
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{receiptSummary(1, 0)});
    EXPECT_FALSE(w->isAcceptedView());
    EXPECT_EQ(records(), (QStringList{"2|5|Болт|2024-03-14|100|40|1", "1|5|Болт|2024-03-15|60|60|1"}));
    EXPECT_EQ(cell(3, 1), QStringLiteral("0"));
}

TEST_F(SavingTest, AcceptedViewOfAnEmptyTableShowsTheHeaderAlone)
{
    handovers({{txt("01"), txt("Болт"), num(100), num(5)}});
    start();
    open();
    w->BitBtn3->click();
    EXPECT_TRUE(w->isAcceptedView());
    EXPECT_EQ(grid()->rowCount(), 1);
    EXPECT_EQ(grid()->colCount(), 8);
    EXPECT_EQ(grid()->colWidth(7), 84);
    EXPECT_EQ(cell(7, 0), QStringLiteral("Сумма прихода"));
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(SavingTest, AcceptedViewShowsEachReceiptsOwnHandover)
{
    handovers({
        {txt("01"), txt("Гайка"), num(7), num(1), num(1)},
        {txt("01"), txt("Болт М8"), num(100), num(5), num(3)},  // its name begins with "Болт": not its handover
        {txt("01"), txt("Болт"), num(70), num(5), num(2.5)},
        {txt("01"), txt("Болт"), num(50), num(6), num(4)},
        {txt("01"), txt("Болт"), num(60), num(6), num(9)},  // the second of note 6
    });
    receiptsTable({
        {num(1), txt("5"), txt("Болт"), day(14), num(100), num(31), txt("1")},
        {num(2), txt("6"), txt("Болт"), day(15), num(50), num(10), txt("3")},
        {num(3), txt("9"), txt("Шуруп"), day(15), num(5), num(5), txt("10")},  // no handover
    });
    start();
    open();
    grid()->setRowCount(4);
    grid()->setCell(3, 3, QStringLiteral("старое3"));
    grid()->setCell(7, 3, QStringLiteral("старое7"));
    w->BitBtn3->click();
    EXPECT_TRUE(messages.entries().empty());
    ASSERT_EQ(grid()->rowCount(), 5);
    // Each row shows its own handover (name and note): its quantity, and the
    // value of all the product's receipts (41) at its price. Without one both
    // cells are empty, never text of an earlier listing.
    EXPECT_EQ(row(1, 8), (QStringList{"5", "Болт", "14.03.2024", "70", "31", "1", "1", "102,5"}));
    EXPECT_EQ(row(2, 8), (QStringList{"6", "Болт", "15.03.2024", "50", "10", "2", "3", "164"}));
    EXPECT_EQ(row(3, 8), (QStringList{"9", "Шуруп", "15.03.2024", "", "5", "3", "10", ""}));
    // The totals row: the records and the accepted quantity.
    EXPECT_EQ(row(4, 8), (QStringList{"", "Итого: записей 3", "", "", "46", "", "", ""}));
    expectTablesClosed();
}

TEST_F(SavingTest, CellsThatDoNotConvertRefuseTheirRowAsTheRecordIsFilled)
{
    // Rows 1 and 3 are saved, row 2 holds the case. The cells are read in
    // table order, so of two bad cells the handed-over one (KOL) is reported
    // before the accepted one (NKOL); nothing of row 2 is written. A
    // fractional handed-over quantity takes a whole accepted one.
    struct Case {
        const char* what;
        const char* date;
        const char* handed;
        const char* accepted;
        const char* error;
    };
    const Case cases[] = {
        {"date", "32.13.2024", "10", "2", "Строка 2, «Дата»: «32.13.2024» — не дата."},
        {"year", "01.01.2150", "10", "2", "Строка 2, «Дата»: «01.01.2150» — год должен быть от 1900 до 2099."},
        {"handed", "15.03.2024", "много", "2", "Строка 2, «Сдаваемое кол-во»: «много» — не число."},
        {"accepted", "15.03.2024", "10", "два", "Строка 2, «Принято»: «два» — не целое число 0 или больше."},
        {"both", "15.03.2024", "много", "два", "Строка 2, «Сдаваемое кол-во»: «много» — не число."},
        {"fractional handed", "15.03.2024", "7,5", "2", nullptr},
        {"fractional accepted", "15.03.2024", "10", "1,5", "Строка 2, «Принято»: «1,5» — не целое число 0 или больше."},
        {"negative accepted", "15.03.2024", "10", "-1", "Строка 2, «Принято»: «-1» — не целое число 0 или больше."},
    };
    handovers({{txt("01"), txt("А"), num(10), num(1)},
               {txt("01"), txt("Б"), num(10), num(2)},
               {txt("01"), txt("В"), num(10), num(3)}});
    start();
    open();
    chooseStorekeeper(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form1->Query2->close();  // the loading leaves it on the table rewritten here
        ASSERT_TRUE(QFile::remove(receiptsPath()));
        receiptsTable({});
        messages.queueAnswer(true);  // the row the last save refused is given up
        chooseStorekeeper(1);
        messages.clear();
        grid()->setCell(4, 1, QStringLiteral("1"));
        grid()->setCell(2, 2, QString::fromUtf8(c.date));
        grid()->setCell(3, 2, QString::fromUtf8(c.handed));
        grid()->setCell(4, 2, QString::fromUtf8(c.accepted));
        grid()->setCell(4, 3, QStringLiteral("3"));
        save();
        EXPECT_TRUE(messages.errors().empty());
        if (c.error) {
            EXPECT_EQ(messages.infos(), std::vector<QString>{receiptSummary(2, 0, {QString::fromUtf8(c.error)})});
            EXPECT_EQ(records(), (QStringList{"1|1|А|2024-03-15|10|1|1", "1|3|В|2024-03-15|10|3|1"}));
            EXPECT_EQ(column(3), (QStringList{"9", QString::fromUtf8(c.handed), "7"}));
        } else {
            // The field keeps no fraction: the quantity still to accept is
            // stored rounded, the accepted one as typed.
            EXPECT_EQ(messages.infos(), std::vector<QString>{receiptSummary(3, 0)});
            EXPECT_EQ(records(),
                      (QStringList{"1|1|А|2024-03-15|10|1|1", "1|2|Б|2024-03-15|8|2|1", "1|3|В|2024-03-15|10|3|1"}));
            EXPECT_EQ(column(3), (QStringList{"9", "5,5", "7"}));
        }
        expectTablesClosed();
    }
}

TEST_F(SavingTest, UpdateAbandonedByACellThatDoesNotConvertLeavesTheRecordAsItWas)
{
    // The second row would update the record the first row wrote in this
    // save: two handovers of one product under one note.
    handovers({{txt("01"), txt("Болт"), num(100), num(5)}, {txt("03"), txt("Болт"), num(40), num(5)}});
    receiptsTable({{num(1), txt("4"), txt("Болт"), day(14), num(9), num(9), txt("1")}});
    start();
    open();
    chooseStorekeeper(1);
    grid()->setCell(4, 1, QStringLiteral("30"));
    grid()->setCell(4, 2, QStringLiteral("10"));
    grid()->setCell(6, 2, QStringLiteral("цех"));
    save();
    EXPECT_EQ(messages.infos(),
              std::vector<QString>{receiptSummary(1, 0, {"Строка 2, «Цех изготовитель»: «цех» — не число."})});
    EXPECT_EQ(records(), (QStringList{"1|4|Болт|2024-03-14|9|9|1", "1|5|Болт|2024-03-15|100|30|1"}));
    EXPECT_EQ(column(3), (QStringList{"70", "40"}));
}

TEST_F(SavingTest, ReceiptsTableThatCannotBeCreatedEndsTheSaveBeforeAnyRow)
{
    handovers({{txt("01"), txt("Болт"), num(100), num(5)}});
    start();
    open();
    chooseStorekeeper(1);
    grid()->setCell(4, 1, QStringLiteral("30"));
    // The program folder is gone: neither the table nor its folder exists.
    ASSERT_TRUE(QDir(folder.path()).removeRecursively());
    save();
    // The reason follows on a second line.
    EXPECT_EQ(messages.errors(),
              std::vector<QString>{QStringLiteral("Ошибка открытия таблицы\nПапка %1 не найдена.").arg(folder.path())});
    EXPECT_TRUE(messages.infos().empty());
    EXPECT_FALSE(QFile::exists(receiptsPath()));
    EXPECT_EQ(cell(3, 1), QStringLiteral("100"));
    EXPECT_EQ(cell(4, 1), QStringLiteral("30"));
    expectTablesClosed();
}

TEST_F(SavingTest, ReceiptsStillListedAfterAFailedSearchAreNotSavedAgain)
{
    acceptedViewOfOneReceipt();
    // The search goes back to the entry mode, then stops on its bound: the
    // grid still lists the receipts.
    w->ComboBox3->setCurrentText(QStringLiteral("12а"));
    w->BitBtn4->click();
    ASSERT_EQ(messages.errors().size(), 1u);
    ASSERT_FALSE(w->isAcceptedView());
    ASSERT_EQ(row(1), (QStringList{"5", "Болт", "14.03.2024", "100", "40", "2", "1"}));
    // Its accepted cells take no typing: a saved receipt's quantity stays.
    grid()->setFocus();
    grid()->setCurrent(4, 1);
    EXPECT_FALSE(grid()->editing());
    typeDigits(QStringLiteral("7"));
    EXPECT_EQ(cell(4, 1), QStringLiteral("40"));
    messages.clear();
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{nothingToSaveInTheAcceptedView()});
    EXPECT_EQ(records(), QStringList{"2|5|Болт|2024-03-14|100|40|1"});
    messages.clear();
    EXPECT_EQ(cell(3, 1), QStringLiteral("100"));

    // A search that lists the handovers makes saving possible again.
    w->ComboBox3->setCurrentText(QStringLiteral("1"));
    w->BitBtn4->click();
    grid()->setCell(4, 1, QStringLiteral("5"));
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{receiptSummary(1, 0)});
    EXPECT_EQ(records(), (QStringList{"2|5|Болт|2024-03-14|100|40|1", "1|5|Болт|2024-03-15|60|5|1"}));
}

TEST_F(SavingTest, UpdatesFindTheirRecordsPastDeletedOnes)
{
    handovers({{txt("01"), txt("Болт"), num(100), num(5)},
               {txt("01"), txt("Гайка"), num(50), num(6)},
               {txt("01"), txt("Гайка"), num(50), num(6)}});
    receiptsTable({
        {num(1), txt("5"), txt("Шуруп"), day(15), num(9), num(9), txt("1")},  // deleted below
        {num(1), txt("5"), txt("Болт"), day(15), num(100), num(10), txt("1")},
    });
    {
        // Marks the first record deleted, as another program may leave it.
        QFile f(receiptsPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
        ASSERT_TRUE(f.seek(headerLength));
        ASSERT_EQ(f.write("*", 1), 1);
    }
    start();
    open();
    chooseStorekeeper(1);
    EXPECT_EQ(column(3), (QStringList{"90", "50", "50"}));
    grid()->setCell(4, 1, QStringLiteral("5"));  // updates the Болт record
    grid()->setCell(4, 2, QStringLiteral("3"));  // a new Гайка record
    grid()->setCell(4, 3, QStringLiteral("4"));  // updates that new record
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{receiptSummary(1, 2)});
    // The deleted record stays deleted (a reader skips it) and untouched.
    EXPECT_EQ(records(), (QStringList{"1|5|Болт|2024-03-15|90|15|1", "1|6|Гайка|2024-03-15|50|7|1"}));
}
