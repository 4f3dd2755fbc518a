// Saving the entered balances into the card file OSGP.DBF.
#include "app_fixture.h"

#include "data/errors.h"
#include "data/query.h"
#include "ui/maskedit.h"

#include <QFile>
#include <QRandomGenerator>

using namespace sklad;
using namespace sklad::testing;

namespace {

// Starts the program on a catalog of eight products. The tests address grid rows by their place in
// that catalog, from 0: row 2 is "Болт", row 3 "Болт М6х16", row 7 "Кольцо".
class Save : public AppTest {
protected:
    void SetUp() override
    {
        // Has a value of its own in each field that the save copies, so a field copied to the
        // wrong place shows up in the field-by-field check.
        Product full = product(QStringLiteral("ГРДЕ.301000.000 Ролик d=63"), 512.8);
        full.code = Value::text(QStringLiteral("301000000"));
        full.weight = Value::number(0.125);
        full.unit = Value::text(QStringLiteral("96"));
        full.shop = Value::text(QStringLiteral("03"));
        full.order = Value::text(QStringLiteral("ЗК-17"));
        // The counterpart with blank code, weight and order, to see blanks carried over to the
        // card. The apostrophe in its name would break a lookup that put the name into a query
        // unescaped.
        Product blanks = product(QStringLiteral("Шпилька O'Neil"), 7);
        blanks.code = Value();
        blanks.weight = Value();
        blanks.order = Value();
        catalog({full, blanks, product(QStringLiteral("Болт")), product(QStringLiteral("Болт М6х16")),
                 product(QStringLiteral("Шайба")), product(QStringLiteral("Гайка")), product(QStringLiteral("Вал")),
                 product(QStringLiteral("Кольцо"))});
        start(false);
    }
    // Reads the file from disk and not through Table1, so the tests see what was really written.
    TableDump cards() const { return readTable(balancesPath()); }
    // The whole file as it stands, for tests that nothing was written. A file that cannot be read
    // gives an empty array.
    QByteArray cardBytes() const
    {
        QFile f(balancesPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

// A row lacking just one of the three values gets the reason for that value; rows 3 to 5 lack two
// and share the general one. Row 6, wholly empty, is passed over without a word, and row 7 alone
// is complete. The numbers told are grid rows counted from 1.
TEST_F(Save, IncompleteRowsAreToldInGridOrderInTheOneMessage)
{
    // card, quantity, storekeeper per row: each combination once.
    entries(0, "1", "", "1");
    entries(1, "2", "5", "");
    entries(2, "", "5", "1");
    entries(3, "4", "", "");
    entries(4, "", "5", "");
    entries(5, "", "", "2");
    entries(6, "", "", "");
    entries(7, "8", "5", "1");
    save();
    EXPECT_TRUE(messages.errors().empty());
    EXPECT_EQ(messages.infos(),
              std::vector<QString>{balanceSummary(
                  1, 0, 0,
                  {"строка 1 «ГРДЕ.301000.000 Ролик d=63»: вы не ввели количество",
                   "строка 2 «Шпилька O'Neil»: вы не выбрали кладовщика", "строка 3 «Болт»: вы не ввели № карты",
                   "строка 4 «Болт М6х16»: вы не ввели некоторые поля", "строка 5 «Шайба»: вы не ввели некоторые поля",
                   "строка 6 «Гайка»: вы не ввели некоторые поля"})});
    EXPECT_EQ(cards().records.size(), 1);
    // Table1 must be closed again however the save ends; the tests of failing saves check the
    // same.
    EXPECT_FALSE(form->Table1->isOpen());
    // Saving never changes the grid.
    EXPECT_EQ(cell(0, 7), QStringLiteral("8"));
    // cell() takes the column first, entries() the row. Column 0 holds the card number, so the
    // saved row 7 and the refused row 0 both still show theirs.
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
}

// A summary of zeros would be noise, so no box comes up at all. The card file is made
// nevertheless, because its creation does not wait for a complete row.
TEST_F(Save, AGridWithNothingEnteredSavesNothingAndSaysNothing)
{
    save();
    EXPECT_TRUE(messages.entries().empty());
    // The card file exists from the first save on, empty.
    EXPECT_TRUE(QFile::exists(balancesPath()));
    EXPECT_EQ(cards().records.size(), 0);
}

// Row 0 takes the product with all fields filled, row 1 the one with blanks. The two entries with
// leading zeros part ways: "0013" goes into a character field and stays as typed, "007" goes into
// a numeric one and is stored as 7.
TEST_F(Save, TheFirstSaveCreatesTheCardFileWithItsFieldsAndCopiesTheCatalogRecord)
{
    ASSERT_FALSE(QFile::exists(balancesPath()));
    entries(0, "12", "40", "3");
    entries(1, "0013", "007", "5");
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(2, 0, 0)});
    EXPECT_TRUE(messages.errors().empty());

    const TableDump t = cards();
    const QJsonArray expected = QJsonDocument::fromJson(R"([["NKART","C",4,0],["DOST","D",8,0],["CHTO","C",18,0],
        ["NCHTO","C",50,0],["OCN","N",12,2],["VES","N",10,3],["NKL","C",1,0],["NSKL","C",2,0],["EI","C",2,0],
        ["CI","C",2,0],["OST","N",5,0],["KZK","C",6,0]])")
                                    .array();
    // OST has five digits and no decimals; that width is what makes the save refuse 123456 in the
    // tests further down.
    EXPECT_EQ(t.fields, expected);
    ASSERT_EQ(t.records.size(), 2);

    struct Check {
        const char* field;
        QString first, second;
    };
    // A blank character field reads back as an empty string, a blank number as "<blank>". NSKL is
    // 72 on both cards though no entry or product here sets it; EI and CI of the second card are
    // the values that product() gives.
    const Check checks[] = {
        {"NKART", "12", "0013"},
        {"DOST", "2024-03-15", "2024-03-15"},  // "15.03.24", the two-digit year in the window around today
        {"CHTO", "301000000", ""},
        {"NCHTO", "ГРДЕ.301000.000 Ролик d=63", "Шпилька O'Neil"},
        {"OCN", "512.8", "7.0"},
        {"VES", "0.125", "<blank>"},
        {"NKL", "3", "5"},
        {"NSKL", "72", "72"},
        {"EI", "96", "96"},
        {"CI", "03", "01"},
        {"OST", "40", "7"},
        {"KZK", "ЗК-17", ""},
    };
    for (const Check& c : checks) {
        EXPECT_EQ(t.value(0, c.field), c.first) << c.field;
        EXPECT_EQ(t.value(1, c.field), c.second) << c.field;
    }
}

// Date, storekeeper and quantity decide whether a card is already up to date. The card number does
// not: the 99 typed in row 0 is dropped and the stored 12 stays. Quantities are compared as
// numbers, so "007" matches 7, and both rows count as held in the third figure of the summary.
TEST_F(Save, SavingTheSameEntriesAgainWritesNothing)
{
    entries(0, "12", "40", "3");
    entries(1, "13", "7", "5");
    save();
    const QByteArray before = cardBytes();
    messages.clear();

    // Only the card number changed, and 007 equals the stored 7.
    entries(0, "99", "40", "3");
    entries(1, "13", "007", "5");
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(0, 0, 2)});
    // Comparing bytes also catches a card rewritten elsewhere in the file or a touched header,
    // which a look at the values could miss.
    EXPECT_EQ(cardBytes(), before);
    EXPECT_EQ(cards().value(0, "NKART"), QStringLiteral("12"));
}

TEST_F(Save, AChangedQuantityStorekeeperOrDateOverwritesTheCard)
{
    struct Case {
        const char* name;
        QString quantity, keeper, date;
        QString storedDate;
    };
    // The cases build on one another, each starting from the card the one before left: quantity 40
    // to 41, then storekeeper 3 to 4, then the date. Their order therefore matters. The last date
    // has a blank for the first digit of its day, and its year 99 is read as 1999, where 24 gave
    // 2024.
    const Case cases[] = {
        {"quantity", "41", "3", "15.03.24", "2024-03-15"},
        {"storekeeper", "41", "4", "15.03.24", "2024-03-15"},
        {"date", "41", "4", " 1.02.99", "1999-02-01"},
    };
    entries(0, "12", "40", "3");
    save();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        form->MaskEdit1->setText(c.date);
        entries(0, "55", c.quantity, c.keeper);
        save();
        EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(0, 1, 0)});
        const TableDump t = cards();
        // One record after every case: the card is overwritten in place, with no second one added
        // for the same name.
        ASSERT_EQ(t.records.size(), 1);
        // The new card number is written along with the other changes, though a new number alone
        // would not have caused a write.
        EXPECT_EQ(t.value(0, "NKART"), QStringLiteral("55"));
        EXPECT_EQ(t.value(0, "OST"), c.quantity);
        EXPECT_EQ(t.value(0, "NKL"), c.keeper);
        EXPECT_EQ(t.value(0, "DOST"), c.storedDate);
        EXPECT_EQ(t.value(0, "CHTO"), QStringLiteral("301000000"));
    }
}

// "Болт" is the beginning of "Болт М6х16", so a lookup satisfied with a matching beginning could
// take the wrong card. Each of the two later saves changes one row and must find the other
// unchanged, whichever of the names is the changed one.
TEST_F(Save, ANameAndTheSameNameWithMoreEachKeepTheirOwnCard)
{
    entries(2, "1", "10", "1");  // Болт
    entries(3, "2", "20", "2");  // Болт М6х16
    save();
    messages.clear();
    entries(3, "2", "21", "2");
    save();
    entries(2, "1", "11", "1");
    save();
    // The messages were cleared before the second save only, so both later summaries are here: one
    // card changed and one held each time.
    EXPECT_EQ(messages.infos(), (std::vector<QString>{balanceSummary(0, 1, 1), balanceSummary(0, 1, 1)}));
    const TableDump t = cards();
    ASSERT_EQ(t.records.size(), 2);
    EXPECT_EQ(t.value(0, "NCHTO"), QStringLiteral("Болт"));
    EXPECT_EQ(t.value(0, "OST"), QStringLiteral("11"));
    EXPECT_EQ(t.value(1, "NCHTO"), QStringLiteral("Болт М6х16"));
    EXPECT_EQ(t.value(1, "OST"), QStringLiteral("21"));
}

TEST_F(Save, TheFirstCardOfANameIsTheOneComparedAndOverwritten)
{
    // A card file written elsewhere: two cards of one name, a deleted one
    // before them, and one whose stored date is blank.
    entries(4, "1", "5", "1");  // Шайба
    entries(5, "2", "6", "2");  // Гайка
    save();
    {
        auto file = dbf::File::open(balancesPath(), true);
        const int nchto = file->fieldIndex(u"NCHTO");
        const int ost = file->fieldIndex(u"OST");
        const int dost = file->fieldIndex(u"DOST");
        // The record is copied into a buffer of its own; store() changes that copy, and the file
        // gets it with append() or rewrite().
        QByteArray rec(file->record(0), file->recordLength());
        file->store(rec, ost, Value::number(99));
        file->append(rec);  // a second "Шайба" card, later in the file
        QByteArray other(file->record(1), file->recordLength());
        file->store(other, dost, Value());
        file->rewrite(1, other);  // "Гайка" with a blank date
        // Carries the same quantity that row 6 enters below, but it is marked deleted, so it must
        // count neither as a card to compare nor as one to overwrite.
        QByteArray gone = file->blankRecord();
        file->store(gone, nchto, Value::text(QStringLiteral("Вал")));
        file->store(gone, ost, Value::number(3));
        file->append(gone);
        // Index 3 follows from the order above: the save wrote 0 and 1, the second "Шайба" became
        // 2 and this card 3.
        file->markDeleted(3);
    }
    messages.clear();
    entries(6, "3", "3", "1");  // Вал: only a deleted card, so a new one
    save();
    // "Вал" is new, "Гайка" is changed because a blank date equals no date, and "Шайба" is held
    // because its first card still has 5. Taking its second card, with 99, would have made it a
    // change; taking the deleted "Вал" would have left no new card.
    EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(1, 1, 1)});
    const TableDump t = cards();  // dbfread leaves the deleted card out
    ASSERT_EQ(t.records.size(), 4);
    EXPECT_EQ(t.value(1, "NCHTO"), QStringLiteral("Гайка"));
    EXPECT_EQ(t.value(1, "DOST"), QStringLiteral("2024-03-15"));
    // The second "Шайба" card keeps its 99: the save touches the first card of a name and leaves
    // later ones alone.
    EXPECT_EQ(t.value(2, "OST"), QStringLiteral("99"));
    EXPECT_EQ(t.value(3, "NCHTO"), QStringLiteral("Вал"));
    EXPECT_EQ(t.value(3, "OST"), QStringLiteral("3"));
}

// The refusal concerns one row: it is told in the summary and not as an error, and the save goes
// on. The second record must be that of row 2, with 30, which shows that the refused row left no
// half-filled card between them.
TEST_F(Save, ASixDigitQuantityRefusesItsRowTheRowsAfterItWritten)
{
    entries(0, "1", "10", "1");
    entries(1, "2", "123456", "2");
    entries(2, "3", "30", "3");
    save();
    EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(
                                    2, 0, 0, {"строка 2 «Шпилька O'Neil»: значение 123456 не помещается в поле OST"})});
    EXPECT_TRUE(messages.errors().empty());
    EXPECT_FALSE(form->Table1->isOpen());
    const TableDump t = cards();
    ASSERT_EQ(t.records.size(), 2);
    EXPECT_EQ(t.value(0, "OST"), QStringLiteral("10"));
    EXPECT_EQ(t.value(1, "OST"), QStringLiteral("30"));
}

// Day and month are left blank in the mask. The date is tested ahead of everything else: row 1
// lacks a quantity, yet no summary tells of it, and even the empty card file that a save otherwise
// creates is not there.
TEST_F(Save, ABalanceDateThatIsNoDateEndsTheSaveBeforeAnythingIsWritten)
{
    entries(0, "1", "10", "1");
    entries(1, "2", "", "1");
    form->MaskEdit1->setText(QStringLiteral("  .  .24"));
    save();
    EXPECT_EQ(messages.errors(),
              std::vector<QString>{"Дата введена не полностью: заполните все обязательные позиции."});
    EXPECT_TRUE(messages.infos().empty());
    EXPECT_FALSE(form->Table1->isOpen());
    EXPECT_FALSE(QFile::exists(balancesPath()));
}

// Row 0 is refused for its missing quantity without a need for the catalog. Row 1 is the first to
// be looked up, and there the save breaks off, so the refusal of row 0 has to be told inside the
// error box.
TEST_F(Save, AMissingCatalogEndsTheSaveAtTheFirstCompleteRow)
{
    entries(0, "1", "", "1");
    entries(1, "2", "10", "1");
    QFile::remove(catalogPath());
    save();
    // The error ends the save; its one box tells what was done before it.
    EXPECT_TRUE(messages.infos().empty());
    // An ASSERT, since front() below needs an entry. The text is compared from its end, because it
    // opens with the reason for the failure, which is not pinned here.
    ASSERT_EQ(messages.errors().size(), 1u);
    EXPECT_TRUE(messages.errors().front().endsWith(
        QStringLiteral(" Сохранение прервано. ")
        + balanceSummary(0, 0, 0, {"строка 1 «ГРДЕ.301000.000 Ролик d=63»: вы не ввели количество"})))
        << messages.errors().front().toStdString();
    EXPECT_FALSE(form->Table1->isOpen());
}

TEST_F(Save, ACardFileThatCannotBeOpenedIsReportedAndNothingIsWritten)
{
    QFile f(balancesPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Seven bytes are fewer than the 32 of a DBF header, so the file is there but cannot be opened
    // as a table.
    f.write("damaged");
    f.close();
    entries(0, "1", "10", "1");
    save();
    EXPECT_EQ(messages.errors().size(), 1u);
    EXPECT_TRUE(messages.infos().empty());
    EXPECT_FALSE(form->Table1->isOpen());
}

// Calls the routine directly. The table name is passed with its own double quotes, and a bare file
// name lands in the program folder. The error's first line is the routine's, the second the
// reason, here an unknown field type.
TEST_F(Save, TheCreateTableRoutineReportsAFailureInItsOwnWordsWithTheReasonBelow)
{
    try {
        form->CreateTable(QStringLiteral("\"X.DBF\""), QStringLiteral("NKART NOSUCHTYPE(4)"));
        FAIL() << "no error";
    } catch (const Error& e) {
        // The folder is fine: the engine's own text is the reason.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка открытия таблицы\nОшибка в запросе: "))) << e.what();
    }
    // After a failure neither an open query nor a half-made file may remain.
    EXPECT_FALSE(form->Query1->isOpen());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("X.DBF"))));

    // An existing table is not created again: the same error.
    form->CreateTable(QStringLiteral("\"Y.DBF\""), QStringLiteral("A CHARACTER(2)"));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("Y.DBF"))));
    // A second call throws instead of replacing the table, so records already in it cannot be lost
    // this way.
    EXPECT_THROW(form->CreateTable(QStringLiteral("\"Y.DBF\""), QStringLiteral("A CHARACTER(2)")), Error);
}

// Row 7 is filled in, then the search cuts the list to one row with nothing entered. Only rows
// within the current row count are saved; were row 7 still reached, the summary would tell of one
// new card.
TEST_F(Save, RowsHiddenByAShorterListAreNeverSaved)
{
    entries(7, "8", "5", "1");
    form->Edit2->setText(QStringLiteral("Ролик"));
    // Queued ahead of the click, because the question comes up while the click is being handled.
    messages.queueAnswer(ui::Answer::No);
    form->Image1->click();
    ASSERT_EQ(grid()->rowCount(), 1);
    messages.clear();
    save();
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(cards().records.size(), 0);
}

TEST_F(Save, MenuItemSavesAsTheButtonDoes)
{
    entries(0, "1", "10", "1");
    form->N2->trigger();
    EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(1, 0, 0)});
}

// Here the refused row already has a card. Its number and storekeeper are changed as well, and
// neither may stay behind when the quantity does not fit: the card is written whole or not at all.
TEST_F(Save, ASixDigitQuantityOnASavedCardLeavesTheCardAsItWas)
{
    entries(0, "1", "10", "1");
    save();
    const QByteArray before = cardBytes();
    messages.clear();
    entries(0, "2", "123456", "2");
    save();
    EXPECT_TRUE(messages.errors().empty());
    EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(0, 0, 0,
                                                                    {"строка 1 «ГРДЕ.301000.000 Ролик d=63»: "
                                                                     "значение 123456 не помещается в поле OST"})});
    EXPECT_FALSE(form->Table1->isOpen());
    EXPECT_EQ(cardBytes(), before);
}

// Row 0 lacks its quantity, but no summary mentions it: the card file has to be at hand before the
// first row is gone through.
TEST_F(Save, ACardFileThatCannotBeCreatedEndsTheSaveBeforeAnyRow)
{
    entries(0, "1", "", "1");
    entries(1, "2", "10", "1");
    // The program folder is gone: the card file can be neither found nor created.
    const QString gone = folder.path() + QStringLiteral("/нет такой папки");
    services().setProgramFolder(gone);
    save();
    // Put back at once, so that the checks and the teardown do not run on the folder that does not
    // exist.
    services().setProgramFolder(folder.path());
    EXPECT_EQ(messages.errors(),
              std::vector<QString>{QStringLiteral("Ошибка открытия таблицы\nПапка %1 не найдена.").arg(gone)});
    EXPECT_TRUE(messages.infos().empty());
    EXPECT_FALSE(form->Table1->isOpen());
    EXPECT_FALSE(form->Query1->isOpen());
    EXPECT_FALSE(QFile::exists(balancesPath()));
}

// Two cards are first saved from the full catalog, which is then replaced by one with three
// fields. Whether a row is unchanged can be told without the copied fields, so the lack shows only
// at a row that must be written.
TEST_F(Save, AFieldTheCatalogLacksIsReportedWhenItIsCopied)
{
    entries(2, "1", "10", "1");  // Болт
    entries(3, "2", "20", "2");  // Болт М6х16
    save();
    const QByteArray before = cardBytes();

    // A catalog written by another system without the weight field.
    QFile::remove(catalogPath());
    dbf::File::create(catalogPath(), {dbf::FieldDesc{QStringLiteral("CHTO"), 'C', 18, 0, 0},
                                      dbf::FieldDesc{QStringLiteral("NCHTO"), 'C', 50, 0, 0},
                                      dbf::FieldDesc{QStringLiteral("OCN"), 'N', 12, 2, 0}});
    {
        auto file = dbf::File::open(catalogPath(), true);
        for (const char* name : {"Болт", "Болт М6х16"}) {
            QByteArray rec = file->blankRecord();
            // 1 and 2 are the places of NCHTO and OCN in the field list above, counted from 0;
            // CHTO stays blank.
            file->store(rec, 1, Value::text(QString::fromUtf8(name)));
            file->store(rec, 2, Value::number(4));
            file->append(rec);
        }
    }
    messages.clear();
    // Row 2 still holds its earlier entries, since saving leaves the grid alone, so it is the
    // unchanged one.
    entries(3, "2", "21", "2");
    save();
    // The unchanged row is compared as before; the changed one stops the save
    // when the missing field is to be copied, and its card is not written.
    EXPECT_TRUE(messages.infos().empty());
    ASSERT_EQ(messages.errors().size(), 1u);
    // VES is the first field in the card's order that the new catalog lacks; EI, CI and KZK come
    // after it.
    EXPECT_TRUE(messages.errors().front().contains(QStringLiteral("VES"))) << messages.errors().front().toStdString();
    // The row held before the stop is still counted in the summary that closes the error text.
    EXPECT_TRUE(messages.errors().front().endsWith(QStringLiteral(" Сохранение прервано. ") + balanceSummary(0, 0, 1)))
        << messages.errors().front().toStdString();
    EXPECT_FALSE(form->Table1->isOpen());
    EXPECT_EQ(cardBytes(), before);
}
