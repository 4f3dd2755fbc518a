#include "pending.h"

#include "decimal.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipt_index.h"
#include "receipts/core/receipts.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace sklad {

QStringList pendingHeaders()
{
    return {QStringLiteral("Цех"),     QStringLiteral("Накладная"),        QStringLiteral("Наименование ЧТО"),
            QStringLiteral("Сдано"),   QStringLiteral("Принято"),          QStringLiteral("Осталось принять"),
            QStringLiteral("Последний приход")};
}

bool isPendingSumsRow(const TextTable& grid, int row)
{
    return grid.cell(PendingShop, row).startsWith(QStringLiteral("Итого"));
}

namespace {

namespace field = tables::field;

struct PendingLine {
    QString shop, note, product;
    Decimal handed, accepted, remaining;
    qint64 noteNumber = 0;
    QDate lastReceipt;
};

bool sameShop(const QString& a, const QString& b)
{
    if (a.trimmed() == b.trimmed())
        return true;
    const std::optional<qint64> x = receipts::wholeNumber(a), y = receipts::wholeNumber(b);
    return x && y && *x == *y;
}

} // namespace

void buildPending(TextTable& grid, const QString& shop)
{
    const QChar separator = services().regional().decimalSeparator;
    grid.setColumnCount(PendingColumnCount);
    grid.clearRows(1);
    grid.setRowCount(1);
    grid.setRow(0, pendingHeaders());

    Query handovers;
    handovers.setSql(QStringLiteral("Select * from 'ARA.dbf'"));
    handovers.open();
    const bool withReceipts = !dbf::File::resolve(services().programFolder() + tables::receiptsFile).isEmpty();
    Query receipts;
    if (withReceipts) {
        receipts.setSql(receipts::allReceipts);
        receipts.open();
    }

    // What remains of each handover, as the receipt window lists it; the row
    // is complete once its shop, the last cell, is written.
    std::vector<PendingLine> lines;
    Field kol = handovers.fieldByName(field::KOL);
    Field nakl = handovers.fieldByName(field::NAKL);
    PendingLine line;
    const auto setCell = [&](int col, int, const QString& text) {
        switch (col) {
        case receipts::colNakl:
            line = PendingLine();
            line.note = text;
            line.handed = Decimal::fromDouble(kol.asFloat());
            line.noteNumber = nakl.asInteger();
            break;
        case receipts::colName:
            line.product = text;
            break;
        case receipts::colHanded:
            line.remaining = Decimal::parse(text, separator).value_or(Decimal());
            break;
        case receipts::colShop:
            line.shop = text;
            if (line.remaining.isZero() || line.remaining.isNegative() || (!shop.isEmpty() && !sameShop(text, shop)))
                break;
            // The accepted quantity is a whole sum of receipts.
            line.accepted = (line.handed - line.remaining).roundedTo(0);
            lines.push_back(std::move(line));
            break;
        default:
            break;
        }
    };
    if (withReceipts) {
        receipts::listHandovers(handovers, receipts, QString(), setCell);
    } else {
        // No receipt yet: all that was handed over remains.
        Field name = handovers.fieldByName(field::NCHTO);
        Field ci = handovers.fieldByName(field::CI);
        for (; !handovers.eof(); handovers.next()) {
            setCell(receipts::colNakl, 0, nakl.asString());
            setCell(receipts::colName, 0, name.asString());
            setCell(receipts::colHanded, 0, forms::general(kol.asFloat()));
            setCell(receipts::colShop, 0, ci.asString());
        }
    }

    // The date of the last receipt of each listed product and note.
    if (withReceipts && !lines.empty()) {
        QHash<receipts::ProductNote, QDate> last;
        for (const PendingLine& l : lines)
            last.insert(receipts::ProductNote(l.product, l.noteNumber), QDate());
        Field name = receipts.fieldByName(field::NCHTO);
        Field note = receipts.fieldByName(field::NAKL);
        Field date = receipts.fieldByName(field::DOST);
        for (receipts.first(); !receipts.eof(); receipts.next()) {
            const std::optional<qint64> number = receipts::wholeNumber(note.asString());
            if (!number)
                continue;
            const auto found = last.find(receipts::ProductNote(name.asString(), *number));
            if (found == last.end() || date.isNull())
                continue;
            const QDate day = date.asDate();
            if (!found->isValid() || day > *found)
                *found = day;
        }
        for (PendingLine& l : lines)
            l.lastReceipt = last.value(receipts::ProductNote(l.product, l.noteNumber));
    }

    std::stable_sort(lines.begin(), lines.end(),
                     [](const PendingLine& a, const PendingLine& b) { return a.shop < b.shop; });
    int row = 1;
    auto sumsRow = [&](const QString& label, const Decimal& handed, const Decimal& accepted,
                       const Decimal& remaining) {
        grid.setRowCount(row + 1);
        grid.setCell(PendingShop, row, label);
        grid.setCell(PendingHanded, row, handed.text(separator));
        grid.setCell(PendingAccepted, row, accepted.text(separator));
        grid.setCell(PendingRemaining, row, remaining.text(separator));
        ++row;
    };
    Decimal handed, accepted, remaining;
    Decimal shopHanded, shopAccepted, shopRemaining;
    grid.setRowCount(int(lines.size()) + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        const PendingLine& l = lines[i];
        grid.setRowCount(row + 1);
        grid.setRow(row, {l.shop, l.note, l.product, l.handed.text(separator), l.accepted.text(separator),
                          l.remaining.text(separator), l.lastReceipt.isValid() ? forms::date(l.lastReceipt) : QString()});
        ++row;
        shopHanded += l.handed;
        shopAccepted += l.accepted;
        shopRemaining += l.remaining;
        if (i + 1 == lines.size() || lines[i + 1].shop != l.shop) {
            sumsRow(QStringLiteral("Итого по цеху %1:").arg(l.shop), shopHanded, shopAccepted, shopRemaining);
            handed += shopHanded;
            accepted += shopAccepted;
            remaining += shopRemaining;
            shopHanded = shopAccepted = shopRemaining = Decimal();
        }
    }
    sumsRow(QStringLiteral("Итого:"), handed, accepted, remaining);
}

} // namespace sklad
