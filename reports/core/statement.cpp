#include "statement.h"

#include "exactsum.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/value.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHashFunctions>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace sklad {

QStringList statementHeaders()
{
    return {QStringLiteral("Наименование ЧТО"), QStringLiteral("Остаток начальный"),
            QStringLiteral("Сумма нач.ост."),   QStringLiteral("Приход"),
            QStringLiteral("Сумма прихода"),    QStringLiteral("Расход"),
            QStringLiteral("Сумма расхода"),    QStringLiteral("Остаток выходной"),
            QStringLiteral("Сумма вых.ост.")};
}

namespace {

QString storekeeperCondition(int storekeeper)
{
    return QStringLiteral(" where NKL = '") + QString::number(storekeeper) + u'\'';
}

} // namespace

QString statementIssuesSql()
{
    return QStringLiteral("Select KOL, NCHTO, OCN from 'RAS.dbf'");
}

QString statementHandoversSql()
{
    return QStringLiteral("Select NCHTO, OCN from 'ARA.dbf'");
}

QString statementBalancesSql(std::optional<int> storekeeper)
{
    if (!storekeeper)
        return QStringLiteral("Select OST, NCHTO, OCN from 'OSGP.dbf'");
    return QStringLiteral("Select OST, NCHTO, OCN, NKL from 'OSGP.dbf'") + storekeeperCondition(*storekeeper);
}

QString statementReceiptsSql(std::optional<int> storekeeper)
{
    if (!storekeeper)
        return QStringLiteral("Select NKOL, NCHTO from 'Prin.dbf'");
    return QStringLiteral("Select NKOL, NCHTO, NKL from 'Prin.dbf'") + storekeeperCondition(*storekeeper);
}

namespace {

// A field of a query's result, looked up by name at its first use, so that a
// missing field is reported when the statement first needs it.
class FieldRef {
public:
    FieldRef(Query& query, QString name) : m_query(query), m_name(std::move(name)) {}
    Field& get()
    {
        if (!m_field)
            m_field.emplace(m_query.fieldByName(m_name));
        return *m_field;
    }

private:
    Query& m_query;
    QString m_name;
    std::optional<Field> m_field;
};

// A value read from a record ahead of the step that uses it, or the error the
// read gave; the error is raised at that step, so the statement fails at the
// same row and cell as when the record is read there.
template <class T>
struct Captured {
    T value{};
    std::exception_ptr error;
    T get() const
    {
        if (error)
            std::rethrow_exception(error);
        return value;
    }
};

template <class T, class Read>
Captured<T> capture(Read&& read)
{
    Captured<T> c;
    try {
        c.value = read();
    } catch (const Error&) {
        c.error = std::current_exception();
    }
    return c;
}

void run(Query& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.open();
}

// Exact names to their ids: open addressing over small slots (a part of the
// hash, the id, where the name's characters lie in one shared buffer), so a
// lookup reads one slot and one run of characters, both from compact memory.
class NameIndex {
public:
    // The id of `name`; a name not filed yet gets the next id, count().
    int findOrAdd(const QString& name)
    {
        if ((size_t(m_count) + 1) * 2 > m_slots.size())
            grow((size_t(m_count) + 1) * 2);
        const uint64_t hash = hashOf(name);
        const auto tag = uint32_t(hash >> 32);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.id < 0) {
                if (m_chars.size() + size_t(name.size()) > UINT32_MAX)
                    throw std::length_error("names too long");
                slot = {tag, m_count, uint32_t(m_chars.size()), uint32_t(name.size())};
                m_chars.insert(m_chars.end(), name.utf16(), name.utf16() + name.size());
                return m_count++;
            }
            if (matches(slot, tag, name))
                return slot.id;
        }
    }

    // The id of `name`, or -1.
    int find(const QString& name) const
    {
        if (m_slots.empty())
            return -1;
        const uint64_t hash = hashOf(name);
        const auto tag = uint32_t(hash >> 32);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.id < 0)
                return -1;
            if (matches(slot, tag, name))
                return slot.id;
        }
    }

    int count() const { return m_count; }

private:
    struct Slot {
        uint32_t tag = 0;     // the high half of the hash
        int32_t id = -1;
        uint32_t offset = 0;  // in m_chars
        uint32_t length = 0;
    };

    // Qt's string hash with its bits mixed, so that the low bits that pick
    // the slot and the high bits kept as the tag both spread well.
    static uint64_t hashOf(const QString& name)
    {
        uint64_t h = qHash(name);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

    bool matches(const Slot& slot, uint32_t tag, const QString& name) const
    {
        return slot.tag == tag && slot.length == uint32_t(name.size())
            && std::equal(name.utf16(), name.utf16() + name.size(), m_chars.begin() + slot.offset);
    }

    void grow(size_t atLeast)
    {
        size_t size = 64;
        while (size < atLeast)
            size *= 2;
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
        for (const Slot& slot : old) {
            if (slot.id < 0)
                continue;
            const uint64_t hash = hashOf(QString::fromRawData(
                reinterpret_cast<const QChar*>(m_chars.data() + slot.offset), qsizetype(slot.length)));
            size_t i = hash & m_mask;
            while (m_slots[i].id >= 0)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    std::vector<char16_t> m_chars;
    int32_t m_count = 0;
};

// The first record of a name in a table: its quantity and its price.
struct FirstRecord {
    bool present = false;
    Captured<double> quantity;
    Captured<qint64> price;
};

// What the statement takes from the records of one exact product name.
struct NameRecords {
    bool listed = false;          // the name is the product list's entry
    FirstRecord issue;            // its first issue record
    FirstRecord balance;          // its first balance card
    // Its handover and receipt records in table order, up to the first whose
    // value cannot be read (no step of the statement goes beyond that one).
    int firstHandover = -1;
    int lastHandover = -1;
    bool handoverFailed = false;
    int firstReceipt = -1;
    int lastReceipt = -1;
    bool receiptFailed = false;
};

// Records linked per name in table order: the indexes of the next record of
// the same name, -1 at the end.
template <class T>
struct RecordChain {
    std::vector<Captured<T>> values;
    std::vector<int> next;

    void append(int& first, int& last, Captured<T> value)
    {
        const int index = int(values.size());
        values.push_back(std::move(value));
        next.push_back(-1);
        if (last < 0)
            first = index;
        else
            next[size_t(last)] = index;
        last = index;
    }
};

// The statement computed in time linear in the records. Every table is walked
// once: the issues, handovers and balances as soon as they are open, the
// receipts when the first product needs them. Each walk files the records by
// exact name; then each product's row is written from its own records, taking
// them in the order in which a walk over the whole table meets them, so each
// cell, and each error, comes exactly as from a walk per product.
class StatementBuilder {
public:
    StatementBuilder(TextTable& grid, bool perStorekeeper)
        : m_grid(grid), m_perStorekeeper(perStorekeeper),
          m_separator(services().regional().decimalSeparator)
    {
    }

    void walkIssues(Query& q) { walkFirstRecords(q, QStringLiteral("KOL"), &NameRecords::issue); }
    void walkHandovers(Query& q);
    void walkBalances(Query& q) { walkFirstRecords(q, QStringLiteral("OST"), &NameRecords::balance); }
    void makeProductList();
    int productCount() const { return int(m_products.size()); }
    void writeProductRow(int row, Query& receipts);
    void writeTotals();

private:
    int intern(const QString& name);
    void walkFirstRecords(Query& q, const QString& quantityField, FirstRecord NameRecords::*which);
    void walkReceipts(Query& q);
    qint64 receiptsSum(const NameRecords& records);
    double quantity(int column, int row) const;
    void writeValue(int slot, qint64 price, int row);
    void priceSlots(std::array<qint64, 4>& priced, qint64 price, int row);
    void set(int column, int row, const QString& text) { m_grid.setCell(column, row, text); }

    TextTable& m_grid;
    bool m_perStorekeeper;
    QChar m_separator;

    NameIndex m_ids;
    std::vector<QString> m_names;     // distinct exact names, in the order first met
    std::vector<NameRecords> m_records;
    RecordChain<qint64> m_handoverPrices;
    RecordChain<double> m_receiptQuantities;
    std::vector<int> m_products;      // the product list: name ids in list order

    bool m_receiptsWalked = false;
    std::exception_ptr m_receiptsWalkError;
};

int StatementBuilder::intern(const QString& name)
{
    const int id = m_ids.findOrAdd(name);
    if (id == int(m_names.size())) {
        m_names.push_back(name);
        m_records.emplace_back();
    }
    return id;
}

// Files the first record of each name: its quantity and its price.
void StatementBuilder::walkFirstRecords(Query& q, const QString& quantityField, FirstRecord NameRecords::*which)
{
    FieldRef name(q, QStringLiteral("NCHTO"));
    FieldRef quantity(q, quantityField);
    FieldRef ocn(q, QStringLiteral("OCN"));
    for (q.first(); !q.eof(); q.next()) {
        FirstRecord& first = m_records[size_t(intern(name.get().asString()))].*which;
        if (!first.present) {
            first.present = true;
            first.quantity = capture<double>([&] { return quantity.get().asFloat(); });
            first.price = capture<qint64>([&] { return ocn.get().asInteger(); });
        }
    }
}

void StatementBuilder::walkHandovers(Query& q)
{
    if (q.recordCount() < (qint64(1) << 28)) {
        m_handoverPrices.values.reserve(size_t(q.recordCount()));
        m_handoverPrices.next.reserve(size_t(q.recordCount()));
    }
    FieldRef name(q, QStringLiteral("NCHTO"));
    FieldRef ocn(q, QStringLiteral("OCN"));
    for (q.first(); !q.eof(); q.next()) {
        NameRecords& r = m_records[size_t(intern(name.get().asString()))];
        if (r.handoverFailed)
            continue;  // the pricing pass stops at the record before
        auto price = capture<qint64>([&] { return ocn.get().asInteger(); });
        r.handoverFailed = bool(price.error);
        m_handoverPrices.append(r.firstHandover, r.lastHandover, std::move(price));
    }
}

// The names ordered ignoring letter case by the Russian collation; of names
// equal but for letter case only the one met first (issues, then handovers,
// then balances) is listed.
void StatementBuilder::makeProductList()
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_names.size());
    for (const QString& name : m_names)
        keys.push_back(collator.sortKey(name));

    std::vector<int> order(m_names.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable: of equal names the one met first stays in front.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    m_products.reserve(order.size());
    for (int id : order) {
        if (!m_products.empty() && keys[size_t(m_products.back())].compare(keys[size_t(id)]) == 0)
            continue;
        m_products.push_back(id);
        m_records[size_t(id)].listed = true;
    }
}

// Files the receipts of the listed names. A read that fails ends the walk;
// the error is raised once the first product, whose receipts the walk was
// adding up when it met the failing record, has taken its records before it.
void StatementBuilder::walkReceipts(Query& q)
{
    FieldRef name(q, QStringLiteral("NCHTO"));
    FieldRef nkol(q, QStringLiteral("NKOL"));
    try {
        for (q.first(); !q.eof(); q.next()) {
            const int id = m_ids.find(name.get().asString());
            if (id < 0)
                continue;
            NameRecords& r = m_records[size_t(id)];
            if (!r.listed || r.receiptFailed)
                continue;  // not a product, or its sum stops at the record before
            auto quantity = capture<double>([&] { return nkol.get().asFloat(); });
            r.receiptFailed = bool(quantity.error);
            m_receiptQuantities.append(r.firstReceipt, r.lastReceipt, std::move(quantity));
        }
    } catch (const Error&) {
        m_receiptsWalkError = std::current_exception();
    }
}

// The running receipts sum: each accepted quantity is added and the sum is
// rounded to a whole number, halves to even; it must stay in the 32-bit range.
qint64 StatementBuilder::receiptsSum(const NameRecords& records)
{
    qint64 sum = 0;
    for (int k = records.firstReceipt; k >= 0; k = m_receiptQuantities.next[size_t(k)]) {
        const double s = double(sum) + m_receiptQuantities.values[size_t(k)].get();
        if (!(std::fabs(s) < 4.0e9))
            throw RangeError();
        const qint64 rounded = forms::roundHalfEven(s);
        if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max())
            throw RangeError();
        sum = rounded;
    }
    if (m_receiptsWalkError)
        std::rethrow_exception(m_receiptsWalkError);
    return sum;
}

// A quantity cell read as a real number; in the storekeeper's statement an
// empty cell counts as 0.
double StatementBuilder::quantity(int column, int row) const
{
    const QString& text = m_grid.cell(column, row);
    if (m_perStorekeeper && text.isEmpty())
        return 0;
    return forms::toReal(text);
}

QString generalForm(double number)
{
    // A whole number below 10^15 has all its digits in the general form and
    // no separator: written directly, as the general form writes it.
    if (number == 0)
        return QStringLiteral("0");  // never "-0"
    if (std::fabs(number) < 1e15 && number == std::trunc(number))
        return QString::number(qint64(number));
    return forms::general(number);
}

// The value cell of a price slot: its quantity cell times the price. In the
// storekeeper's statement an empty quantity gives an empty value.
void StatementBuilder::writeValue(int slot, qint64 price, int row)
{
    const int quantityColumn = StatementOpening + 2 * slot;
    const QString& text = m_grid.cell(quantityColumn, row);
    if (m_perStorekeeper && text.isEmpty()) {
        set(quantityColumn + 1, row, QString());
        return;
    }
    set(quantityColumn + 1, row, generalForm(forms::toReal(text) * double(price)));
}

// A priced record: every slot not priced yet takes its price and writes its
// value cell. A price of 0 leaves the slot open for the next record.
void StatementBuilder::priceSlots(std::array<qint64, 4>& priced, qint64 price, int row)
{
    for (int slot = 0; slot < 4; ++slot) {
        if (priced[size_t(slot)] == 0) {
            priced[size_t(slot)] = price;
            writeValue(slot, price, row);
        }
    }
}

void StatementBuilder::writeProductRow(int row, Query& receipts)
{
    const int id = m_products[size_t(row - 1)];
    const NameRecords& r = m_records[size_t(id)];
    const QString none = m_perStorekeeper ? QString() : QStringLiteral("0");

    set(StatementName, row, m_names[size_t(id)]);
    std::array<qint64, 4> priced{0, 0, 0, 0};

    // Opening balance: the quantity of the first balance card.
    set(StatementOpening, row, r.balance.present ? generalForm(r.balance.quantity.get()) : none);

    // Receipts: the sum over all receipt records.
    if (!m_receiptsWalked) {
        m_receiptsWalked = true;
        walkReceipts(receipts);
    }
    const qint64 sum = receiptsSum(r);
    set(StatementReceipts, row, m_perStorekeeper && sum == 0 ? QString() : forms::whole(sum));

    // Issues: the first issue record gives the quantity and prices the opening value.
    if (r.issue.present) {
        set(StatementIssues, row, generalForm(r.issue.quantity.get()));
        const qint64 price = r.issue.price.get();
        priced[0] = price;
        writeValue(0, price, row);
    } else {
        set(StatementIssues, row, QStringLiteral("0"));
    }

    // Closing balance.
    set(StatementClosing, row,
        generalForm(quantity(StatementOpening, row) + quantity(StatementReceipts, row)
                    - quantity(StatementIssues, row)));

    // Pricing: the first balance card, every handover, the first issue.
    if (r.balance.present)
        priceSlots(priced, r.balance.price.get(), row);
    for (int k = r.firstHandover; k >= 0; k = m_handoverPrices.next[size_t(k)])
        priceSlots(priced, m_handoverPrices.values[size_t(k)].get(), row);
    if (r.issue.present)
        priceSlots(priced, r.issue.price.get(), row);
}

// The totals row. Our own rule: the value cells are added exactly, whole and
// fractional alike, without a 32-bit limit, and each total is written in the
// shortest general form: a whole total as a whole number with all its digits,
// a fractional one to at most 15 significant digits like every other cell. A
// cell that is no number is an error; the storekeeper's statement skips its
// empty cells.
void StatementBuilder::writeTotals()
{
    const int totalsRow = productCount() + 1;
    m_grid.setRowCount(totalsRow + 1);
    set(StatementName, totalsRow, QStringLiteral("Итого:"));
    for (int column : {StatementOpeningValue, StatementReceiptsValue, StatementIssuesValue,
                       StatementClosingValue}) {
        ExactDecimalSum total;
        for (int row = 1; row < totalsRow; ++row) {
            const QString& text = m_grid.cell(column, row);
            if (m_perStorekeeper && text.isEmpty())
                continue;
            if (!total.add(text, m_separator))
                throw ConversionError(u'\'' + text + QStringLiteral("' is not a valid integer value"));
        }
        set(column, totalsRow, total.generalText(m_separator));
    }
}

} // namespace

void buildStatement(TextTable& grid, Query& q1, Query& q2, Query& q3, Query& q4,
                    std::optional<int> storekeeper)
{
    // No text of an earlier statement stays.
    grid.setColumnCount(StatementColumnCount);
    grid.clearRows(1);
    grid.setRow(0, statementHeaders());

    StatementBuilder builder(grid, storekeeper.has_value());
    run(q1, statementIssuesSql());
    builder.walkIssues(q1);
    run(q2, statementHandoversSql());
    builder.walkHandovers(q2);
    run(q3, statementBalancesSql(storekeeper));
    builder.walkBalances(q3);
    run(q4, statementReceiptsSql(storekeeper));

    builder.makeProductList();
    grid.setRowCount(builder.productCount() + 1);
    for (int row = 1; row <= builder.productCount(); ++row)
        builder.writeProductRow(row, q4);
    builder.writeTotals();

    q1.close();
    q2.close();
    q3.close();
    q4.close();
}

} // namespace sklad
