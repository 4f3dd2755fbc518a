// The receipt window's look-ups, each built by one walk of a table, compared
// with a plain walk of the table per question on random tables.
#include "receipt_tables.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/tables.h"
#include "receipts/core/receipt_index.h"

#include <functional>
#include <random>

using namespace sklad;
using namespace sklad::testing;

namespace {

// What a look-up gives: its number, or the text of the error it ends in.
template <class F> QString outcome(F f)
{
    // Both endings become text, so one comparison covers them: an index has to give the walk's
    // number or stop with the walk's message. An exception of another type passes through and
    // fails the test.
    try {
        // For a double, QString::number keeps six significant digits, so prices and totals are
        // compared to that width; integers are printed in full.
        return QString::number(f());
    } catch (const Error& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

// A name longer than the 50 characters the receipts table keeps, and another
// that differs from it only past them.
const QString longName = QStringLiteral("Кронштейн крепления трубопровода оцинкованный КТ-54");
// longName has 51 characters and ends in "КТ-54"; its first 50 end in "КТ-5", so the twin ends in
// "КТ-5-55" and has 53. Cut at 50, the two are one product.
const QString longTwin = longName.left(50) + QStringLiteral("-55");

// Some names are the beginnings of others, and "болт" differs from "Болт" only in case, so a
// look-up that matched by prefix or ignored case would add up the wrong receipts.
const QStringList names{"Болт",  "Болт М8", "Болт М80", "Б",      "Гайка", "Гайка М8",
                        "Шайба", "Винт",    "болт",     longName, longTwin};
// Notes as a receipt may hold them: numbers, a number with blanks, and texts
// that spell none; 65537 and 131073 share their low 16 bits with 1, and -1
// has all its bits set.
const QStringList notes{"1", "2", "3", "4", " 3", "2а", "N4", "0", "65537", "131073", "-1"};
// No receipt has note 5, so it asks for an empty selection. 0 is a real note here, which would
// expose an index that files "2а" or "N4" under 0.
const qint64 askedNotes[] = {0, 1, 2, 3, 4, 5, 65537, 131073, -1};

QString field(Dataset& d, const char* name)
{
    return d.fieldByName(QString::fromLatin1(name)).asString();
}

// Keeps one receipts table and a query on it. randomReceipts replaces both the file and the
// query's result, so an index has to be built after it; isOf reads the record prin stands on, so
// it belongs inside a walk.
class IndexTest : public ::testing::Test {
protected:
    // Receipts of the names above; with `blanks`, some fields are left blank.
    void randomReceipts(unsigned seed, int count, bool blanks, bool blankName = false)
    {
        // The generator's sequence is fixed by the standard, so a failure can be repeated from the
        // seed printed with it.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        std::vector<Receipt> rows;
        for (int i = 0; i < count; ++i) {
            // Values in braces are evaluated from left to right, so the draws have a fixed order;
            // adding or moving one changes the tables the seeds give. Days run from 10 to 13 and
            // storekeepers from 1 to 5.
            Receipt r{num(1 + pick(5)),
                      txt(notes[pick(int(notes.size()))]),
                      txt(names[pick(int(names.size()))]),
                      day(10 + pick(4)),
                      num(100),
                      num(pick(50)),
                      txt("1")};
            if (blanks && pick(40) == 0)
                r.accepted = Value();
            if (blanks && pick(60) == 0)
                r.note = Value();
            if (blanks && pick(60) == 0)
                r.date = Value();
            rows.push_back(r);
        }
        // One name is blanked, at a place that depends on count alone: with 400 receipts it is
        // index 266, the 267th record, so there are named records before and after it.
        if (blankName)
            rows[size_t(count * 2 / 3)].name = Value();
        // The tests call this once per seed, so prin may still be open on the previous table; it
        // is closed before that file is removed and written anew.
        prin.close();
        QFile::remove(folder.file(QStringLiteral("Prin.dbf")));
        writeReceipts(folder.file(QStringLiteral("Prin.dbf")), rows, 10);
        prin.setSql(QStringLiteral("Select * from 'Prin.dbf'"));
        prin.open();
    }

    // Whether the receipt at the walk's current record is of the product
    // and note: names compared on their first 50 characters, a note that
    // spells no number of no note at all.
    bool isOf(const QString& name, qint64 note)
    {
        // Both sides are cut, so asking with the 51 characters of longName finds the 50 that were
        // stored.
        if (field(prin, "NCHTO").left(50) != name.left(50))
            return false;
        if (prin.fieldByName(QStringLiteral("NAKL")).isNull())
            return false;
        // An empty optional equals no number, so a note such as "2а" answers no question, not even
        // the one for 0, while " 3" counts as 3.
        return receipts::wholeNumber(field(prin, "NAKL")) == note;
    }

    DataFolder folder;
    Query prin;
};

}  // namespace

TEST(ReceiptMatching, NamesAtTheStoredWidthAndNotesAsNumbers)
{
    struct NameCase {
        QString given;
        QString stored;
    };
    const QString fifty = longName.left(50);
    // The name is cut to 50 characters first and stripped at its end second. For 49 characters
    // followed by "  тт" the cut leaves 49 and one blank, and the strip leaves 49; in the other
    // order that blank would stay in the key.
    const NameCase nameCases[] = {
        {"Болт", "Болт"},
        {"Болт  ", "Болт"},
        {QStringLiteral("Болт\0\0"), "Болт"},  // NUL padding, as some writers leave it
        {QStringLiteral("Болт \0 "), "Болт"},
        {"  Болт", "  Болт"},  // leading blanks are the name's own
        {longName, fifty},     // 51 characters
        {fifty, fifty},        // exactly 50
        {fifty + QStringLiteral("   "), fifty},
        {longName.left(49) + QStringLiteral("  тт"), longName.left(49)},  // the 50th character a blank
        {longName.left(49) + QChar(0) + QStringLiteral("т"), longName.left(49)},
        {QString(), QString()},
    };
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(tables::nameKey(c.given), c.stored);
        EXPECT_EQ(receipts::ProductNote(c.given, 7), receipts::ProductNote(c.stored, 7));
    }
    // Names that differ at their 50th character are two products; at the
    // 51st, one.
    EXPECT_NE(receipts::ProductNote(longName.left(49) + QStringLiteral("А"), 7),
              receipts::ProductNote(longName.left(49) + QStringLiteral("Б"), 7));
    EXPECT_EQ(receipts::ProductNote(fifty + QStringLiteral("А"), 7),
              receipts::ProductNote(fifty + QStringLiteral("Б"), 7));

    struct NoteCase {
        const char* text;
        std::optional<qint64> number;
    };
    // The whole text has to spell the number: "5а" is not read as 5. "05" and "5" give the same
    // number, so receipts with either text fall under one note.
    const NoteCase noteCases[] = {
        {"5", 5},
        {"05", 5},
        {" 12 ", 12},
        {"12345", 12345},
        {"", std::nullopt},
        {"5а", std::nullopt},
        {"5,5", std::nullopt},
        {"-3", -3},
        {"а", std::nullopt},
    };
    for (const NoteCase& c : noteCases)
        EXPECT_EQ(receipts::wholeNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST_F(IndexTest, AcceptedQuantitiesAreThoseOfAWalkPerHandover)
{
    for (const auto& [seed, blanks, blankName] : {std::tuple{1u, false, false}, {2u, true, false}, {3u, true, true}}) {
        randomReceipts(seed, 400, blanks, blankName);
        const receipts::ReceiptBook book(prin, receipts::ReceiptBook::Keys::No);
        for (const QString& name : names + QStringList{"Нет такого", longName.left(50)}) {
            for (const qint64 note : askedNotes) {
                // The walks move prin between the questions, so the book's answers must not depend
                // on where the query stands.
                const QString indexed = outcome([&] { return book.accepted(name, note); });
                const QString walked = outcome([&] {
                    qint64 sum = 0;
                    // NKOL is read only once the record matches. What a blank quantity does
                    // therefore shows only in the questions about its own product and note, and
                    // the book has to confine it in the same way.
                    for (prin.first(); !prin.eof(); prin.next())
                        if (isOf(name, note))
                            sum += prin.fieldByName(QStringLiteral("NKOL")).asInteger();
                    return sum;
                });
                EXPECT_EQ(indexed, walked) << seed << " " << name.toStdString() << " " << note;
            }
        }
    }
}

TEST_F(IndexTest, ProductTotalsAreThoseOfAWalkPerReceipt)
{
    for (const auto& [seed, blanks, blankName] : {std::tuple{4u, false, false}, {5u, true, false}, {6u, true, true}}) {
        randomReceipts(seed, 300, blanks, blankName);
        const receipts::ProductTotals totals(prin);
        for (const QString& name : names + QStringList{"Нет такого"}) {
            const QString indexed = outcome([&] { return totals.total(name); });
            const QString walked = outcome([&] {
                qint64 sum = 0;
                // Names are compared whole here, without the cut at 50, and the note plays no
                // part. longName, stored as its first 50 characters, thus equals no record.
                for (prin.first(); !prin.eof(); prin.next())
                    if (prin.fieldByName(QStringLiteral("NCHTO")).asString() == name)
                        sum += prin.fieldByName(QStringLiteral("NKOL")).asInteger();
                return sum;
            });
            EXPECT_EQ(indexed, walked) << seed << " " << name.toStdString();
        }
    }
}

TEST_F(IndexTest, ReceiptKeyGivesTheLastRecordAWalkFinds)
{
    for (const auto& [seed, blanks] : {std::pair{7u, false}, {8u, true}}) {
        randomReceipts(seed, 500, blanks);
        receipts::ReceiptBook book(prin, receipts::ReceiptBook::Keys::Yes);
        // Overwriting last at each match leaves the highest matching record number; 0 stands for
        // no match.
        auto walk = [&](const QString& name, qint64 note, QDate date, qint64 storekeeper) {
            qint64 last = 0;
            for (prin.first(); !prin.eof(); prin.next())
                if (isOf(name, note) && prin.fieldByName(QStringLiteral("DOST")).asDate() == date
                    && prin.fieldByName(QStringLiteral("NKL")).asInteger() == storekeeper)
                    last = prin.recNo();
            return last;
        };
        for (const QString& name : names)
            for (const qint64 note : {1, 2, 3, 4, 65537, -1})
                for (int d = 9; d <= 14; ++d)
                    for (qint64 k = 1; k <= 5; ++k) {
                        const QDate date(2024, 3, d);
                        EXPECT_EQ(outcome([&] { return book.find(name, note, date, k); }),
                                  outcome([&] { return walk(name, note, date, k); }))
                            << seed << " " << name.toStdString() << " " << note << " " << d << " " << k;
                    }
    }

    // A record a save writes joins the keys as the last one, and its quantity
    // the product and note's sum.
    randomReceipts(9, 100, false);
    receipts::ReceiptBook book(prin, receipts::ReceiptBook::Keys::Yes);
    const qint64 before = book.accepted(QStringLiteral("Болт"), 2);
    // The table itself is not changed: the book learns of the record from this call alone. The
    // table holds 100 records, so 101 is the next number, and day 9 is on none of them, so the 101
    // found below can only come from here.
    book.written(QStringLiteral("Болт"), 2, QDate(2024, 3, 9), 2, 101, 7);
    EXPECT_EQ(book.find(QStringLiteral("Болт"), 2, QDate(2024, 3, 9), 2), 101);
    EXPECT_EQ(book.find(QStringLiteral("Болт"), 3, QDate(2024, 3, 9), 2), 0);
    EXPECT_EQ(book.accepted(QStringLiteral("Болт"), 2), before + 7);
}

TEST_F(IndexTest, HandoverOfAProductAndNoteIsTheOneAWalkFinds)
{
    std::mt19937 rng(10);
    std::vector<Handover> rows;
    for (int i = 0; i < 300; ++i) {
        const QString name = names[int(rng() % unsigned(names.size()))];
        const int pick = int(rng() % 50);
        // The quantity runs from 0 to 6 and the note from 1 to 5, so the questions for notes 0 and
        // 6 find nothing. The price differs in each row and so tells which handover was taken as
        // the first: i = 8 gives quantity 1, note 4 and price 9.5.
        rows.push_back({txt("01"), pick == 0 ? Value() : txt(name), pick == 1 ? Value() : num(i % 7),
                        pick == 2 ? Value() : num(1 + i % 5), pick == 3 ? Value() : num(1.5 + i)});
    }
    writeHandovers(folder.file(QStringLiteral("ARA.DBF")), rows);
    Table table;
    table.setTableName(folder.file(QStringLiteral("ARA.DBF")));
    table.open();
    const receipts::HandoverIndex index(table);
    for (const QString& name : names + QStringList{"Нет такого", longName.left(50), "Бол"}) {
        for (qint64 note = 0; note <= 6; ++note) {
            SCOPED_TRACE(name.toStdString() + " " + std::to_string(note));
            qint64 first = 0;
            QString quantity = QStringLiteral("none");
            QString price = QStringLiteral("none");
            double total = 0;
            QString totalError;
            for (table.first(); !table.eof(); table.next()) {
                const Field nchto = table.fieldByName(QStringLiteral("NCHTO"));
                const Field nakl = table.fieldByName(QStringLiteral("NAKL"));
                // A row with a blank name or note belongs to no pair, so nulls are sorted out
                // before either value is read.
                if (nchto.isNull() || nakl.isNull() || nchto.asString().left(50) != name.left(50)
                    || nakl.asInteger() != note)
                    continue;
                if (first == 0) {
                    first = table.recNo();
                    quantity = outcome(
                        [&] { return table.fieldByName(QStringLiteral("KOL")).asString().toLongLong(); });
                    price = outcome([&] { return table.fieldByName(QStringLiteral("OCN")).asFloat(); });
                }
                // Each quantity has its own try, so the walk goes on past one that cannot be read.
                // The first message is kept and takes the place of the total, while the first
                // handover's position still counts.
                try {
                    total += table.fieldByName(QStringLiteral("KOL")).asFloat();
                } catch (const Error& e) {
                    if (totalError.isEmpty())
                        totalError = QStringLiteral("error: ") + e.message();
                }
            }
            const receipts::HandoverIndex::Found found = index.first(name, note);
            EXPECT_EQ(found.position, first);
            if (first > 0) {
                EXPECT_EQ(outcome([&] { return found.quantity().toLongLong(); }), quantity);
                EXPECT_EQ(outcome([&] { return found.price(); }), price);
            }
            EXPECT_EQ(outcome([&] { return index.handedOver(name, note); }),
                      totalError.isEmpty() ? QString::number(total) : totalError);
        }
    }
}
