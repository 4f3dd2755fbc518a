// The receipt save driven without any window: when each row's handed-over
// cell is lowered, relative to the writes, and how an error ends the save.
#include "receipt_tables.h"

#include "data/query.h"
#include "receipts/core/receipts.h"
#include "support/save_outcome.h"

#include <exception>
#include <vector>

using namespace sklad;
using namespace sklad::testing;

namespace {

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

struct Case {
    const char* what;
    bool folderGone;  // neither the table nor its folder exists
    std::vector<receipts::ReceiptEntry> rows;
    // Each cell written, "column:row=text", with the number of records in the
    // file at that moment.
    QStringList written;
    const char* error;    // its kind
    const char* message;  // and its message (%1: the data folder, for a folder that is gone)
    QStringList records;  // NKL|NAKL|NCHTO|NKOL of every record at the end
};

} // namespace

TEST(ReceiptSave, EachRowIsLoweredAfterItsRecordIsWrittenAndAnErrorKeepsTheRowsBeforeIt)
{
    const Case cases[] = {
        {"rows saved in order, each lowered once written; a row without an accepted quantity passed over", false,
         {entry(1, "5", "Болт", "15.03.2024", "100", "30"), entry(2, "6", "Гайка", "15.03.2024", "50", ""),
          entry(4, "7", "Вал", "15.03.2024", "10", "0")},
         {"3:1=70 @1", "3:4=10 @2"}, "none", "", {"1|5|Болт|30", "1|7|Вал|0"}},
        {"a later row of the same key updates the record written earlier in the save", false,
         {entry(1, "5", "Болт", "15.03.2024", "100", "30"), entry(2, "6", "Болт", "15.03.2024", "40", "10")},
         {"3:1=70 @1", "3:2=30 @1"}, "none", "", {"1|6|Болт|40"}},
        {"a cell that does not convert ends the save at its row, the rows before saved and lowered", false,
         {entry(1, "1", "А", "15.03.2024", "10", "1"), entry(2, "2", "Б", "32.13.2024", "10", "2"),
          entry(3, "3", "В", "15.03.2024", "10", "3")},
         {"3:1=9 @1"}, "ConversionError", "'32.13.2024' is not a valid date", {"1|1|А|1"}},
        {"a handed-over quantity that is not whole is written, then stops the lowering", false,
         {entry(1, "1", "А", "15.03.2024", "10", "1"), entry(2, "2", "Б", "15.03.2024", "7,5", "2"),
          entry(3, "3", "В", "15.03.2024", "10", "3")},
         {"3:1=9 @1"}, "ConversionError", "'7,5' is not a valid integer value", {"1|1|А|1", "1|2|Б|2"}},
        {"a receipts table that cannot be created ends the save before any row", true,
         {entry(1, "1", "А", "15.03.2024", "10", "1")}, {}, "EngineError", "Ошибка открытия таблицы\nПапка %1 не найдена", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        const QString path = folder.file(QStringLiteral("Prin.dbf"));
        if (c.folderGone) {
            ASSERT_TRUE(QDir(folder.path()).removeRecursively());
        }
        Query receipts;
        Table table;
        std::vector<std::pair<QString, qint64>> written;
        std::exception_ptr error;
        try {
            receipts::saveReceipts(c.rows, 1, receipts, table, services().programFolder(),
                                   [&](int col, int row, const QString& text) {
                                       written.emplace_back(QStringLiteral("%1:%2=%3").arg(col).arg(row).arg(text),
                                                            fileSizeNow(path));
                                   });
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(errorKind(error), QString::fromUtf8(c.error));
        // The message of a folder that is gone names the folder (%1).
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(errorMessage(error), c.folderGone ? message.arg(folder.path()) : message);
        EXPECT_FALSE(receipts.isOpen());
        EXPECT_FALSE(table.isOpen());
        if (c.folderGone) {
            EXPECT_TRUE(written.empty());
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }

        auto file = dbf::File::open(path);
        QStringList cells;
        for (const auto& [text, size] : written)
            cells << text + QStringLiteral(" @") + QString::number(recordsAtSize(*file, size));
        EXPECT_EQ(cells, c.written);
        QStringList stored;
        for (quint32 i = 0; i < file->recordCount(); ++i) {
            const char* rec = file->record(i);
            QStringList values;
            for (const char16_t* name : {u"NKL", u"NAKL", u"NCHTO", u"NKOL"})
                values << forms::text(file->value(rec, file->fieldIndex(name)));
            stored << values.join(u'|');
        }
        EXPECT_EQ(stored, c.records);
    }
}
