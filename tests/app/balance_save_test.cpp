// The balance save driven without any window: what it shows and writes, in
// what order, and how an error ends it.
#include "catalog_table.h"

#include "app/core/balance_save.h"
#include "data/query.h"
#include "support/save_outcome.h"

#include <exception>
#include <vector>

using namespace sklad;
using namespace sklad::testing;

namespace {

struct Case {
    const char* what;
    bool withCatalog;
    std::vector<BalanceEntry> before;  // saved first, its messages not checked
    std::vector<BalanceEntry> rows;
    const char* date;
    // Each message with the number of cards in the file when it was shown.
    QStringList messages;
    const char* error;
    QStringList cards;  // NKART|NCHTO|OST of every card at the end
};

const QString saved = QStringLiteral("Данные сохранены на диск.");

BalanceEntry row(const char* card, const char* name, const char* quantity, const char* keeper)
{
    return {QString::fromUtf8(card), QString::fromUtf8(name), QString::fromUtf8(quantity), QString::fromUtf8(keeper)};
}

} // namespace

TEST(BalanceSave, EachMessageComesAfterTheWritesBeforeItAndAnErrorKeepsItsTypeAndMoment)
{
    const Case cases[] = {
        {"messages in row order, each card posted before its message", true, {},
         {row("1", "Болт", "5", "1"), row("2", "", "", ""), row("", "", "", ""), row("3", "Гайка", "7", "2"),
          row("4", "Вал", "", "3"), row("", "Шайба", "2", "")},
         "15.03.24",
         {saved + " @1", "Вы не ввели некоторые поля! @1", saved + " @2", "Вы не ввели количество! @2",
          "Вы не ввели некоторые поля! @2"},
         "none", {"1|Болт|5", "3|Гайка|7"}},
        {"a card that holds the entries already is not written again; a changed one is overwritten", true,
         {row("1", "Болт", "5", "1"), row("2", "Гайка", "7", "2")},
         {row("9", "Болт", "005", "1"), row("8", "Гайка", "6", "2")},
         "15.03.24",
         {"Введенные данные для записи Болт имеются в базе OSGP.dbf @2", saved + " @2"},
         "none", {"1|Болт|5", "8|Гайка|6"}},
        {"a balance date that is no date ends the save at the first complete row, nothing posted", true, {},
         {row("", "Болт", "5", "1"), row("1", "Болт", "5", "1"), row("2", "Гайка", "7", "2")},
         "32.13.24",
         {"Вы не ввели № карты! @0"}, "ConversionError", {}},
        {"a quantity too wide for its field ends the save at its row, the cards before it kept", true, {},
         {row("1", "Болт", "5", "1"), row("2", "Гайка", "123456", "2"), row("3", "Вал", "1", "3")},
         "15.03.24",
         {saved + " @1"}, "InvalidValueError", {"1|Болт|5"}},
        {"a missing catalog ends the save at the first complete row", false, {},
         {row("1", "", "", ""), row("1", "Болт", "5", "1")},
         "15.03.24",
         {"Вы не ввели некоторые поля! @0"}, "EngineError", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        if (c.withCatalog)
            writeCatalog(folder.file(QStringLiteral("KACZCH.DBF")),
                         {product(QStringLiteral("Болт")), product(QStringLiteral("Гайка")),
                          product(QStringLiteral("Вал")), product(QStringLiteral("Шайба"))});
        const QString catalogPath = Query::quoted(services().programFolder() + QStringLiteral("KACZCH.DBF"));
        const QString cardsPath = folder.file(QStringLiteral("OSGP.DBF"));
        Query catalog;
        Table cards;
        if (!c.before.empty())
            saveBalances(c.before, QString::fromUtf8(c.date), catalog, cards, catalogPath, services().programFolder(),
                         [](const QString&) {});

        // The file's size when each message is shown; the records it holds
        // are counted once the save has closed the file.
        std::vector<std::pair<QString, qint64>> shown;
        std::exception_ptr error;
        try {
            saveBalances(c.rows, QString::fromUtf8(c.date), catalog, cards, catalogPath, services().programFolder(),
                         [&](const QString& text) { shown.emplace_back(text, fileSizeNow(cardsPath)); });
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(errorKind(error), QString::fromUtf8(c.error));
        EXPECT_FALSE(cards.isOpen());
        EXPECT_FALSE(cards.isEditing());

        auto file = dbf::File::open(cardsPath);
        QStringList messages;
        for (const auto& [text, size] : shown)
            messages << text + QStringLiteral(" @") + QString::number(recordsAtSize(*file, size));
        EXPECT_EQ(messages, c.messages);
        QStringList stored;
        for (quint32 i = 0; i < file->recordCount(); ++i) {
            const char* rec = file->record(i);
            stored << file->text(rec, file->fieldIndex(u"NKART")) + u'|' + file->text(rec, file->fieldIndex(u"NCHTO"))
                          + u'|' + forms::text(file->value(rec, file->fieldIndex(u"OST")));
        }
        EXPECT_EQ(stored, c.cards);
    }
}
