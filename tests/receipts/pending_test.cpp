// The handovers still to accept are what the receipt window lists for them:
// on random tables (names in other letter cases and past the 50th character,
// fractional quantities, receipts under other notes and notes that are no
// number, several shops), every handover the window lists with something
// left to accept is in the pending list with that quantity, in its shop, and
// no other is.
#include "receipt_tables.h"

#include "data/query.h"
#include "receipts/core/receipts.h"
#include "reports/core/pending.h"

#include <map>
#include <random>

using namespace sklad;
using namespace sklad::testing;

namespace {

const QString longName = QStringLiteral("Кронштейн крепления трубопровода оцинкованный КТ-54");
const QStringList names{"Болт", "болт", "БОЛТ", "Гайка М8", "Шайба", longName, longName.left(50) + "-55", "Винт"};
const QStringList shops{"01", "02", "16"};

// The rows a list has for each handover: "shop|note|name" -> remaining texts.
using Listed = std::multimap<QString, QString>;

}  // namespace

TEST(PendingList, HoldsEveryHandoverTheReceiptWindowListsWithSomethingLeft)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        DataFolder folder;
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        std::vector<Handover> handovers;
        std::vector<Receipt> receipts;
        for (int i = 0; i < 120; ++i) {
            const QString name = names[pick(int(names.size()))];
            const int note = 1 + pick(6);
            const double kol = pick(5) == 0 ? 2.5 + pick(3) : 1 + pick(20);
            handovers.push_back({txt(shops[pick(int(shops.size()))]), txt(name), num(kol), num(note)});
            for (int k = pick(3); k > 0; --k) {
                const QString shown = pick(4) == 0 ? name.toUpper() : name;
                const QString noteText = pick(8) == 0 ? QStringLiteral("N%1").arg(note) : QString::number(note);
                receipts.push_back({num(1 + pick(5)), txt(noteText), txt(shown), day(1 + pick(28)), num(kol),
                                    num(pick(12)), txt("01")});
            }
        }
        writeHandovers(folder.file(QStringLiteral("ARA.DBF")), handovers);
        writeReceipts(folder.file(QStringLiteral("Prin.dbf")), receipts, 10);

        Table ara;
        ara.setTableName(folder.file(QStringLiteral("ARA.DBF")));
        ara.open();
        Query prin;
        prin.setSql(receipts::allReceipts);
        prin.open();
        std::map<int, std::map<int, QString>> rows;
        receipts::listHandovers(ara, prin, QString(),
                                [&](int col, int row, const QString& text) { rows[row][col] = text; });
        Listed window;
        for (auto& [row, cells] : rows) {
            const QString remaining = cells[receipts::colHanded];
            if (remaining.startsWith(u'-') || remaining == u"0")
                continue;
            const QString key = cells[receipts::colShop] + u'|' + cells[receipts::colNakl] + u'|'
                                + cells[receipts::colName];
            window.emplace(key, remaining);
        }
        ASSERT_FALSE(window.empty());

        TextTable pending;
        buildPending(pending);
        Listed list;
        for (int row = 1; row < pending.rowCount(); ++row) {
            if (isPendingSumsRow(pending, row))
                continue;
            const QString key = pending.cell(PendingShop, row) + u'|' + pending.cell(PendingNote, row) + u'|'
                                + pending.cell(PendingProduct, row);
            list.emplace(key, pending.cell(PendingRemaining, row));
        }
        EXPECT_EQ(list, window);
    }
}
