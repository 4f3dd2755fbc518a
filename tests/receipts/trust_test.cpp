// The receipt window as a storekeeper works it with fifty handovers a day, on
// the real widgets: clicks and keys, then Prin.dbf read back by dbfread. Each
// case is one thing that used to lose or invent stock.
#include "receipts_fixture.h"
#include "support/wheel.h"

#include <functional>

namespace sklad::ui {
// A box in failure reports as its kind and text.
inline void PrintTo(const RecordingMessages::Entry& e, std::ostream* os)
{
    // The numeric value of the kind picks the word, so this order has to follow the enumerators of
    // Kind; a kind without a word here would index past the end of the array.
    static const char* const kinds[] = {"message", "error", "confirm", "ask"};
    *os << kinds[int(e.kind)] << " \"" << e.text.toStdString() << '"';
}
}  // namespace sklad::ui

using namespace sklad;
using namespace sklad::testing;

namespace {

using Kind = ui::RecordingMessages::Kind;
using Entry = ui::RecordingMessages::Entry;

// Only the start of the refusal: the cases append the row, the note, the name and what is left, as
// in «: строка 1, накладная 5, «Болт» — осталось принять 20.».
const QString tooMuch = QStringLiteral("Вы не можете принимать больше сдаваемого кол-ва");
// Asked before typed quantities are dropped; a case that provokes it queues the answer first.
const QString losing = QStringLiteral("Введённые количества будут потеряны. Продолжить?");

Entry info(const QString& text)
{
    return {Kind::Message, text};
}
Entry error(const QString& text)
{
    return {Kind::Error, text};
}
Entry question(const QString& text)
{
    return {Kind::Confirm, text};
}

// A name of 54 characters: Prin.dbf keeps the first 50.
const QString longName = QStringLiteral("Кронштейн крепления трубопровода оцинкованный КТ-54-01");

// The steps of a case are lambdas outside the class that get a TrustTest&, so they reach only its
// public names; the using-declarations below make these fixture members public for them. A further
// fixture member used in a case needs a line here too.
class TrustTest : public ReceiptTest {
public:
    // What the cases' steps use.
    using ReceiptTest::cell;
    using ReceiptTest::chooseStorekeeper;
    using ReceiptTest::column;
    using ReceiptTest::focused;
    using ReceiptTest::grid;
    using ReceiptTest::key;
    using ReceiptTest::messages;
    using ReceiptTest::open;
    using ReceiptTest::row;
    using ReceiptTest::typeDigits;
    using ReceiptTest::w;

    // A click on a cell, as the mouse gives it.
    void click(int col, int r)
    {
        // Scrolled first, so that the rectangle taken next belongs to a cell in view and the click
        // has somewhere to land.
        grid()->scrollToCell(col, r);
        // The click goes to the viewport, whose origin lies inside the grid; taking off the
        // viewport's own offset turns grid coordinates into viewport ones. Without it the click
        // would be off by that offset.
        const QRect cell = grid()->cellRect(col, r).translated(-grid()->viewport()->geometry().topLeft());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
    }
    // Keys typed where the focus is: digits, and letters as their text.
    void type(const QString& text)
    {
        // Every character is a key press of its own, so the grid can refuse in the middle of a
        // text. A character that is neither a digit nor a minus goes as Key_A with its own text:
        // «ж» arrives as the text «ж», and the key code means nothing.
        for (QChar c : text) {
            if (c.isDigit())
                typeDigits(QString(c));
            else if (c == u'-')
                key(Qt::Key_Minus, QStringLiteral("-"));
            else
                key(Qt::Key_A, QString(c));
        }
    }
    // The accepted quantity typed into a row, closed with Enter.
    void accept(int r, const QString& quantity)
    {
        // Column 4 holds the accepted quantity. Nothing is checked here: after a refused quantity
        // the cell keeps what it had before, and the case looks at that itself.
        click(4, r);
        type(quantity);
        key(Qt::Key_Return);
    }
    // A date typed into the date editor of a row, left by a click on the
    // row's name.
    void typeDate(int r, const QString& digits)
    {
        // Digits go in as day, month, year without the dots: 31022026 is shown as 31.02.2026. The
        // click on column 1 is what ends the edit; if the date is refused at that moment, the
        // focus stays in the editor and the caller has to go on from there.
        click(2, r);
        typeDigits(digits);
        click(1, r);
        QApplication::processEvents();
    }
    void save()
    {
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The name is joined on without a separator, so programFolder() has to end in one.
    QString prin() const { return services().programFolder() + QStringLiteral("Prin.dbf"); }
};

// One row of the table below: the files before, the steps, then the boxes and records expected
// after. The fields are filled by position, so a new one in the middle shifts every case.
struct Case {
    const char* what;
    std::vector<Handover> handovers;
    std::vector<Receipt> receipts;         // Prin.dbf before; none: as the program makes it
    bool narrowNote;                       // Prin.dbf made with NAKL 4 characters wide
    std::function<void(TrustTest&)> work;  // what the storekeeper does, storekeeper 1 chosen
    // Compared as a whole, so a box too many fails the case just as a missing one does.
    std::vector<Entry> shown;              // every box that came up, in order
    // KOL is what was left to accept before the receipt and NKOL what it accepted: with 100 handed
    // over and 20 accepted earlier, accepting 7 gives 80|7.
    QStringList records;                   // Prin.dbf afterwards: NKL|NAKL|NCHTO|DOST|KOL|NKOL|CI
};

}  // namespace

TEST_F(TrustTest, AStorekeepersDayKeepsEveryQuantityRight)
{
    // The two bolts share a name and a date and differ in note, quantity and first field, so a
    // receipt matched by name alone would lower the wrong one. The first field loses its leading
    // zero in Prin.dbf: «01» is expected there as «1».
    const Handover bolt5{txt("01"), txt("Болт"), num(100), num(5)};
    const Handover bolt6{txt("03"), txt("Болт"), num(40), num(6)};
    const Handover nut{txt("01"), txt("Гайка"), num(50), num(7)};
    const Case cases[] = {
        {"two notes of one product on one day are two receipts, each lowering its own handover",
         {bolt5, bolt6},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "30");
             t.accept(2, "10");
             t.save();
             t.open();
             // Read after reopening, so the figures come from the saved receipts: 100 - 30 = 70
             // and 40 - 10 = 30.
             EXPECT_EQ(t.column(3), (QStringList{"70", "30"}));
         },
         {info(receiptSummary(2, 0))},
         {"1|5|Болт|2024-03-15|100|30|1", "1|6|Болт|2024-03-15|40|10|3"}},

        {"a second press of «Сохранить» writes nothing more",
         {bolt5},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "30");
             t.save();
             // The save itself lowers the row to 70 and empties its accepted cell, without
             // reopening. That empty cell is why the second save finds nothing to write.
             EXPECT_EQ(t.row(1), (QStringList{"5", "Болт", "15.03.2024", "70", "", "", "01"}));
             t.save();
         },
         {info(receiptSummary(1, 0)), info(QStringLiteral("Нет принятого количества для сохранения."))},
         {"1|5|Болт|2024-03-15|100|30|1"}},

        {"a row refused for a bad date, corrected and saved again, doubles nothing; the rows around it are saved",
         {bolt5, bolt6, nut},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "30");
             t.accept(2, "10");
             t.accept(3, "5");
             // The editor lets 31.02.2026 go, as no box is expected here; the date is refused only
             // at the save. A year out of range, in a later case, is stopped in the editor
             // already.
             t.typeDate(2, "31022026");
             t.save();
             // Saved rows are emptied and the refused one keeps its 10, so the next save writes
             // row 2 alone. Its record therefore stands last, after the one for «Гайка».
             EXPECT_EQ(t.column(4), (QStringList{"", "10", ""}));
             t.typeDate(2, "28022026");
             t.save();
             t.open();
             EXPECT_EQ(t.column(3), (QStringList{"70", "30", "45"}));
         },
         {info(receiptSummary(2, 0, {QStringLiteral("Строка 2, «Дата»: «31.02.2026» — не дата.")})),
          info(receiptSummary(1, 0))},
         {"1|5|Болт|2024-03-15|100|30|1", "1|7|Гайка|2024-03-15|50|5|1", "1|6|Болт|2026-02-28|40|10|3"}},

        {"what another workplace accepted meanwhile counts at the save",
         {bolt5, nut},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "30");
             t.accept(2, "5");
             // Has to run after the quantities are typed and before the save: the window still
             // shows 100 left while the file already holds 80 accepted. The save must count again
             // from the file, 100 - 80 = 20, and refuse the 30.
             runPython(QStringLiteral("import sys, datetime, dbf\n"
                                      "t = dbf.Table(sys.argv[1], codepage='cp1251')\n"
                                      "t.open(dbf.READ_WRITE)\n"
                                      "t.append({'nkl': 4, 'nakl': '5', 'nchto': 'Болт', 'dost': "
                                      "datetime.date(2024, 3, 15), 'kol': 100, 'nkol': 80, 'ci': '1'})\n"
                                      "t.close()\n"),
                       {t.prin()});
             t.save();
             EXPECT_EQ(t.column(4), (QStringList{"30", ""}));  // the first row refused, the second saved
         },
         {info(receiptSummary(1, 0,
                              {tooMuch + QStringLiteral(": строка 1, накладная 5, «Болт» — осталось принять 20.")}))},
         {"4|5|Болт|2024-03-15|100|80|1", "1|7|Гайка|2024-03-15|50|5|1"}},

        {"stray keys before the first click write nothing into the delivery note",
         {bolt5},
         {},
         false,
         [](TrustTest& t) {
             // Nothing has been clicked yet, so the keys go wherever the focus is after opening.
             // Column 0 holds the note number, and a 7 landing there would tie the receipt to
             // another note.
             t.type(QStringLiteral("ж7"));
             EXPECT_EQ(t.cell(0, 1), QStringLiteral("5"));
             t.accept(1, "3");
             t.save();
             t.open();
             EXPECT_TRUE(t.w->isVisible());
             EXPECT_EQ(t.cell(3, 1), QStringLiteral("97"));
         },
         {info(receiptSummary(1, 0))},
         {"1|5|Болт|2024-03-15|100|3|1"}},

        {"a receipt with a letter in its note belongs to no handover, and the window still opens",
         {bolt5},
         {{num(2), txt("5а"), txt("Болт"), day(14), num(100), num(40), txt("1")}},
         false,
         [](TrustTest& t) {
             EXPECT_TRUE(t.w->isVisible());
             // Were «5а» read as 5, its 40 would be taken off and 60 would show here.
             EXPECT_EQ(t.cell(3, 1), QStringLiteral("100"));
             t.w->BitBtn3->click();  // the accepted view lists it, with no handover of its own
             // The fourth and the last cell are blank because there is no handover to fill them
             // from.
             EXPECT_EQ(t.row(1, 8), (QStringList{"5а", "Болт", "14.03.2024", "", "40", "2", "1", ""}));
         },
         {},
         {"2|5а|Болт|2024-03-14|100|40|1"}},

        {"Enter on an error box brings up no second box",
         {bolt5},
         {},
         false,
         [](TrustTest& t) {
             t.click(4, 1);
             t.type(QStringLiteral("-"));
             // The box took Enter's press; its release reaches the grid's editor.
             QTest::sendKeyEvent(QTest::KeyAction::Release, t.focused(), Qt::Key_Return, QStringLiteral("\r"),
                                 Qt::NoModifier);
             // Gives a second box the chance to come up, so that it would be recorded and fail the
             // comparison of boxes.
             QApplication::processEvents();
         },
         {info(QStringLiteral(
             "Строка 1, накладная 5, «Болт»: «-» — не целое число 0 или больше; осталось принять 100."))},
         {}},

        {"a name of 54 characters and a note of 5 digits lower their handover",
         {{txt("01"), txt(longName), num(10), num(12345)}},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "4");
             t.save();
             t.open();
             // The receipt holds the name cut to 50 characters and the handover all 54. They must
             // still match, or the row would show 10 instead of 10 - 4 = 6.
             EXPECT_EQ(t.cell(3, 1), QStringLiteral("6"));
             t.w->BitBtn3->click();
             EXPECT_EQ(t.row(1, 8), (QStringList{"12345", longName.left(50), "15.03.2024", "10", "4", "1", "1", "40"}));
         },
         {info(receiptSummary(1, 0))},
         {"1|12345|" + longName.left(50) + "|2024-03-15|10|4|1"}},

        {"a note wider than an older table's NAKL is refused, never cut",
         {bolt5, {txt("01"), txt("Гайка"), num(50), num(12345)}},
         {},
         true,
         [](TrustTest& t) {
             // Row 1 has a note that fits and must be saved although row 2 is refused. Cut to 4
             // characters, 12345 would become 1234, the number of a different note.
             t.accept(1, "30");
             t.accept(2, "5");
             t.save();
         },
         {info(receiptSummary(1, 0,
                              {QStringLiteral("Строка 2: накладная «12345» не помещается в поле NAKL таблицы "
                                              "Prin.dbf (4 знака); приход по ней не записан.")}))},
         {"1|5|Болт|2024-03-15|100|30|1"}},

        {"the accepted view shows each receipt's own handover",
         {bolt5, bolt6, {txt("01"), txt("Болт М8"), num(9), num(6)}},
         {{num(1), txt("6"), txt("Болт"), day(14), num(40), num(15), txt("3")}},
         false,
         [](TrustTest& t) {
             t.w->BitBtn3->click();
             // Two handovers carry note 6, so the name decides too: 40 comes from «Болт», not 9
             // from «Болт М8». The last cell goes with the accepted quantity, 150 for 15 here and
             // 40 for 4 in the case of the long name.
             EXPECT_EQ(t.row(1, 8), (QStringList{"6", "Болт", "14.03.2024", "40", "15", "1", "3", "150"}));
         },
         {},
         {"1|6|Болт|2024-03-14|40|15|3"}},

        {"a date is typed over the whole date; passing through leaves it; a wrong year is refused",
         {bolt5, bolt6},
         {},
         false,
         [](TrustTest& t) {
             // Typed with nothing selected by hand: the eight digits have to replace the date that
             // stood there.
             t.typeDate(1, "01032024");
             t.click(2, 2);  // through row 2's date without typing
             t.click(1, 2);
             t.typeDate(2, "01012150");
             EXPECT_EQ(t.focused(), t.w->MaskEdit1);  // refused: the editor keeps the focus
             // The refused text is still in the editor; selecting all of it lets the next digits
             // replace it from the start.
             QTest::keyClick(t.w->MaskEdit1, Qt::Key_A, Qt::ControlModifier);
             t.typeDigits(QStringLiteral("15032024"));  // the storekeeper types the date right
             // The same click that was refused before; now the date is good and the focus may
             // leave, which the quantities typed next depend on.
             t.click(1, 2);
             EXPECT_EQ(t.column(2), (QStringList{"01.03.2024", "15.03.2024"}));
             t.accept(1, "1");
             t.accept(2, "2");
             t.save();
         },
         {error(QStringLiteral("Строка 2, «Дата»: «01.01.2150» — год должен быть от 1900 до 2099.")),
          info(receiptSummary(2, 0))},
         {"1|5|Болт|2024-03-01|100|1|1", "1|6|Болт|2024-03-15|40|2|3"}},

        {"the tick accepts only whole quantities above 0; every loading clears it",
         {bolt5, nut, {txt("01"), txt("Шайба"), num(3), num(8)}},
         {{num(2), txt("7"), txt("Гайка"), day(14), num(50), num(50), txt("1")},
          {num(2), txt("8"), txt("Шайба"), day(14), num(3), num(5), txt("1")}},
         false,
         [](TrustTest& t) {
             t.w->CheckBox1->click();
             // «Гайка» has 50 - 50 = 0 left and «Шайба» 3 - 5 = -2, so the tick fills neither;
             // only «Болт» gets its 100.
             EXPECT_EQ(t.column(4), (QStringList{"100", "", ""}));
             // Quantities filled by the tick count as typed ones, so choosing a storekeeper asks
             // first, even when it is the same one. The answer has to be queued before the step
             // that brings up the question.
             t.messages.queueAnswer(true);
             t.chooseStorekeeper(1);
             EXPECT_FALSE(t.w->CheckBox1->isChecked());
             // The reload dropped the 100 along with the tick, so this second tick is what gives
             // the save something to write.
             t.w->CheckBox1->click();
             t.save();
         },
         {question(losing), info(receiptSummary(1, 0))},
         {"2|7|Гайка|2024-03-14|50|50|1", "2|8|Шайба|2024-03-14|3|5|1", "1|5|Болт|2024-03-15|100|100|1"}},

        {"the tick leaves a fractional handed-over quantity, says so once, and the row takes a whole one typed",
         {bolt5,
          {txt("01"), txt("Гайка"), num(12.5), num(7)},
          {txt("01"), txt("Шайба"), num(4), num(8)},
          {txt("01"), txt("Винт"), num(1.5), num(9)}},
         {},
         false,
         [](TrustTest& t) {
             t.w->CheckBox1->click();
             EXPECT_TRUE(t.w->CheckBox1->isChecked());
             // 12,5 and 1,5 are left blank, not rounded, and one box names both rows.
             EXPECT_EQ(t.column(4), (QStringList{"100", "", "4", ""}));
             t.accept(2, "13");  // more than the 12,5 left
             // A null QString equals an empty one, so this asks for a blank cell.
             EXPECT_EQ(t.cell(4, 2), QString());
             t.accept(2, "12");
             t.accept(4, "1");
             // What KOL should hold shows how halves are rounded: 12,5 is stored as 12 and 1,5 as
             // 2, each to the even neighbour.
             t.save();
         },
         {info(QStringLiteral("Строки 2, 4: сдаваемое количество не целое — введите принятое вручную.")),
          info(tooMuch + QStringLiteral(": строка 2, накладная 7, «Гайка» — осталось принять 12,5.")),
          info(receiptSummary(4, 0))},
         // KOL keeps no fraction: the quantity still to accept is stored rounded.
         {"1|5|Болт|2024-03-15|100|100|1", "1|7|Гайка|2024-03-15|12|12|1", "1|8|Шайба|2024-03-15|4|4|1",
          "1|9|Винт|2024-03-15|2|1|1"}},

        {"112 typed on 111 is refused: the cell as before, nothing saved",
         {{txt("01"), txt("Болт"), num(111), num(5)}},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "112");
             EXPECT_EQ(t.cell(4, 1), QString());
             // Saving after the refusal shows that the 112 left nothing behind: the answer is that
             // there is nothing to save.
             t.save();
         },
         {info(tooMuch + QStringLiteral(": строка 1, накладная 5, «Болт» — осталось принять 111.")),
          info(QStringLiteral("Нет принятого количества для сохранения."))},
         {}},

        {"99 typed over 50 on a handover of 98 leaves the 50, which is saved",
         {{txt("01"), txt("Болт"), num(98), num(6)}},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "50");
             // The limit is the 98 still unsaved, not 98 less the 50 already in the cell; the box
             // says 98. The 99 replaces the 50 and is not added to it.
             t.accept(1, "99");
             EXPECT_EQ(t.cell(4, 1), QStringLiteral("50"));
             t.save();
             EXPECT_EQ(t.cell(3, 1), QStringLiteral("48"));
         },
         {info(tooMuch + QStringLiteral(": строка 1, накладная 6, «Болт» — осталось принять 98.")),
          info(receiptSummary(1, 0))},
         {"1|6|Болт|2024-03-15|98|50|1"}},

        {"a letter typed is refused in the row's words and the cell is as before",
         {bolt5},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "3");
             t.click(4, 1);
             // No Return is sent after the letter, yet the cell must read 3 again at once.
             t.type(QStringLiteral("7ж"));
             EXPECT_EQ(t.cell(4, 1), QStringLiteral("3"));
             t.save();
         },
         {info(QStringLiteral("Строка 1, накладная 5, «Болт»: «7ж» — не целое число 0 или больше; осталось принять "
                              "100.")),
          info(receiptSummary(1, 0))},
         {"1|5|Болт|2024-03-15|100|3|1"}},

        {"Esc in the date editor and in the cell editor cancels that edit; Esc then closes the window",
         {bolt5},
         {},
         false,
         [](TrustTest& t) {
             t.click(2, 1);
             // Inside a lambda ASSERT leaves only the lambda: the rest of this case is skipped,
             // but the loop below still compares the boxes and records and goes on to the next
             // case.
             ASSERT_TRUE(t.w->MaskEdit1->isVisible());
             // Half a date, so that Esc has an unfinished edit to throw away.
             t.typeDigits(QStringLiteral("0101"));
             t.key(Qt::Key_Escape);
             EXPECT_TRUE(t.w->MaskEdit1->isHidden());
             EXPECT_TRUE(t.w->isVisible());
             // The focus must come back to the grid, not stay on the hidden editor, for the keys
             // that follow to work.
             EXPECT_EQ(t.focused(), t.grid());
             EXPECT_EQ(t.cell(2, 1), QStringLiteral("15.03.2024"));
             t.click(4, 1);
             t.type(QStringLiteral("7"));
             ASSERT_TRUE(t.grid()->isEditorOpen());
             t.key(Qt::Key_Escape);
             EXPECT_FALSE(t.grid()->isEditorOpen());
             EXPECT_EQ(t.cell(4, 1), QString());
             EXPECT_TRUE(t.w->isVisible());
             // With no editor open the same key now closes the window. No quantity was kept, so no
             // question comes first.
             t.key(Qt::Key_Escape);
             EXPECT_FALSE(t.w->isVisible());
         },
         {},
         {}},

        {"a wheel over the storekeeper box and a cancelled change keep the typed quantities",
         {bolt5},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "30");
             QComboBox* box = t.w->ComboBox1;
             turnWheel(box, 1);
             // Index 0 is storekeeper 1, chosen before the steps. The wheel must not even ask: the
             // single question expected belongs to the change below.
             EXPECT_EQ(box->currentIndex(), 0);
             t.messages.queueAnswer(false);
             t.chooseStorekeeper(2);
             // After a «no» the box has to go back as well, or it would name one storekeeper over
             // the list of another.
             EXPECT_EQ(box->currentIndex(), 0);
             EXPECT_EQ(t.cell(4, 1), QStringLiteral("30"));
             t.save();
         },
         {question(losing), info(receiptSummary(1, 0))},
         {"1|5|Болт|2024-03-15|100|30|1"}},

        {"every other reload of the list and «Закрыть» ask before typed quantities go; refused, they stay",
         {bolt5},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "30");
             // The last button sits on Form1, so the question must come up from outside the
             // receipt window too.
             for (QPushButton* button : {t.w->BitBtn4, t.w->BitBtn3, t.w->BitBtn1, Form1->BitBtn6}) {
                 // One answer for each question: four in this loop and one for
                 // mayDiscardEntries(), which makes the five expected boxes.
                 t.messages.queueAnswer(false);
                 button->click();
                 QApplication::processEvents();
                 EXPECT_EQ(t.cell(4, 1), QStringLiteral("30")) << button->objectName().toStdString();
             }
             // The program's end and the data folder switch ask too.
             t.messages.queueAnswer(false);
             EXPECT_FALSE(Form1->mayDiscardEntries());
             EXPECT_TRUE(t.w->isVisible());
             // A refused BitBtn3 must not switch the view either; the save that follows still
             // works on the typed 30.
             EXPECT_FALSE(t.w->isAcceptedView());
             t.save();
         },
         {question(losing), question(losing), question(losing), question(losing), question(losing),
          info(receiptSummary(1, 0))},
         {"1|5|Болт|2024-03-15|100|30|1"}},

        {"typed quantities given up for the accepted view are not saved",
         {bolt5},
         {},
         false,
         [](TrustTest& t) {
             t.accept(1, "30");
             t.messages.queueAnswer(true);
             t.w->BitBtn3->click();
             QApplication::processEvents();
             EXPECT_TRUE(t.w->isAcceptedView());
             t.open();  // the accepted view holds no typed quantities: no question
             // The 30 must not return with the entry mode, and the save then finds nothing.
             EXPECT_EQ(t.cell(4, 1), QString());
             t.save();
         },
         {question(losing), info(QStringLiteral("Нет принятого количества для сохранения."))},
         {}},

        {"«Приход» pressed in the accepted view returns to the entry mode; a click on the current accepted cell "
         "opens it",
         {bolt5},
         {{num(1), txt("5"), txt("Болт"), day(14), num(100), num(20), txt("1")}},
         false,
         [](TrustTest& t) {
             t.w->BitBtn3->click();
             // In the accepted view this cell is for reading only. The click still matters: it
             // leaves the cell current for the click after the return.
             t.click(4, 1);
             EXPECT_FALSE(t.grid()->editing());
             t.open();
             EXPECT_FALSE(t.w->isAcceptedView());
             // The cell may already be current here, so opening the editor must not depend on the
             // current cell changing.
             t.click(4, 1);
             EXPECT_TRUE(t.grid()->isEditorOpen());
             t.type(QStringLiteral("7"));
             t.key(Qt::Key_Return);
             t.save();
             // 100 - 20 accepted earlier - 7 now. The new record has KOL 80, what was left before
             // it, not the 100 handed over.
             EXPECT_EQ(t.cell(3, 1), QStringLiteral("73"));
         },
         {info(receiptSummary(1, 0))},
         {"1|5|Болт|2024-03-14|100|20|1", "1|5|Болт|2024-03-15|80|7|1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for every case, so no receipt carries over to the next. Inside the loop the
        // name hides the day() helper that the table uses.
        DataFolder day;
        writeHandovers(day.file(QStringLiteral("ARA.DBF")), c.handovers);
        // Without receipts the file is left out, and the program has to make it; narrowNote has it
        // written even when it holds no rows.
        if (c.narrowNote || !c.receipts.empty())
            writeReceipts(day.file(QStringLiteral("Prin.dbf")), c.receipts);
        // Started only once the files are in place, since the window fills its list from them.
        startShown();
        chooseStorekeeper(1);
        // Boxes from the start and from choosing the storekeeper are dropped, so a case lists only
        // what its own steps bring up.
        messages.clear();
        c.work(*this);
        EXPECT_EQ(messages.entries(), c.shown);
        // Read from the disk while the program is still running, so a receipt must have reached
        // the file by then and not wait for the program's end.
        EXPECT_EQ(readBack(day.file(QStringLiteral("Prin.dbf"))).records, c.records);
        // The program goes before its folder, which leaves scope at the end of this pass, and the
        // next case starts with a new one.
        app.reset();
    }
}
