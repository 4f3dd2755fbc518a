#include "receipts/core/receipts.h"

#include "data/query.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipt_index.h"

#include <QScopeGuard>

#include <climits>
#include <optional>

namespace sklad::receipts {

namespace field = tables::field;

void listHandovers(Dataset& handovers, Dataset& receipts, const QString& today, const SetCell& setCell)
{
    // The receipts are read once, by product and delivery note, not once per
    // handover; the sums are those a walk of the receipts per handover gives.
    // Sums are counted in full: none wraps round, however many receipts.
    std::optional<AcceptedSums> sums;
    Field nakl = handovers.fieldByName(field::NAKL);
    Field name = handovers.fieldByName(field::NCHTO);
    Field kol = handovers.fieldByName(field::KOL);
    Field shop = handovers.fieldByName(field::CI);
    for (int row = 1; !handovers.eof() && row < INT_MAX; ++row) {
        if (!sums)
            sums.emplace(receipts);
        const QString product = name.asString();
        const qint64 accepted = sums->sum(product, [&] { return nakl.asInteger(); });
        setCell(colNakl, row, nakl.asString());
        setCell(colName, row, product);
        setCell(colDate, row, today);
        setCell(colHanded, row, forms::general(kol.asFloat() - double(accepted)));
        setCell(colAccepted, row, QString());
        setCell(colShop, row, shop.asString());
        handovers.next();
    }
    if (sums)
        receipts.first();
}

void listReceipts(Dataset& receipts, Dataset& totalsCursor, Dataset& handovers, const SetCell& setCell)
{
    // Product totals and the handover of each name are read once each.
    std::optional<ProductTotals> totals;
    std::optional<FirstHandover> handoverOf;
    Field nakl = receipts.fieldByName(field::NAKL);
    Field name = receipts.fieldByName(field::NCHTO);
    Field date = receipts.fieldByName(field::DOST);
    Field nkol = receipts.fieldByName(field::NKOL);
    Field nkl = receipts.fieldByName(field::NKL);
    Field shop = receipts.fieldByName(field::CI);
    for (int row = 1; !receipts.eof() && row < INT_MAX; ++row) {
        if (!totals) {
            totals.emplace(totalsCursor);
            totalsCursor.first();
        }
        const QString product = name.asString();
        const qint64 total = totals->total(product);
        setCell(colNakl, row, nakl.asString());
        setCell(colName, row, product);
        setCell(colDate, row, date.asString());
        setCell(colAccepted, row, nkol.asString());
        setCell(colStorekeeper, row, nkl.asString());
        setCell(colShop, row, shop.asString());
        if (!handoverOf)
            handoverOf.emplace(handovers);
        // The first handover, in table order, whose name begins with the
        // receipt's name; without one the two cells keep their texts.
        if (const auto found = handoverOf->find(product); found.position > 0) {
            setCell(colHanded, row, found.quantity());
            setCell(colReceiptSum, row, forms::general(double(total) * found.price()));
        }
        receipts.next();
    }
}

void saveReceipts(const std::vector<ReceiptEntry>& rows, qint64 storekeeper, Query& receipts, Table& table,
                  const QString& programFolder, const SetCell& setCell)
{
    const QString path = programFolder + tables::receiptsFile;
    tables::createIfMissing(receipts, path, tables::receiptsCreateName, tables::receiptsCreateFields);

    const auto closing = qScopeGuard([&] {
        table.close();
        receipts.close();
    });
    table.close();
    table.setTableName(path);
    receipts.close();
    receipts.setSql(allReceipts);
    receipts.open();
    receipts.first();

    const qint64 readCount = receipts.recordCount();  // records the receipts result holds
    // The receipt keys are read once; records written by this save join them.
    std::optional<ReceiptKeys> keys;

    // Fills a record of a grid row in the field order of the table, the
    // accepted quantity on top of `own`; any cell that does not convert
    // abandons the record before it is posted, and of two such cells the one
    // of the earlier field is reported.
    auto assign = [&](Dataset& d, const ReceiptEntry& e, QDate date, double own) {
        d.fieldByName(field::NKL).setNumber(double(storekeeper));
        d.fieldByName(field::NAKL).setText(e.note);
        d.fieldByName(field::NCHTO).setText(e.name);
        d.fieldByName(field::DOST).setDate(date);
        d.fieldByName(field::KOL).setNumber(forms::toReal(e.handed));
        d.fieldByName(field::NKOL).setNumber(forms::toReal(e.accepted) + own);
        // The shop code goes in as a number, so "03" is stored as "3".
        d.fieldByName(field::CI).setNumber(forms::toReal(e.shop));
    };

    for (const ReceiptEntry& e : rows) {
        if (e.accepted.isEmpty())
            continue;
        if (!keys)
            keys.emplace(receipts);
        const QDate date = forms::toDate(e.date);
        const qint64 found = keys->find(e.name, date, storekeeper);
        if (found > 0) {
            // The record of this product, date and storekeeper takes the new
            // quantity on top of its own; receipts of other dates and
            // storekeepers keep their own records and are not added again.
            Dataset& d = found <= readCount ? static_cast<Dataset&>(receipts) : static_cast<Dataset&>(table);
            d.setRecNo(found);
            const double own = d.fieldByName(field::NKOL).asFloat();
            d.edit();
            assign(d, e, date, own);
            d.post();
        } else {
            if (!table.isOpen())
                table.open();
            table.insert();
            assign(table, e, date, 0);
            table.post();
            keys->add(table.fieldByName(field::NCHTO).asString(), table.fieldByName(field::DOST).asDate(),
                      table.fieldByName(field::NKL).asInteger(), table.recNo());
        }
        setCell(colHanded, e.row, forms::whole(forms::toWhole(e.handed) - forms::toWhole(e.accepted)));
    }
}

} // namespace sklad::receipts
