/*
 * Gathers what the stored tables say about one product and lays it out as a single table: price,
 * opening balance, receipts, issues, handovers and closing balance. Issues, handovers and balances
 * are read first, because they supply the product's shown name and the candidate prices; receipts
 * are read once a price has been chosen, and the rows are written last. One name matcher serves
 * the four walks over the product's records, so names decoded for one table are reused for the
 * next. Quantities and money stay exact decimals throughout, and a product of quantity and price
 * is rounded to two places when it is formed.
 */
#include "movement_card.h"

#include "name_index.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipt_index.h"
#include "receipts/core/receipts.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace sklad {

QStringList cardHeaders()
{
    // The order is part of the layout: cells are written by the Card… column constants, and the
    // further fields of the issues table are appended right behind these headings. A heading
    // added, removed or moved here needs the same change in those constants and in
    // CardFixedColumns, or headings and cells part ways.
    return {QStringLiteral("Раздел"),
            QStringLiteral("Запись"),
            QStringLiteral("Дата"),
            QStringLiteral("Документ"),
            QStringLiteral("Кладовщик / цех"),
            QStringLiteral("Сдано"),
            QStringLiteral("Принято"),
            QStringLiteral("Осталось принять"),
            QStringLiteral("Количество"),
            QStringLiteral("Цена"),
            QStringLiteral("Сумма")};
}

QString MovementCard::priceLine() const
{
    // Two places are for this line only; the table's price cells carry every digit. A price of
    // 12.345 reads 12,35 here (with a comma as the separator) and 12,345 in the table.
    const QString shown = price.fixedText(2, services().regional().decimalSeparator);
    if (priceSource.isEmpty())
        return QStringLiteral("Цена %1 — цены нет ни в одной записи").arg(shown);
    return QStringLiteral("Цена %1 — %2").arg(shown, priceSource);
}

namespace {

namespace field = tables::field;

// Whether a record's name belongs to the product: the statement's own test,
// a row key equal to the product's ignoring letter case. The names of a walk
// are looked up as the statement looks them up (StoredNames), a batch of
// records at a time: each distinct stored byte string is decided once.
class ProductMatch {
public:
    // The product is the first name put into the index, so it owns group 0; the walk and text()
    // both recognise it by comparing with that number.
    explicit ProductMatch(const QString& name)
    {
        m_names.findOrAdd(name);
        m_names.groupIgnoringCase();
    }
    bool text(const QString& name) const { return m_names.groupOfText(name) == 0; }

    // Calls `visit()` on each record of `q`, from its first, whose name in
    // `nchto` belongs to the product, the record current; in table order.
    template <class Visit> void walk(Query& q, const Field& nchto, Visit visit)
    {
        std::optional<StoredNames::Batch> batch;
        std::array<qint64, StoredNames::Batch::Size> positions{};
        // Decides the names of the collected records together, then goes back to the matching
        // ones. The visits therefore come later than the reading, when the batch fills or the
        // table ends, but still in table order.
        auto resolve = [&] {
            if (!batch)
                return;
            const std::span<const int> rows = batch->resolve();
            if (rows.empty())
                return;
            // The visits move the cursor, and the loop below steps on from wherever it stands, so
            // it must return to the last record read. With records 5, 6 and 7 collected and only 6
            // matching, the cursor goes to 6 for the visit and back to 7; without that, 7 would be
            // read again.
            const qint64 last = positions[rows.size() - 1];
            for (size_t k = 0; k < rows.size(); ++k) {
                if (rows[k] != 0)
                    continue;
                if (q.recNo() != positions[k])
                    q.setRecNo(positions[k]);
                visit();
            }
            if (q.recNo() != last)
                q.setRecNo(last);
        };
        for (q.first(); !q.eof(); q.next()) {
            // Made at the first record, so an empty table creates no batch and the closing
            // resolve() has nothing to do. The batch works on an entry of m_stored, and std::map
            // keeps entries in place when others are added. A table with the same decoding key
            // finds the existing entry together with the names already decided.
            if (!batch) {
                StoredNames& stored = m_stored.try_emplace(nchto.decodingKey(), m_names).first->second;
                batch.emplace(stored, StoredNames::Lookup::Rows);
            }
            batch->take(nchto);
            // Taken after the name has joined the batch, so size() - 1 is its index and
            // positions[k] stays the record of rows[k].
            positions[size_t(batch->size() - 1)] = q.recNo();
            if (batch->full())
                resolve();
        }
        // The last batch is rarely full; without this call the matches at the end of the table
        // would be lost.
        resolve();
    }

private:
    NameIndex m_names;
    // Declared after m_names, from which its entries are built, so it is destroyed first.
    std::map<QString, StoredNames> m_stored;  // by the code page's key
};

// The balances and receipts tables may be absent: their walks are skipped when this is false, and
// the card is built without them.
bool ownTableExists(QLatin1StringView file)
{
    return !dbf::File::resolve(services().programFolder() + file).isEmpty();
}

void open(Query& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.open();
}

Decimal number(const Field& f)
{
    // Going through the shortest decimal spelling keeps sums exact: stored 0.1 and 0.2 add up to
    // 0.3, with no binary remainder.
    return Decimal::fromDouble(f.asFloat());
}

// The storekeeper test of the statement's own tables (NKL = 'N'): a text
// field holds the digit, a number field the number.
bool ofStorekeeper(const Field& nkl, int storekeeper)
{
    // A record without a storekeeper belongs to none of them, so it is left out whenever one is
    // asked for.
    if (nkl.isNull())
        return false;
    // Compared as text after trimming: for storekeeper 3 the cell " 3" matches and "03" does not.
    if (nkl.type() == 'C')
        return nkl.asString().trimmed() == QString::number(storekeeper);
    return nkl.asFloat() == double(storekeeper);
}

// Appends rows to the card's table and fills their cells. It holds a reference to the card and
// reads the price at the time of each call, so the price has to be settled before valueOf() is
// used.
class CardWriter {
public:
    explicit CardWriter(MovementCard& card) : m_card(card), m_separator(services().regional().decimalSeparator) {}

    // Returns the index of the new row for the set() calls that follow. Rows with no single record
    // behind them, such as totals, pass 0 and keep the record cell blank.
    int addRow(const QString& section, qint64 record = 0)
    {
        const int row = m_card.table.rowCount();
        m_card.table.setRowCount(row + 1);
        set(CardSection, row, section);
        if (record > 0)
            set(CardRecord, row, QString::number(record));
        return row;
    }
    void set(int column, int row, const QString& text) { m_card.table.setCell(column, row, text); }
    void number(int column, int row, const Decimal& value) { set(column, row, value.text(m_separator)); }
    // A half goes away from zero: 0.5 at a price of 0.05 is 0.025 and becomes 0.03.
    Decimal valueOf(const Decimal& quantity) const { return (quantity * m_card.price).roundedTo(2); }

private:
    MovementCard& m_card;
    QChar m_separator;
};

// The balance card the opening is taken from. Its texts are kept as read, since they are only
// shown; the quantity enters the closing balance.
struct Opening {
    qint64 record = 0;
    QString date, card, storekeeper;
    Decimal quantity;
};

// One receipt. `handed` is only displayed, so it stays text, while `accepted` is summed and
// priced.
struct ReceiptLine {
    qint64 record = 0;
    QString date, note, storekeeper, handed;
    Decimal accepted;
};

// One issue. `extra` holds the further fields in the order of extraNames, which ties each value to
// its column.
struct IssueLine {
    qint64 record = 0;
    Decimal quantity;
    QString ownPrice;
    QStringList extra;
};

// One handover. `accepted` stays 0 during the walk and is filled in afterwards from the receipts.
struct HandoverLine {
    qint64 record = 0;
    QString note, shop;
    Decimal handed;
    qint64 accepted = 0;
};

}  // namespace

// The storekeeper narrows only the balances and the receipts; issues and handovers are taken whole
// for the product. Throws Error when the product is found in none of the issues, the handovers and
// the balances so narrowed.
MovementCard buildMovementCard(const QString& name, std::optional<int> storekeeper)
{
    MovementCard card;
    ProductMatch match(name);
    const QChar separator = services().regional().decimalSeparator;
    // The row's shown name: the first met in issues, handovers, balances.
    QString shownName;
    // The price: the first record of balances, handovers, issues whose price
    // is not 0.
    std::optional<Decimal> balancePrice, handoverPrice, issuePrice;
    // Each table keeps its own candidate, because the tables are read in the order that suits the
    // shown name, while the price prefers the balances, then the handovers, then the issues.
    QString balanceSource, handoverSource, issueSource;

    // Issues: every record, with the table's further fields.
    std::vector<IssueLine> issues;
    QStringList extraNames;
    std::vector<int> extraFields;
    {
        Query q;
        open(q, QStringLiteral("Select * from 'RAS.dbf'"));
        Field nchto = q.fieldByName(field::NCHTO);
        Field kol = q.fieldByName(field::KOL);
        Field ocn = q.fieldByName(field::OCN);
        // Whatever fields the table has besides the three used here become extra columns. Names
        // and indexes are collected side by side, so extraNames[i] heads the value read from field
        // extraFields[i].
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QString fieldName = q.fieldName(i);
            if (fieldName.compare(field::NCHTO, Qt::CaseInsensitive) != 0
                && fieldName.compare(field::KOL, Qt::CaseInsensitive) != 0
                && fieldName.compare(field::OCN, Qt::CaseInsensitive) != 0) {
                extraNames << fieldName;
                extraFields.push_back(i);
            }
        }
        match.walk(q, nchto, [&] {
            if (shownName.isNull())
                shownName = nchto.asString();
            IssueLine line;
            line.record = q.recNo();
            line.quantity = number(kol);
            const Decimal price = number(ocn);
            // The row shows the price of its own record even when it is zero; only a non-zero one
            // may become the card's price.
            line.ownPrice = price.text(separator);
            if (!issuePrice && !price.isZero()) {
                issuePrice = price;
                issueSource = QStringLiteral("расход, запись %1 файла %2").arg(line.record).arg(tables::issuesFile);
            }
            for (const int i : extraFields)
                line.extra << q.field(i).asString();
            issues.push_back(std::move(line));
        });
    }

    // Handovers: every record; what is accepted of each comes from every
    // receipt of its product and note, as the receipt window counts it.
    std::vector<HandoverLine> handovers;
    {
        Query q;
        open(q, QStringLiteral("Select * from 'ARA.dbf'"));
        Field nchto = q.fieldByName(field::NCHTO);
        Field nakl = q.fieldByName(field::NAKL);
        Field kol = q.fieldByName(field::KOL);
        Field ocn = q.fieldByName(field::OCN);
        Field ci = q.fieldByName(field::CI);
        std::vector<QString> names;
        std::vector<qint64> notes;
        match.walk(q, nchto, [&] {
            const QString text = nchto.asString();
            if (shownName.isNull())
                shownName = text;
            HandoverLine line;
            line.record = q.recNo();
            line.note = nakl.asString();
            line.shop = ci.asString();
            line.handed = number(kol);
            if (!handoverPrice) {
                const Decimal price = number(ocn);
                if (!price.isZero()) {
                    handoverPrice = price;
                    handoverSource = QStringLiteral("сдача, накладная %1").arg(line.note);
                }
            }
            // Both lists grow with `handovers`, one entry per visit, so index i means the same
            // record in all three. The note is kept here as a number for the lookup in the receipt
            // book, and in the line as text for display.
            names.push_back(text);
            notes.push_back(nakl.asInteger());
            handovers.push_back(std::move(line));
        });
        // With no handovers there is nothing to look up, and without the receipts table every
        // accepted count stays 0.
        if (!handovers.empty() && ownTableExists(tables::receiptsFile)) {
            // The receipts of these handovers' names only (as Prin.dbf keeps
            // them): the book then holds what the receipt window's book holds
            // for them.
            QSet<QString> stored;
            for (const QString& n : names)
                stored.insert(tables::nameKey(n));
            Query receipts;
            receipts.setSql(receipts::allReceipts);
            receipts.setTextTest(field::NCHTO,
                                 [&](const QString& text) { return stored.contains(tables::nameKey(text)); });
            receipts.open();
            const receipts::ReceiptBook book(receipts, receipts::ReceiptBook::Keys::No);
            for (size_t i = 0; i < handovers.size(); ++i)
                handovers[i].accepted = book.accepted(names[i], notes[i]);
        }
    }

    // Balances: the first card gives the opening.
    std::optional<Opening> opening;
    if (ownTableExists(tables::balancesFile)) {
        Query q;
        open(q, QStringLiteral("Select * from 'OSGP.dbf'"));
        Field nchto = q.fieldByName(field::NCHTO);
        Field ost = q.fieldByName(field::OST);
        Field ocn = q.fieldByName(field::OCN);
        Field nkl = q.fieldByName(field::NKL);
        Field nkart = q.fieldByName(field::NKART);
        Field dost = q.fieldByName(field::DOST);
        match.walk(q, nchto, [&] {
            // The walk goes on after the opening is found until a card with a non-zero price turns
            // up. If the first card has 40 pieces at price 0 and the second has price 12.5, the
            // opening is 40 and the price 12.5, with the second card named as its source.
            if ((opening && balancePrice) || (storekeeper && !ofStorekeeper(nkl, *storekeeper)))
                return;
            if (shownName.isNull())
                shownName = nchto.asString();
            if (!opening) {
                opening.emplace();
                opening->record = q.recNo();
                opening->date = dost.asString();
                opening->card = nkart.asString();
                opening->storekeeper = nkl.asString();
                opening->quantity = number(ost);
            }
            if (!balancePrice) {
                const Decimal price = number(ocn);
                if (!price.isZero()) {
                    balancePrice = price;
                    balanceSource = QStringLiteral("карточка № %1").arg(nkart.asString());
                }
            }
        });
    }
    // Receipts are not consulted for the name, so a product met only there ends here as well.
    if (shownName.isNull())
        throw Error(QStringLiteral("Товара «%1» нет в ведомости: его нет ни в расходе (%2), ни в сдаче (%3), ни в "
                                   "картотеке остатков (%4)%5.")
                        .arg(name, tables::issuesFile, tables::handoversFile, tables::balancesFile,
                             storekeeper ? QStringLiteral(" кладовщика %1").arg(*storekeeper) : QString()));
    card.product = shownName;
    // If no record has a non-zero price, the source stays empty, and that is what the price line
    // and the price row test to say there is no price.
    if (balancePrice) {
        card.price = *balancePrice;
        card.priceSource = balanceSource;
    } else if (handoverPrice) {
        card.price = *handoverPrice;
        card.priceSource = handoverSource;
    } else if (issuePrice) {
        card.price = *issuePrice;
        card.priceSource = issueSource;
    }

    // Receipts: the storekeeper's (or everyone's), by date then table order.
    std::vector<ReceiptLine> receiptLines;
    if (ownTableExists(tables::receiptsFile)) {
        Query q;
        open(q, receipts::allReceipts);
        Field nchto = q.fieldByName(field::NCHTO);
        Field nkol = q.fieldByName(field::NKOL);
        Field kol = q.fieldByName(field::KOL);
        Field nkl = q.fieldByName(field::NKL);
        Field nakl = q.fieldByName(field::NAKL);
        Field dost = q.fieldByName(field::DOST);
        // The real dates, kept beside the lines because line.date is text for display and need not
        // sort by time.
        std::vector<QDate> dates;
        match.walk(q, nchto, [&] {
            if (storekeeper && !ofStorekeeper(nkl, *storekeeper))
                return;
            ReceiptLine line;
            line.record = q.recNo();
            line.accepted = number(nkol);
            line.date = dost.asString();
            line.note = nakl.asString();
            line.storekeeper = nkl.asString();
            line.handed = kol.asString();
            dates.push_back(dost.isNull() ? QDate() : dost.asDate());
            receiptLines.push_back(std::move(line));
        });
        // Indexes are sorted instead of the lines, so that dates[i] keeps referring to
        // receiptLines[i] during the comparison. Dates of 5 May, none and 1 May give the order 1,
        // 2, 0.
        std::vector<size_t> order(receiptLines.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // A receipt without a date comes first; equal dates keep table order.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return dates[a] < dates[b]; });
        std::vector<ReceiptLine> sorted;
        sorted.reserve(order.size());
        // Each index occurs once in `order`, so every line is moved from exactly once.
        for (const size_t i : order)
            sorted.push_back(std::move(receiptLines[i]));
        receiptLines = std::move(sorted);
    }

    // The table.
    card.fixedColumns = CardFixedColumns;
    card.table.setColumnCount(CardFixedColumns + int(extraNames.size()));
    // Row 0 holds the headings, and addRow() appends below it.
    card.table.setRowCount(1);
    card.table.setRow(0, cardHeaders() + extraNames);
    CardWriter w(card);
    const QString priceText = card.price.text(separator);

    int row = w.addRow(QStringLiteral("Цена"));
    w.set(CardDocument, row, card.priceSource.isEmpty() ? QStringLiteral("нет цены") : card.priceSource);
    w.set(CardPrice, row, priceText);

    row = w.addRow(QStringLiteral("Остаток начальный"), opening ? opening->record : 0);
    // Three outcomes: a card gives its quantity; with no card and no storekeeper the opening is a
    // plain zero and is shown; with a storekeeper who has no card it stays unset, and the row says
    // so and leaves the numbers blank.
    if (opening) {
        w.set(CardDate, row, opening->date);
        w.set(CardDocument, row, QStringLiteral("карточка № %1").arg(opening->card));
        w.set(CardPerson, row, opening->storekeeper);
        card.opening = opening->quantity;
    } else if (!storekeeper) {
        card.opening = Decimal();
    } else {
        w.set(CardDocument, row, QStringLiteral("нет карточки кладовщика"));
    }
    if (card.opening) {
        card.openingValue = w.valueOf(*card.opening);
        w.number(CardQuantity, row, *card.opening);
        w.set(CardPrice, row, priceText);
        w.number(CardValue, row, card.openingValue);
    }

    Decimal receiptsSum;
    for (const ReceiptLine& line : receiptLines) {
        row = w.addRow(QStringLiteral("Приход"), line.record);
        w.set(CardDate, row, line.date);
        w.set(CardDocument, row, QStringLiteral("накладная %1").arg(line.note));
        w.set(CardPerson, row, line.storekeeper);
        w.set(CardHanded, row, line.handed);
        w.number(CardAccepted, row, line.accepted);
        w.number(CardQuantity, row, line.accepted);
        w.set(CardPrice, row, priceText);
        w.number(CardValue, row, w.valueOf(line.accepted));
        receiptsSum += line.accepted;
    }
    row = w.addRow(QStringLiteral("Итого приход"));
    w.set(CardDocument, row, QStringLiteral("записей: %1").arg(receiptLines.size()));
    // For one storekeeper a zero sum leaves the receipts unset and the cells blank; for everyone
    // the zero is written.
    if (!storekeeper || !receiptsSum.isZero()) {
        card.receipts = receiptsSum;
        // Priced from the summed quantity, not added up from the rows, so it can differ from them
        // by rounding. Two receipts of 0.5 at 0.05 show 0.03 each, while the total is 1 × 0.05 =
        // 0.05.
        card.receiptsValue = w.valueOf(receiptsSum);
        w.number(CardQuantity, row, receiptsSum);
        w.set(CardPrice, row, priceText);
        w.number(CardValue, row, card.receiptsValue);
    }

    for (const IssueLine& line : issues) {
        row = w.addRow(QStringLiteral("Расход"), line.record);
        w.number(CardQuantity, row, line.quantity);
        // The price cell shows the issue's own price, but the value beside it uses the card's
        // price, as in the other sections, so the two need not multiply out.
        w.set(CardPrice, row, line.ownPrice);
        w.number(CardValue, row, w.valueOf(line.quantity));
        // Field i of the line goes to column CardFixedColumns + i, under the heading appended from
        // extraNames.
        for (qsizetype i = 0; i < line.extra.size(); ++i)
            w.set(CardFixedColumns + int(i), row, line.extra.at(i));
        card.issues += line.quantity;
    }
    row = w.addRow(QStringLiteral("Итого расход"));
    w.set(CardDocument, row, QStringLiteral("записей: %1").arg(issues.size()));
    card.issuesValue = w.valueOf(card.issues);
    w.number(CardQuantity, row, card.issues);
    w.set(CardPrice, row, priceText);
    w.number(CardValue, row, card.issuesValue);

    Decimal handedSum, remainingSum;
    qint64 acceptedSum = 0;
    for (const HandoverLine& line : handovers) {
        row = w.addRow(QStringLiteral("Сдача"), line.record);
        w.set(CardDocument, row, QStringLiteral("накладная %1").arg(line.note));
        w.set(CardPerson, row, QStringLiteral("цех %1").arg(line.shop));
        // May be fractional or negative: 10.5 handed and 4 accepted leave 6.5, while 3 handed and
        // 5 accepted leave -2. A negative remainder is shown as it is and lowers the total.
        const Decimal remaining = line.handed - Decimal::whole(line.accepted);
        w.number(CardHanded, row, line.handed);
        w.number(CardAccepted, row, Decimal::whole(line.accepted));
        w.number(CardRemaining, row, remaining);
        handedSum += line.handed;
        acceptedSum += line.accepted;
        remainingSum += remaining;
    }
    row = w.addRow(QStringLiteral("Итого сдача"));
    w.set(CardDocument, row, QStringLiteral("записей: %1").arg(handovers.size()));
    w.number(CardHanded, row, handedSum);
    w.number(CardAccepted, row, Decimal::whole(acceptedSum));
    w.number(CardRemaining, row, remainingSum);

    // An unset opening or unset receipts count as zero here. Handovers take no part in the
    // balance; they are listed for comparison with what was accepted.
    card.closing = card.opening.value_or(Decimal()) + card.receipts.value_or(Decimal()) - card.issues;
    // Built from the rounded values above, so that the value column adds up, and not from the
    // closing quantity. With an opening of 0.5 and receipts of 0.5 at 0.05, and no issues, it is
    // 0.03 + 0.03 = 0.06, though 1 × 0.05 is 0.05.
    card.closingValue = card.openingValue + card.receiptsValue - card.issuesValue;
    row = w.addRow(QStringLiteral("Остаток выходной"));
    w.number(CardQuantity, row, card.closing);
    w.set(CardPrice, row, priceText);
    w.number(CardValue, row, card.closingValue);
    return card;
}

}  // namespace sklad
