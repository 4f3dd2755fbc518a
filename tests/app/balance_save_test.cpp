// The balance save driven without any window: what it does with each row and
// writes, in what order, how a refused row is passed over, how an error of the
// tables ends it, and the one message that tells it.
#include "catalog_table.h"

#include "app/core/balance_save.h"
#include "data/query.h"
#include "support/save_outcome.h"

#include <QFile>

#include <exception>
#include <optional>
#include <vector>

using namespace sklad;
using namespace sklad::testing;

namespace {

// Runs saveBalances() on DBF tables and compares what its callback tells about the rows, the
// report it fills and the records left in the card file. The expectations are tables of data: a
// loop writes the catalog, makes an earlier save where one is wanted, makes the checked save and
// reads the card file back. Timing is caught inside the callback, which runs while the save is
// still under way: one test notes the file's size there, another alters the file there. The
// remaining tests need no tables and check the balance date and the summary text.
struct Case {
    // Printed by SCOPED_TRACE with a failure, so it has to tell the cases apart.
    const char* what;
    std::optional<QStringList> catalog;  // the catalog's names; none: no catalog file
    std::vector<BalanceEntry> before;    // saved first, its messages not checked
    std::vector<BalanceEntry> rows;
    // Goes to the earlier save as well as to the checked one, so a card saved twice keeps its
    // date.
    const char* date;
    // Each row's outcome with the number of cards in the file when the save
    // was done with it: "added", "changed", "held", "unsaved: reason".
    QStringList messages;
    // The name errorKind() gives the exception that ended the save, "none" when it ran to its end.
    const char* error;
    QStringList cards;               // NKART|NCHTO|OST of every card at the end; "no file" when there is none
    std::vector<std::size_t> saved;  // the rows reported as held by the card file, in order
};

// All four parameters have the same type, so a swapped pair still compiles. The order is card
// number, product name, quantity, keeper.
BalanceEntry row(const char* card, const char* name, const char* quantity, const char* keeper)
{
    return {QString::fromUtf8(card), QString::fromUtf8(name), QString::fromUtf8(quantity), QString::fromUtf8(keeper)};
}

// Catalog names longer than the cards' 50 characters: the first two agree in
// their first 50, the third is those 50 alone.
const QString longName = QStringLiteral("ГРДЕ.301000.000 Ролик направляющий d=63 с осью, вт")
                         + QStringLiteral("улкой Ст3");
// 55 characters against the 59 of longName, the same up to the 50th. These constants are
// initialized from top to bottom, so the ones cut from longName must stay below it.
const QString twinName = longName.left(50) + QStringLiteral("ой М8");
const QString fiftyName = longName.left(50);
// 51 characters, the 50th a blank: its card holds the first 49.
const QString blankAt50 = longName.left(49) + QStringLiteral(" М");
const QString twinReason = QStringLiteral("наименование длиннее 50 знаков совпадает с другим товаром");
// The whole reason expected for a quantity of six digits, with the value and the field named in
// it.
const QString tooWide = QStringLiteral("значение 123456 не помещается в поле OST");

// Must be called from within the callback of the row it describes. The reason of a refused row is
// taken from the last entry of report.unsaved, and after a later refusal that entry belongs to
// another row. It also needs the entry to be in the report before the callback runs, as back() on
// an empty vector is undefined.
QString outcomeText(BalanceSaveReport::Outcome outcome, const BalanceSaveReport& report)
{
    switch (outcome) {
    case BalanceSaveReport::Outcome::Added:
        return QStringLiteral("added");
    case BalanceSaveReport::Outcome::Changed:
        return QStringLiteral("changed");
    case BalanceSaveReport::Outcome::Held:
        return QStringLiteral("held");
    // Leaves the switch for the return below it. With no default label the compiler can still warn
    // when an enumerator is added and not handled here.
    case BalanceSaveReport::Outcome::Unsaved:
        break;
    }
    return QStringLiteral("unsaved: ") + report.unsaved.back().reason;
}

}  // namespace

TEST(BalanceSave, EachMessageComesAfterTheWritesBeforeItAndAnErrorKeepsItsTypeAndMoment)
{
    // The byte arrays have to outlive the case table: lng, twin, fifty and blank point into their
    // buffers, and row() reads through those pointers while the table is built.
    const QByteArray longUtf8 = longName.toUtf8(), twinUtf8 = twinName.toUtf8(), fiftyUtf8 = fiftyName.toUtf8();
    const char* const lng = longUtf8.constData();
    const char* const twin = twinUtf8.constData();
    const char* const fifty = fiftyUtf8.constData();
    const QStringList plain{"Болт", "Гайка", "Вал", "Шайба"};
    // The order is part of the test. longName stands before twinName, both would be cut to the
    // same 50 characters on a card, and the later one is expected to be refused.
    const QStringList twins = plain + QStringList{longName, twinName};
    // Here the longer name stands first and still loses: the card goes to the name that is exactly
    // 50 characters long, so the place in the catalog does not decide this case.
    const QStringList withFifty = plain + QStringList{longName, fiftyName};
    const QByteArray blankUtf8 = blankAt50.toUtf8();
    const char* const blank = blankUtf8.constData();
    // The members are filled by position, so an empty pair of braces after the catalog means no
    // earlier save. In the first case row 0 adds a card ("added @1"), rows 1 and 2 split into a
    // refusal at one card and "added @2" for the blank row, which is row 3's message because the
    // blank row gets none; rows 4 and 5 are refused at two cards. Rows 0 and 3 are therefore the
    // saved ones. Empty cards mean a file without records, while "no file" means it was not made.
    const Case cases[] = {
        {"messages in row order, each card posted before its message",
         plain,
         {},
         {row("1", "Болт", "5", "1"), row("2", "", "", ""), row("", "", "", ""), row("3", "Гайка", "7", "2"),
          row("4", "Вал", "", "3"), row("", "Шайба", "2", "")},
         "15.03.24",
         {"added @1", "unsaved: вы не ввели некоторые поля @1", "added @2", "unsaved: вы не ввели количество @2",
          "unsaved: вы не ввели некоторые поля @2"},
         "none",
         {"1|Болт|5", "3|Гайка|7"},
         {0, 3}},
        {"a card that holds the entries already is not written again; a changed one is overwritten",
         plain,
         {row("1", "Болт", "5", "1"), row("2", "Гайка", "7", "2")},
         {row("9", "Болт", "005", "1"), row("8", "Гайка", "6", "2")},
         "15.03.24",
         {"held @2", "changed @2"},
         "none",
         {"1|Болт|5", "8|Гайка|6"},
         {0, 1}},
        {"a balance date that is no date ends the save before anything, the card file not even made",
         plain,
         {},
         {row("", "Болт", "5", "1"), row("1", "Болт", "5", "1"), row("2", "Гайка", "7", "2")},
         "32.13.24",
         {},
         "InvalidValueError",
         {"no file"},
         {}},
        {"a date with one digit of the year is refused as incomplete",
         plain,
         {},
         {row("1", "Болт", "5", "1")},
         "22.12.2 ",
         {},
         "InvalidValueError",
         {"no file"},
         {}},
        {"a quantity too wide for its field refuses its row, the cards before and after it written",
         plain,
         {},
         {row("1", "Болт", "5", "1"), row("2", "Гайка", "123456", "2"), row("3", "Вал", "1", "3")},
         "15.03.24",
         {"added @1", "unsaved: " + tooWide + " @1", "added @2"},
         "none",
         {"1|Болт|5", "3|Вал|1"},
         {0, 2}},
        {"a missing catalog ends the save at the first complete row",
         std::nullopt,
         {},
         {row("1", "", "", ""), row("1", "Болт", "5", "1")},
         "15.03.24",
         {"unsaved: вы не ввели некоторые поля @0"},
         "EngineError",
         {},
         {}},
        {"a product no longer in the catalog is refused, the rows after it saved",
         plain,
         {},
         {row("1", "Болт", "5", "1"), row("2", "Ось", "7", "2"), row("3", "Вал", "1", "3")},
         "15.03.24",
         {"added @1", "unsaved: товар не найден в каталоге @1", "added @2"},
         "none",
         {"1|Болт|5", "3|Вал|1"},
         {0, 2}},
        {"a name longer than the card's field finds the card its first save wrote",
         twins,
         {row("1", lng, "5", "1")},
         {row("1", lng, "5", "1"), row("2", lng, "6", "1")},
         "15.03.24",
         {"held @1", "changed @1"},
         "none",
         {"2|" + fiftyName + "|6"},
         {0, 1}},
        {"of two names agreeing in 50 characters the second in the catalog is refused",
         twins,
         {},
         {row("1", "Болт", "5", "1"), row("3", lng, "7", "1"), row("2", twin, "6", "1"), row("4", "Вал", "1", "1")},
         "15.03.24",
         {"added @1", "added @2", "unsaved: " + twinReason + " @2", "added @3"},
         "none",
         {"1|Болт|5", "3|" + fiftyName + "|7", "4|Вал|1"},
         {0, 1, 3}},
        {"a name of 50 characters owns the card of the longer names that begin with it",
         withFifty,
         {},
         {row("2", fifty, "8", "1"), row("1", lng, "7", "1")},
         "15.03.24",
         {"added @1", "unsaved: " + twinReason + " @1"},
         "none",
         {"2|" + fiftyName + "|8"},
         {0}},
        {"a name of exactly 50 characters with no longer twin has its card",
         plain + QStringList{fiftyName},
         {row("2", fifty, "8", "1")},
         {row("2", fifty, "9", "1")},
         "15.03.24",
         {"changed @1"},
         "none",
         {"2|" + fiftyName + "|9"},
         {0}},
        {"a longer name with no twin has the card of its first 50 characters",
         plain + QStringList{longName},
         {},
         {row("1", lng, "5", "1"), row("1", fifty, "6", "1")},
         "15.03.24",
         {"added @1", "unsaved: товар не найден в каталоге @1"},
         "none",
         {"1|" + fiftyName + "|5"},
         {0}},
        {"a name whose 50th character is a blank finds the card its first save wrote",
         plain + QStringList{blankAt50},
         {row("1", blank, "5", "1")},
         {row("1", blank, "6", "1")},
         "15.03.24",
         {"changed @1"},
         "none",
         {"1|" + longName.left(49) + "|6"},
         {0}},
        {"a typed name padded with blanks is the catalog's product",
         plain,
         {},
         {row("1", "Болт   ", "5", "1")},
         "15.03.24",
         {"added @1"},
         "none",
         {"1|Болт|5"},
         {0}},
        {"a name padded with NULs is the catalog's product and finds its card",
         plain,
         {row("1", "Болт", "5", "1")},
         {BalanceEntry{QStringLiteral("1"), QStringLiteral("Болт\0\0"), QStringLiteral("6"), QStringLiteral("1")}},
         "15.03.24",
         {"changed @1"},
         "none",
         {"1|Болт|6"},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so no card is carried over. The catalog is written through
        // this object but looked for under services().programFolder(), so the expectations hold
        // only while both name the same directory.
        DataFolder folder;
        // Without a catalog nothing is written here, and the save itself has to run into the
        // missing file.
        if (c.catalog) {
            std::vector<Product> products;
            for (const QString& name : *c.catalog)
                products.push_back(product(name));
            // The width of 80 lets the names of 51 to 59 characters stand whole in the catalog. At
            // the default 50 they could not, and names agreeing in 50 characters could no longer
            // be told apart.
            writeCatalog(folder.file(QStringLiteral("KACZCH.DBF")), products, 80);
        }
        // The file name is joined on without a separator, so programFolder() has to end with one.
        const QString catalogPath = Query::quoted(services().programFolder() + QStringLiteral("KACZCH.DBF"));
        const QString cardsPath = folder.file(QStringLiteral("OSGP.DBF"));
        // The query and the table are shared by the earlier save and the checked one, so the
        // second also shows that the first left them fit for use again.
        Query catalog;
        Table cards;
        // This save stands outside the try block: an error in it fails the test at once instead of
        // being taken for the error the case expects. Its counts go to a report of their own, so
        // the checked totals start from nothing.
        if (!c.before.empty()) {
            BalanceSaveReport first;
            saveBalances(c.before, QString::fromUtf8(c.date), catalog, cards, catalogPath, services().programFolder(),
                         first);
        }

        // The file's size when the save is done with each row; the records it
        // holds are counted once the save has closed the file.
        std::vector<std::pair<QString, qint64>> shown;
        // Row positions as the callback gives them, counted from 0 in c.rows. Rows passed over
        // still count, which is why the first case expects 0 and 3.
        std::vector<std::size_t> held;
        // Keeps the exception beyond the catch block, so that the same checks follow whether the
        // save ended normally or was broken off.
        std::exception_ptr error;
        BalanceSaveReport report;
        try {
            saveBalances(c.rows, QString::fromUtf8(c.date), catalog, cards, catalogPath, services().programFolder(),
                         report, [&](std::size_t index, BalanceSaveReport::Outcome outcome) {
                             // Both values are read at this moment because they change with later
                             // rows. The size shows that a card had reached the file before its
                             // message: were it written afterwards, the first "added" would come
                             // out as "@0". Overwriting a card leaves the size alone, so "changed"
                             // keeps the count before it.
                             shown.emplace_back(outcomeText(outcome, report), fileSizeNow(cardsPath));
                             // A card that was added, changed or found to hold the entries already
                             // counts as saved; only a refusal does not.
                             if (outcome != BalanceSaveReport::Outcome::Unsaved)
                                 held.push_back(index);
                         });
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(errorKind(error), QString::fromUtf8(c.error));
        // Checked after an error too: the save has to close the card table and leave no edit
        // pending however it ends.
        EXPECT_FALSE(cards.isOpen());
        EXPECT_FALSE(cards.isEditing());
        EXPECT_EQ(held, c.saved);
        // The counts of the report are kept apart from the callback, so this catches a row that
        // was told but not counted, or counted twice.
        EXPECT_EQ(std::size_t(report.added + report.changed + report.held), c.saved.size());
        // With no card file there is nothing to turn sizes into counts, so the case ends here. A
        // callback having run would be wrong, and a case that expected cards fails on the
        // comparison with "no file".
        if (!QFile::exists(cardsPath)) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(QStringList{"no file"}, c.cards);
            continue;
        }

        // Opened only now, after the save has closed the table. The open file is also what
        // recordsAtSize() needs to turn the noted sizes into numbers of cards.
        auto file = dbf::File::open(cardsPath);
        QStringList messages;
        for (const auto& [text, size] : shown)
            messages << text + QStringLiteral(" @") + QString::number(recordsAtSize(*file, size));
        // Compares order, wording and counts at once. After an error it holds the messages told
        // before it, as with the missing catalog: one refusal at "@0", then the EngineError.
        EXPECT_EQ(messages, c.messages);
        QStringList stored;
        // Goes through the records as they lie in the file and does not leave out deleted ones, so
        // a stray extra record would show. An overwritten card keeps its place: card 8 takes over
        // the second record from card 2.
        for (quint32 i = 0; i < file->recordCount(); ++i) {
            const char* rec = file->record(i);
            stored << file->text(rec, file->fieldIndex(u"NKART")) + u'|' + file->text(rec, file->fieldIndex(u"NCHTO"))
                          + u'|' + forms::text(file->value(rec, file->fieldIndex(u"OST")));
        }
        EXPECT_EQ(stored, c.cards);
    }
}

TEST(BalanceSave, TheBalanceDateIsRefusedInTheDateBoxWords)
{
    const QString incomplete = QStringLiteral("Дата введена не полностью: заполните все обязательные позиции");
    // An empty refusal marks a date that is accepted. Blanks may stand for a leading zero, as in "
    // 3. 1.27", but a part left blank or a year of one digit is incomplete. A complete date must
    // also exist: 29.02.24 does, as 2024 is a leap year, and 29.02.25 does not.
    const struct {
        const char* text;
        QString refusal;
    } cases[] = {
        {"15.03.24", ""},
        {" 3. 1.27", ""},
        {"29.02.24", ""},
        {"22.12.2 ", incomplete},
        {"  .  .  ", incomplete},
        {"  .03.24", incomplete},
        {" 5.  .24", incomplete},
        {"31.02.26", "Дата «31.02.26» не существует."},
        {"29.02.25", "Дата «29.02.25» не существует."},
        {"32.13.24", "Дата «32.13.24» не существует."},
        {" 0. 1.24", "Дата «0. 1.24» не существует."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        // The two functions are tested as a pair: an empty refusal has to go with a valid date
        // from balanceDate(), any other text with an exception carrying the same words.
        EXPECT_EQ(balanceDateRefusal(text), c.refusal);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(balanceDate(text).isValid());
        } else {
            try {
                balanceDate(text);
                // Reached only when nothing was thrown. An exception of another type is not caught
                // below and fails the test as well.
                ADD_FAILURE() << "accepted";
            } catch (const InvalidValueError& e) {
                EXPECT_EQ(e.message(), c.refusal);
            }
        }
    }
}

namespace {

// Another workplace's write to the card file, as it would make it.
void rewriteCard(const QString& path, quint32 index, const char* field, const Value& value)
{
    auto file = dbf::File::open(path, true);
    // A copy of the whole record, deletion mark included. One field is replaced in it and the
    // record is written back over the old one, so the other fields keep their bytes. The index
    // counts from 0.
    QByteArray rec(file->record(index), file->recordLength());
    file->store(rec, file->fieldIndex(QString::fromLatin1(field)), value);
    file->rewrite(index, rec);
}

void appendCard(const QString& path, const char* card, const char* name, int quantity, const char* keeper)
{
    auto file = dbf::File::open(path, true);
    // Starts from a blank record, so fields not in the list below stay blank.
    QByteArray rec = file->blankRecord();
    // The date is the one these tests save with, 15.03.24, so a card made here can match a row
    // entirely and be reported as held.
    const std::pair<const char*, Value> values[] = {{"NKART", Value::text(QString::fromUtf8(card))},
                                                    {"DOST", Value::date(QDate(2024, 3, 15))},
                                                    {"NCHTO", Value::text(QString::fromUtf8(name))},
                                                    {"NKL", Value::text(QString::fromUtf8(keeper))},
                                                    {"OST", Value::number(quantity)}};
    for (const auto& [field, value] : values)
        file->store(rec, file->fieldIndex(QString::fromLatin1(field)), value);
    file->append(rec);
}

}  // namespace

// The save looks the cards up once, then at each row, under the card file's
// write lock, takes the file as another workplace left it since: a card it
// removed is never written back, one it made is found, one it changed is
// compared as it is now.
TEST(BalanceSave, EachRowTakesTheCardsAsAnotherWorkplaceLeftThem)
{
    // The first of the rows exists only to get the save past its look-up of the cards. The change
    // is made in that row's callback, and the rows after it must notice it.
    struct Meanwhile {
        const char* what;
        std::function<void(const QString& path)> other;  // run once the first row is done
        std::vector<BalanceEntry> rows;
        QStringList messages;  // each row's outcome
        QStringList cards;     // NKART|NCHTO|OST of every record, "*" before a deleted one
    };
    // These become records 0 and 1, so index 1 in the cases below is the card of Гайка. The first
    // row of a case then adds Вал as record 2.
    const std::vector<BalanceEntry> before{row("1", "Болт", "5", "1"), row("2", "Гайка", "7", "2")};
    const Meanwhile cases[] = {
        {"a card removed after the look-up is not written back: the product gets a new card",
         [](const QString& path) {
             // The record is only marked, not taken out. It stays in its place with its old
             // values, and the product's new card goes to the end of the file.
             auto file = dbf::File::open(path, true);
             file->markDeleted(1);
         },
         {row("3", "Вал", "1", "3"), row("4", "Гайка", "8", "2")},
         {"added", "added"},
         {"1|Болт|5", "*2|Гайка|7", "3|Вал|1", "4|Гайка|8"}},
        {"a card made by another workplace after the look-up is found and overwritten, not doubled",
         [](const QString& path) { appendCard(path, "9", "Шайба", 6, "4"); },
         {row("3", "Вал", "1", "3"), row("4", "Шайба", "8", "4")},
         {"added", "changed"},
         {"1|Болт|5", "2|Гайка|7", "3|Вал|1", "4|Шайба|8"}},
        {"a card another workplace made with the same entries holds them already",
         [](const QString& path) { appendCard(path, "9", "Шайба", 8, "4"); },
         {row("3", "Вал", "1", "3"), row("4", "Шайба", "8", "4")},
         {"added", "held"},
         {"1|Болт|5", "2|Гайка|7", "3|Вал|1", "9|Шайба|8"}},
        {"a card another workplace changed is compared as it is now",
         [](const QString& path) { rewriteCard(path, 1, "OST", Value::number(8)); },
         {row("3", "Вал", "1", "3"), row("4", "Гайка", "8", "2")},
         {"added", "held"},
         {"1|Болт|5", "2|Гайка|8", "3|Вал|1"}},
        {"a card file cut inside its last card by another program: the save goes on with the cards left in it",
         [](const QString& path) {
             QFile file(path);
             // A failed ASSERT returns from this lambda only; the save and the checks after it
             // still run.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Takes off one byte and half a record, which ends inside the third card, Вал. Two
             // whole cards remain: Гайка is then changed in place, and the last row finds no card
             // for Вал and adds it again.
             ASSERT_TRUE(file.resize(file.size() - 1 - dbf::File::open(path)->recordLength() / 2));
         },
         {row("3", "Вал", "1", "3"), row("4", "Гайка", "8", "2"), row("5", "Вал", "2", "3")},
         {"added", "changed", "added"},
         {"1|Болт|5", "4|Гайка|8", "5|Вал|2"}},
    };
    // Шайба has no card after the earlier save, so a card found for it can only be the one made in
    // between.
    const QStringList catalogNames{"Болт", "Гайка", "Вал", "Шайба"};
    for (const Meanwhile& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        std::vector<Product> products;
        for (const QString& name : catalogNames)
            products.push_back(product(name));
        writeCatalog(folder.file(QStringLiteral("KACZCH.DBF")), products);
        const QString catalogPath = Query::quoted(services().programFolder() + QStringLiteral("KACZCH.DBF"));
        const QString cardsPath = folder.file(QStringLiteral("OSGP.DBF"));
        Query catalog;
        Table cards;
        BalanceSaveReport first;
        // Makes the two cards the cases start from, through the same query and table as the
        // checked save.
        saveBalances(before, QStringLiteral("15.03.24"), catalog, cards, catalogPath, services().programFolder(),
                     first);
        QStringList shown;
        std::exception_ptr error;
        BalanceSaveReport report;
        try {
            saveBalances(c.rows, QStringLiteral("15.03.24"), catalog, cards, catalogPath, services().programFolder(),
                         report, [&](std::size_t, BalanceSaveReport::Outcome outcome) {
                             // The list is still empty only at the first row, because the outcome
                             // is added to it afterwards. With the two steps the other way round
                             // the change would never be made.
                             if (shown.isEmpty())
                                 c.other(cardsPath);
                             shown << outcomeText(outcome, report);
                         });
        } catch (...) {
            error = std::current_exception();
        }
        // Compares the message instead of the kind, so a failure prints what went wrong. None of
        // these changes may end the save.
        EXPECT_EQ(errorMessage(error), QString());
        EXPECT_EQ(shown, c.messages);
        auto file = dbf::File::open(cardsPath);
        QStringList stored;
        for (quint32 i = 0; i < file->recordCount(); ++i) {
            const char* rec = file->record(i);
            // The mark tells a removed card from a live one. The brackets around the choice are
            // needed, as + binds tighter than ?: and the rest would otherwise join the second
            // branch alone.
            stored << (dbf::File::isDeleted(rec) ? QStringLiteral("*") : QString())
                          + file->text(rec, file->fieldIndex(u"NKART")) + u'|'
                          + file->text(rec, file->fieldIndex(u"NCHTO")) + u'|'
                          + forms::text(file->value(rec, file->fieldIndex(u"OST")));
        }
        EXPECT_EQ(stored, c.cards);
    }
}

TEST(BalanceSave, OneSummaryTellsTheCountsAndEveryRowNotSaved)
{
    BalanceSaveReport report;
    EXPECT_TRUE(report.empty());
    // The cards saved are these two together, 95 + 3 = 98. Cards already held are counted apart
    // and do not enter that sum.
    report.added = 95;
    report.changed = 3;
    EXPECT_FALSE(report.empty());
    EXPECT_EQ(report.summary(),
              QStringLiteral("Сохранено карточек: 98 (новых 95, изменено 3); уже имелись в базе: 0; не сохранено: 0."));
    // The row numbers are printed as they stand here, 12 and 40, with nothing added. With refusals
    // present the closing full stop gives way to a dash and the list of rows, parted by
    // semicolons.
    report.unsaved = {{12, QStringLiteral("Ось"), QStringLiteral("товар не найден в каталоге")},
                      {40, QStringLiteral("Вал"), QStringLiteral("вы не ввели количество")}};
    report.held = 1;
    EXPECT_EQ(report.summary(),
              QStringLiteral("Сохранено карточек: 98 (новых 95, изменено 3); уже имелись в базе: 1; не сохранено: 2 — "
                             "строка 12 «Ось»: товар не найден в каталоге; строка 40 «Вал»: вы не ввели количество."));
    // A report with nothing but a refusal is not empty, even though no card was saved and the
    // refused row has no name.
    BalanceSaveReport refusedOnly;
    refusedOnly.unsaved = {{1, QString(), QStringLiteral("товар не найден в каталоге")}};
    EXPECT_FALSE(refusedOnly.empty());
}
