// The receipt save driven without any window: when each row's cells are
// updated relative to the writes, how the rows are checked against the tables
// as they are at that moment, how a refused row is passed over and how an
// error of the tables ends the save.
#include "receipt_tables.h"

#include "data/query.h"
#include "receipts/core/receipts.h"
#include "support/save_outcome.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

using namespace sklad;
using namespace sklad::testing;

namespace {

// Builds one grid row as the save receives it. Quantities, note and date stay text, so a case can
// hand over cells such as "2,5" or "31.02.2026" and leave the conversion to the save. Every row
// gets shop "01", which does convert to a number.
receipts::ReceiptEntry entry(int row, const char* note, const char* name, const char* date, const char* handed,
                             const char* accepted)
{
    return {row,
            QString::fromUtf8(note),
            QString::fromUtf8(name),
            QString::fromUtf8(date),
            QString::fromUtf8(handed),
            QString::fromUtf8(accepted),
            QStringLiteral("01")};
}

// A receipt appended by another program, as a workplace that saves at the
// same time writes it.
void acceptedElsewhere(const QString& path, int note, const char* name, int quantity, int storekeeper = 4,
                       int date = 14)
{
    // Opened for writing separately from the save's own query and table, and the handle is
    // released at the end of the function, before the save goes on.
    auto file = dbf::File::open(path, true);
    QByteArray rec = file->blankRecord();
    // The values stand in the field order of writeReceipts, because the loop below stores them by
    // position. The default storekeeper 4 and day 14 give the receipt a key other than that of the
    // rows saved here (storekeeper 1, day 15), yet it still uses up the handover. Passing 1 and 15
    // instead makes it the very record a row adds to.
    const Value values[] = {
        num(storekeeper), txt(QString::number(note)), txt(QString::fromUtf8(name)), day(date), num(100), num(quantity),
        txt("1")};
    for (int i = 0; i < 7; ++i)
        file->store(rec, i, values[i]);
    file->append(rec);
}

// Another workplace's change of a receipt: its NKOL set to `quantity`, or the
// record marked deleted when `quantity` is negative.
void changedElsewhere(const QString& path, quint32 index, int quantity)
{
    // `index` counts records from 0 in file order, deleted ones included.
    auto file = dbf::File::open(path, true);
    // A deletion returns here, so the negative quantity is not stored in NKOL.
    if (quantity < 0) {
        file->markDeleted(index);
        return;
    }
    // Works on a copy of the whole record, so that the rewrite changes NKOL and puts the other
    // fields back as they were.
    QByteArray rec(file->record(index), file->recordLength());
    file->store(rec, file->fieldIndex(u"NKOL"), num(quantity));
    file->rewrite(index, rec);
}

// One save: the tables before it, the rows given to it, and what must be seen during and after it.
// A case without `meanwhile` runs with no other writer.
struct Case {
    const char* what;
    std::vector<Receipt> before;  // the receipts table before the save; none: the table does not exist
    // Matters when `before` is empty: it makes the test create an empty table instead of leaving
    // that to the save. A table written from `before` gets the same 4 characters, the default of
    // writeReceipts.
    bool narrowNote;              // the table has its NAKL 4 characters wide
    std::vector<receipts::ReceiptEntry> rows;
    // Each cell written, "column:row=text", with the number of records in the
    // file at that moment.
    QStringList written;
    QStringList refused;  // "row: reason" of every row the save passed over
    QStringList records;  // NKL|NAKL|NCHTO|NKOL of every record at the end, "*" before a deleted one
    // Run when the first row's handed-over cell is written: another program's
    // write between two rows.
    std::function<void(const QString& path)> meanwhile = {};
};

}  // namespace

// Runs each case in a folder of its own and checks three things: the order of cell updates against
// file writes, the refusals, and the final records. The order shows in the record count noted with
// each cell: "3:1=70 @1" says the row's record was already in the file when column 3 went from 100
// to 70. A cell updated before the first write would read "@0".
TEST(ReceiptSave, EachRowIsCheckedThenWrittenThenItsCellsUpdated)
{
    // Another storekeeper's receipt of another day. It has a different key from the saved rows,
    // but leaves 40 - 30 = 10 of note 6 to accept, so 11 is refused and 10 still passes.
    const Receipt earlier{num(2), txt("6"), txt("Болт"), day(10), num(40), num(30), txt("1")};
    // Has the key of the row for note 5 (storekeeper 1, same product and date), so that row
    // updates it. It is record 0, the one the `meanwhile` steps change: set to 50 it ends as 50 +
    // 10 = 60; set to 95 it leaves 100 - 95 = 5, and the row's 10 is refused; deleted, it makes
    // the row append a record of 10.
    const Receipt mine{num(1), txt("5"), txt("Болт"), day(15), num(100), num(30), txt("1")};
    // Column 3 is what remains of the row's own handed-over cell, column 4 the accepted cell being
    // emptied. The limit of a row comes from the tables instead. In the second case rows 1 and 3
    // share a key: 30 + 20 = 50 in one record, and the count stays "@2" at row 3 because an update
    // adds no record.
    const Case cases[] = {
        {"rows saved in order, each lowered and emptied once written; a row without an accepted quantity passed "
         "over",
         {},
         false,
         {entry(1, "5", "Болт", "15.03.2024", "100", "30"), entry(2, "6", "Гайка", "15.03.2024", "50", ""),
          entry(4, "7", "Вал", "15.03.2024", "10", "0")},
         {"3:1=70 @1", "4:1= @1", "3:4=10 @2", "4:4= @2"},
         {},
         {"1|5|Болт|30", "1|7|Вал|0"}},
        {"a later row of the same key adds to the record written earlier; another note of the product and date "
         "makes its own",
         {},
         false,
         {entry(1, "5", "Болт", "15.03.2024", "100", "30"), entry(2, "6", "Болт", "15.03.2024", "40", "10"),
          entry(3, "5", "Болт", "15.03.2024", "70", "20")},
         {"3:1=70 @1", "4:1= @1", "3:2=30 @2", "4:2= @2", "3:3=50 @2", "4:3= @2"},
         {},
         {"1|5|Болт|50", "1|6|Болт|10"}},
        {"a cell that does not convert refuses its row, the rows before and after it saved",
         {},
         false,
         {entry(1, "1", "А", "15.03.2024", "10", "1"), entry(2, "2", "Б", "31.02.2026", "10", "2"),
          entry(3, "3", "В", "15.03.2024", "10", "3")},
         {"3:1=9 @1", "4:1= @1", "3:3=7 @2", "4:3= @2"},
         {"2: Строка 2, «Дата»: «31.02.2026» — не дата."},
         {"1|1|А|1", "1|3|В|3"}},
        {"a handed-over quantity that is not whole takes a whole accepted quantity",
         {},
         false,
         {entry(1, "1", "А", "15.03.2024", "10", "1"), entry(2, "2", "Б", "15.03.2024", "7,5", "2")},
         {"3:1=9 @1", "4:1= @1", "3:2=5,5 @2", "4:2= @2"},
         {},
         {"1|1|А|1", "1|2|Б|2"}},
        {"a negative accepted quantity is refused like any text that is no whole number of 0 or more",
         {},
         false,
         {entry(3, "1", "А", "15.03.2024", "10", "-2"), entry(4, "2", "Б", "15.03.2024", "10", "2,5")},
         {},
         {"3: Строка 3, «Принято»: «-2» — не целое число 0 или больше.",
          "4: Строка 4, «Принято»: «2,5» — не целое число 0 или больше."},
         {}},
        {"more than remains of the handover is refused, naming the note and product",
         {earlier},
         false,
         {entry(1, "5", "Болт", "15.03.2024", "100", "100"), entry(2, "6", "Болт", "15.03.2024", "40", "11"),
          entry(3, "6", "Болт", "15.03.2024", "40", "10")},
         {"3:1=0 @2", "4:1= @2", "3:3=30 @3", "4:3= @3"},
         {"2: Вы не можете принимать больше сдаваемого кол-ва: строка 2, накладная 6, «Болт» — осталось принять "
          "10."},
         {"2|6|Болт|30", "1|5|Болт|100", "1|6|Болт|10"}},
        {"another program's receipt written between two rows counts for the next",
         {},
         false,
         {entry(1, "5", "Болт", "15.03.2024", "100", "30"), entry(2, "6", "Болт", "15.03.2024", "40", "40")},
         {"3:1=70 @2", "4:1= @2"},
         {"2: Вы не можете принимать больше сдаваемого кол-ва: строка 2, накладная 6, «Болт» — осталось принять "
          "35."},
         {"1|5|Болт|30", "4|6|Болт|5"},
         [](const QString& path) { acceptedElsewhere(path, 6, "Болт", 5); }},
        {"another workplace's update of the record between two rows: this row adds to the quantity it left",
         {mine},
         false,
         {entry(1, "6", "Гайка", "15.03.2024", "50", "5"), entry(2, "5", "Болт", "15.03.2024", "70", "10")},
         {"3:1=45 @2", "4:1= @2", "3:2=60 @2", "4:2= @2"},
         {},
         {"1|5|Болт|60", "1|6|Гайка|5"},
         [](const QString& path) { changedElsewhere(path, 0, 50); }},
        {"what another workplace accepted meanwhile counts for the check of the next row",
         {mine},
         false,
         {entry(1, "6", "Гайка", "15.03.2024", "50", "5"), entry(2, "5", "Болт", "15.03.2024", "70", "10")},
         {"3:1=45 @2", "4:1= @2"},
         {"2: Вы не можете принимать больше сдаваемого кол-ва: строка 2, накладная 5, «Болт» — осталось принять "
          "5."},
         {"1|5|Болт|95", "1|6|Гайка|5"},
         [](const QString& path) { changedElsewhere(path, 0, 95); }},
        {"a receipt another workplace removed between two rows is not written back; the row makes a new one",
         {mine},
         false,
         {entry(1, "6", "Гайка", "15.03.2024", "50", "5"), entry(2, "5", "Болт", "15.03.2024", "70", "10")},
         {"3:1=45 @2", "4:1= @2", "3:2=60 @3", "4:2= @3"},
         {},
         {"*1|5|Болт|30", "1|6|Гайка|5", "1|5|Болт|10"},
         [](const QString& path) { changedElsewhere(path, 0, -1); }},
        {"a receipt of the row's key another workplace appended meanwhile is the one the row adds to",
         {},
         false,
         {entry(1, "6", "Гайка", "15.03.2024", "50", "5"), entry(2, "5", "Болт", "15.03.2024", "70", "10")},
         {"3:1=45 @2", "4:1= @2", "3:2=60 @2", "4:2= @2"},
         {},
         {"1|6|Гайка|5", "1|5|Болт|30"},
         [](const QString& path) { acceptedElsewhere(path, 5, "Болт", 20, 1, 15); }},
        {"a note that does not fit the existing table's NAKL is refused, never cut",
         {},
         true,
         {entry(1, "5", "Болт", "15.03.2024", "100", "30"), entry(2, "12345", "Гайка", "15.03.2024", "50", "5")},
         {"3:1=70 @1", "4:1= @1"},
         {"2: Строка 2: накладная «12345» не помещается в поле NAKL таблицы Prin.dbf (4 знака); приход по ней не "
          "записан."},
         {"1|5|Болт|30"}},
        {"the table the save makes holds a note of five digits",
         {},
         false,
         {entry(1, "12345", "Гайка", "15.03.2024", "50", "5")},
         {"3:1=45 @1", "4:1= @1"},
         {},
         {"1|12345|Гайка|5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        const QString path = folder.file(QStringLiteral("Prin.dbf"));
        // There is a handover for every note and product the cases use, so no row is refused for
        // lack of one. The quantities are the limits the refusals are counted from: 100 for "Болт"
        // of note 5, 40 for note 6.
        writeHandovers(folder.file(QStringLiteral("ARA.DBF")), {{txt("01"), txt("Болт"), num(100), num(5)},
                                                                {txt("01"), txt("Болт"), num(40), num(6)},
                                                                {txt("01"), txt("Гайка"), num(50), num(6)},
                                                                {txt("01"), txt("Гайка"), num(50), num(12345)},
                                                                {txt("01"), txt("А"), num(10), num(1)},
                                                                {txt("01"), txt("Б"), num(10), num(2)},
                                                                {txt("01"), txt("В"), num(10), num(3)},
                                                                {txt("01"), txt("Вал"), num(10), num(7)}});
        // Otherwise the file is left absent and the save has to create it. The last case depends
        // on that: "12345" does not fit 4 characters, but fits the table the save makes.
        if (c.narrowNote || !c.before.empty())
            writeReceipts(path, c.before);
        Query receipts;
        Table table;
        // Keeps the file size with each cell. It is turned into a record count after the save, so
        // the callback need not open the table while the save is using it.
        std::vector<std::pair<QString, qint64>> written;
        std::exception_ptr error;
        // Tells a save that threw before returning from one that returned 0 because no row was
        // saved.
        int saved = -1;
        receipts::ReceiptSaveReport report;
        try {
            saved = receipts::saveReceipts(
                c.rows, 1, receipts, table, services().programFolder(),
                [&](int col, int row, const QString& text) {
                    // True for the first cell alone, since the line below fills `written`. By then
                    // the first row's record is in the file, so the other program's write falls
                    // between the first row and the next.
                    if (written.empty() && c.meanwhile)
                        c.meanwhile(path);
                    // The size is taken after `meanwhile`, so a record appended there is counted:
                    // the first row's cells then show "@2" although the save itself has written
                    // one record.
                    written.emplace_back(QStringLiteral("%1:%2=%3").arg(col).arg(row).arg(text), fileSizeNow(path));
                },
                report);
        } catch (...) {
            error = std::current_exception();
        }
        // A refused row belongs in the report; it must not come out as an exception.
        EXPECT_EQ(errorMessage(error), QString());
        QStringList refused;
        for (const auto& u : report.unsaved)
            refused << QString::number(u.row) + QStringLiteral(": ") + u.reason;
        EXPECT_EQ(refused, c.refused);
        // A row with an empty accepted cell is neither saved nor refused. "0" is a quantity and
        // counts: in the first case three rows give two saved.
        const auto withQuantity = std::count_if(c.rows.begin(), c.rows.end(),
                                                [](const receipts::ReceiptEntry& e) { return !e.accepted.isEmpty(); });
        EXPECT_EQ(saved, int(withQuantity) - int(c.refused.size()));
        // Each saved row either makes a record or adds to one. In the second case that is 2 added
        // and 1 updated, 3 rows for 2 records.
        EXPECT_EQ(report.added + report.updated, saved);
        EXPECT_FALSE(receipts.isOpen());
        EXPECT_FALSE(table.isOpen());

        // Opens even in the case where both rows are refused and no table existed before: the save
        // makes the table whether or not a row gets into it.
        auto file = dbf::File::open(path);
        QStringList cells;
        for (const auto& [text, size] : written)
            cells << text + QStringLiteral(" @") + QString::number(recordsAtSize(*file, size));
        EXPECT_EQ(cells, c.written);
        QStringList stored;
        // Goes through the records by position, so deleted ones are met too. This is how a removed
        // receipt is shown to stay deleted beside the new one.
        for (quint32 i = 0; i < file->recordCount(); ++i) {
            const char* rec = file->record(i);
            QStringList values;
            for (const char16_t* name : {u"NKL", u"NAKL", u"NCHTO", u"NKOL"})
                values << forms::text(file->value(rec, file->fieldIndex(name)));
            stored << (dbf::File::isDeleted(rec) ? QStringLiteral("*") : QString()) + values.join(u'|');
        }
        EXPECT_EQ(stored, c.records);
    }
}

// Unlike a bad row, a table that cannot be used ends the save with an exception. No cell may have
// changed by then, or the grid would show quantities as saved that are in no table.
TEST(ReceiptSave, TablesThatCannotBeReadEndTheSaveBeforeAnyRow)
{
    struct Failure {
        const char* what;
        bool folderGone;  // neither the receipts table nor its folder exists
        const char* message;
    };
    const Failure failures[] = {
        {"a receipts table that cannot be created", true, "Ошибка открытия таблицы"},
        {"no handovers to check the rows against", false, "таблица не найдена"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        DataFolder folder;
        const QString path = folder.file(QStringLiteral("Prin.dbf"));
        // With the folder kept, the failure is the missing ARA.DBF, which this test does not
        // write.
        if (f.folderGone) {
            ASSERT_TRUE(QDir(folder.path()).removeRecursively());
        }
        Query receipts;
        Table table;
        std::exception_ptr error;
        QStringList written;
        receipts::ReceiptSaveReport report;
        try {
            receipts::saveReceipts(
                {entry(1, "1", "А", "15.03.2024", "10", "1")}, 1, receipts, table, services().programFolder(),
                [&](int col, int row, const QString&) { written << QString::number(col * 100 + row); }, report);
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(errorKind(error), QStringLiteral("EngineError"));
        // Looks for a part of the message, as the full text may carry more, such as the folder's
        // path.
        EXPECT_TRUE(errorMessage(error).contains(QString::fromUtf8(f.message))) << errorMessage(error).toStdString();
        EXPECT_TRUE(written.isEmpty());
        // Both must be closed on the way out of the exception as well, not just after a save that
        // returns.
        EXPECT_FALSE(receipts.isOpen());
        EXPECT_FALSE(table.isOpen());
        // The receipts table is made before the handovers are read, so the second failure leaves
        // an empty one behind. In the first there is no folder to hold it.
        if (!f.folderGone) {
            EXPECT_EQ(dbf::File::open(path)->recordCount(), 0u);
        }
    }
}

// The checks of a typed accepted quantity and of «Принять всё», and the
// one message of a save, without the window.
TEST(ReceiptChecks, TypedQuantitiesTheTickAndTheSummaryTellTheRow)
{
    // The common start of the refusals; each use adds what remains and the full stop.
    const QString over = QStringLiteral(
        "Вы не можете принимать больше сдаваемого кол-ва: строка 3, накладная 12, «Болт» — "
        "осталось принять ");
    // An empty refusal means the quantity is taken. The limit itself is allowed (111 of 111), and
    // a fractional one is compared as it is: of 1,5 one may be accepted, two may not. A
    // handed-over cell that is no number is reported with no remaining quantity, as there is none
    // to name.
    const struct {
        const char* handed;
        const char* accepted;
        QString refusal;
    } typed[] = {
        {"111", "", ""},
        {"111", "111", ""},
        {"111", "112", over + "111."},
        {"98", "99", over + "98."},
        {"1,5", "1", ""},
        {"1,5", "2", over + "1,5."},
        {"0", "0", ""},
        {"0", "1", over + "0."},
        {"-2", "1", over + "-2."},
        {"111", "1ж", "Строка 3, накладная 12, «Болт»: «1ж» — не целое число 0 или больше; осталось принять 111."},
        {"111", "-1", "Строка 3, накладная 12, «Болт»: «-1» — не целое число 0 или больше; осталось принять 111."},
        {"111", "2,5", "Строка 3, накладная 12, «Болт»: «2,5» — не целое число 0 или больше; осталось принять 111."},
        {"много", "1", "Строка 3, «Сдаваемое кол-во»: «много» — не число."},
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(std::string(c.handed) + " / " + c.accepted);
        // The note is passed with a leading space and expected without it in the messages.
        EXPECT_EQ(receipts::typedRefusal(3, QStringLiteral(" 12"), QStringLiteral("Болт"), QString::fromUtf8(c.handed),
                                         QString::fromUtf8(c.accepted)),
                  c.refusal);
    }

    // Two different answers without a number: an empty text leaves the accepted cell empty because
    // nothing remains, while nullopt means the quantity is not a whole number and the row has to
    // be filled in by hand.
    const struct {
        const char* handed;
        std::optional<QString> accepted;
    } tick[] = {
        {"111", QStringLiteral("111")},
        {"1", QStringLiteral("1")},
        {"0", QString()},
        {"-2", QString()},
        {"", QString()},
        {"1,5", std::nullopt},
        {"0,5", std::nullopt},
        {"много", std::nullopt},
    };
    for (const auto& c : tick) {
        SCOPED_TRACE(c.handed);
        EXPECT_EQ(receipts::acceptAllText(QString::fromUtf8(c.handed)), c.accepted);
    }
    // One row takes the singular "Строка", several the plural "Строки".
    EXPECT_EQ(receipts::acceptAllSkipped({10}),
              QStringLiteral("Строка 10: сдаваемое количество не целое — введите принятое вручную."));
    EXPECT_EQ(receipts::acceptAllSkipped({10, 14}),
              QStringLiteral("Строки 10, 14: сдаваемое количество не целое — введите принятое вручную."));
    // The message names at most 20 rows and counts the rest: 21 rows give 20 numbers and "и ещё
    // 1".
    std::vector<int> many;
    for (int row = 1; row <= 21; ++row)
        many.push_back(row);
    EXPECT_EQ(receipts::acceptAllSkipped(many),
              QStringLiteral("Строки 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 и ещё 1: "
                             "сдаваемое количество не целое — введите принятое вручную."));
    many.pop_back();
    // Exactly 20 rows are listed in full; the colon straight after 20 shows that no "и ещё"
    // follows.
    EXPECT_TRUE(receipts::acceptAllSkipped(many).startsWith(QStringLiteral("Строки 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, "
                                                                           "12, 13, 14, 15, 16, 17, 18, 19, 20: ")));

    receipts::ReceiptSaveReport report;
    report.added = 2;
    report.updated = 1;
    // The total is added + updated, 2 + 1 = 3. Without refusals the text ends in a full stop
    // rather than a dash and a list.
    EXPECT_EQ(report.summary(),
              QStringLiteral("Сохранено строк прихода: 3 (новых записей 2, добавлено к записанным 1); "
                             "не сохранено: 0."));
    // Each reason is printed as it stands, on its own line, and brings its own full stop. The
    // second one is filed under row 7 but its text says row 3, and the summary repeats the text:
    // the row number is not added to it.
    report.unsaved = {{4, QStringLiteral("Строка 4, «Дата»: «31.02.2026» — не дата.")}, {7, over + "1."}};
    EXPECT_EQ(report.summary(),
              QStringLiteral("Сохранено строк прихода: 3 (новых записей 2, добавлено к записанным 1); "
                             "не сохранено: 2 —\nСтрока 4, «Дата»: «31.02.2026» — не дата.\n")
                  + over + "1.");
}
