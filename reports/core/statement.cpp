#include "statement.h"

#include "exactsum.h"
#include "names.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <span>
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

// The first record of a name in the issues or in the balances: its quantity
// and its price.
struct FirstRecord {
    Captured<double> quantity;
    Captured<qint64> price;
};

// The first record of each name in one table.
class FirstRecords {
public:
    bool has(int id) const { return size_t(id) < m_filed.size() && m_filed[size_t(id)]; }
    void file(int id, FirstRecord record)
    {
        if (size_t(id) >= m_filed.size()) {
            m_filed.resize(size_t(id) + 1);
            m_index.resize(size_t(id) + 1);
        }
        m_filed[size_t(id)] = true;
        m_index[size_t(id)] = int(m_records.size());
        m_records.push_back(std::move(record));
    }
    const FirstRecord* of(int id) const { return has(id) ? &m_records[size_t(m_index[size_t(id)])] : nullptr; }

private:
    std::vector<bool> m_filed;  // by name id, a bit each: the walk's test stays in the cache
    std::vector<int> m_index;   // by name id: its record in m_records
    std::vector<FirstRecord> m_records;
};

// What the handover records of each name do to its price slots, in table
// order. A price that is not 0 prices every slot still open, so after the
// first one the records only count if they cannot be read; a price of 0
// before it writes the open value cells as 0, the same cells for each such
// record.
class HandoverPrices {
public:
    // Whether no later record of name `id` counts: one could not be read.
    bool failed(int id) const { return stateOf(id) & Failed; }
    // The next record of name `id`, by its price.
    void add(int id, const Captured<qint64>& price)
    {
        if (size_t(id) >= m_state.size()) {
            m_state.resize(size_t(id) + 1);
            m_prices.resize(size_t(id) + 1);
        }
        uint8_t& state = m_state[size_t(id)];
        if (price.error) {
            state |= Failed;
            m_errors.emplace(id, price.error);
        } else if (!(state & Priced)) {
            if (price.value == 0) {
                state |= Zero;
            } else {
                state |= Priced;
                m_prices[size_t(id)] = price.value;
            }
        }
    }

    // A price of 0 came before the first other one (or there is none).
    bool zero(int id) const { return stateOf(id) & Zero; }
    // The first price that is not 0; 0 for none.
    qint64 price(int id) const { return stateOf(id) & Priced ? m_prices[size_t(id)] : 0; }
    // The error of the first record that could not be read, or null.
    std::exception_ptr error(int id) const
    {
        const auto it = m_errors.find(id);
        return it == m_errors.end() ? nullptr : it->second;
    }

private:
    enum : uint8_t { Zero = 1, Priced = 2, Failed = 4 };
    uint8_t stateOf(int id) const { return size_t(id) < m_state.size() ? m_state[size_t(id)] : 0; }

    std::vector<uint8_t> m_state;  // by name id, a byte each: the walk's test stays in the cache
    std::vector<qint64> m_prices;  // by name id
    std::map<int, std::exception_ptr> m_errors;
};

// The running receipts sum after one more accepted quantity: rounded to a
// whole number, halves to even; nullopt beyond the 32-bit range.
std::optional<qint32> addedReceipt(qint32 sum, double quantity)
{
    const double s = double(sum) + quantity;
    if (!(std::fabs(s) < 4.0e9))
        return std::nullopt;
    const qint64 rounded = forms::roundHalfEven(s);
    if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(rounded);
}

// The running receipts sums of the listed names, each added up in table order
// up to its first record that cannot be read or takes the sum beyond the
// 32-bit range.
class ReceiptSums {
public:
    explicit ReceiptSums(const NameIndex& names)
        : m_state(size_t(names.count())), m_sums(size_t(names.count()))
    {
        for (int id = 0; id < names.count(); ++id)
            m_state[size_t(id)] = names.group(id) == id ? Listed : 0;
    }

    // Whether the next record of name `id` counts: the name is the listed
    // spelling, and none of its records failed.
    bool counts(int id) const { return id >= 0 && m_state[size_t(id)] == Listed; }
    // The next record of name `id`, by its accepted quantity.
    void add(int id, const Captured<double>& quantity)
    {
        const std::optional<qint32> sum =
            quantity.error ? std::nullopt : addedReceipt(m_sums[size_t(id)], quantity.value);
        if (sum) {
            m_sums[size_t(id)] = *sum;
            return;
        }
        m_state[size_t(id)] |= Failed;
        m_errors.emplace(id, quantity.error ? quantity.error : std::make_exception_ptr(RangeError()));
    }

    // The sum of name `id`; the error of the record that stopped it is raised.
    qint32 sum(int id) const
    {
        const auto it = m_errors.find(id);
        if (it != m_errors.end())
            std::rethrow_exception(it->second);
        return m_sums[size_t(id)];
    }

private:
    enum : uint8_t { Listed = 1, Failed = 2 };
    std::vector<uint8_t> m_state;  // by name id, a byte each: the walk's test stays in the cache
    std::vector<qint32> m_sums;    // by name id
    std::map<int, std::exception_ptr> m_errors;
};

// The whole-number form of the cells. Cells of the same small number share
// one text (a copied text is shared): most quantity cells are such, and a
// text of their own would cost each an allocation.
class WholeTexts {
public:
    QString of(qint64 number)
    {
        if (number <= -Range || number >= Range)
            return forms::whole(number);
        QString& text = m_texts[size_t(number + Range)];
        if (text.isNull())
            text = forms::whole(number);
        return text;
    }

private:
    static constexpr qint64 Range = 10000;
    std::vector<QString> m_texts = std::vector<QString>(size_t(2 * Range));
};

// The statement computed in time linear in the records. Every table is walked
// once: the issues, handovers and balances as soon as they are open, the
// receipts when the first product needs them. Each walk files what its
// records give by exact name; then each product's row is written from its own
// records, taken in the order in which a walk over the whole table meets
// them, so each cell, and each error, comes exactly as from a walk per
// product.
class StatementBuilder {
public:
    StatementBuilder(TextTable& grid, bool perStorekeeper)
        : m_grid(grid), m_perStorekeeper(perStorekeeper),
          m_separator(services().regional().decimalSeparator)
    {
    }

    void walkIssues(Query& q) { walkFirstRecords(q, tables::field::KOL, m_issues); }
    void walkHandovers(Query& q);
    void walkBalances(Query& q) { walkFirstRecords(q, tables::field::OST, m_balances); }
    void makeProductList();
    int productCount() const { return int(m_products.size()); }
    void writeProductRow(int row, Query& receipts);
    void writeTotals();

private:
    class NameReader;
    void walkFirstRecords(Query& q, QLatin1StringView quantityField, FirstRecords& first);
    void walkReceipts(Query& q);
    template <class T, class Read, class File>
    void walkNumbers(Query& q, StoredNames::Unknown unknown, QLatin1StringView numberField, Read read, File file,
                     std::exception_ptr* walkError);
    qint64 receiptsSum(int id) const;
    // The four price slots, each a quantity column and its value column.
    enum Slot { OpeningSlot, ReceiptsSlot, IssuesSlot, ClosingSlot };
    // A quantity cell of the row being written and the number it reads as.
    struct QuantityCell {
        bool written = false;  // the storekeeper's statement leaves some empty
        double value = 0;
    };
    QString generalForm(double number);
    void writeQuantity(int slot, int row, const QString& text, double value);
    void writeQuantity(int slot, int row, double number);
    double quantity(int slot) const;
    void writeValue(int slot, qint64 price, int row);
    void priceSlots(std::array<qint64, 4>& priced, qint64 price, int row);
    void set(int column, int row, const QString& text) { m_grid.setCell(column, row, text); }

    TextTable& m_grid;
    bool m_perStorekeeper;
    QChar m_separator;

    NameIndex m_names;
    std::map<QString, StoredNames> m_storedNames;  // by the decoding key of the tables' code pages
    // What each table gives for each name, by name id.
    FirstRecords m_issues;
    HandoverPrices m_handovers;
    FirstRecords m_balances;
    std::optional<ReceiptSums> m_receipts;
    std::vector<int> m_products;  // the product list: name ids in list order
    std::array<QuantityCell, 4> m_quantities;  // by slot
    WholeTexts m_wholeTexts;

    std::exception_ptr m_receiptsWalkError;
};

// The product names of a walk's records as name ids, a batch of records at a
// time (StoredNames::Batch). The field is looked up at the first record, like
// every field (FieldRef); its bytes go through the StoredNames of its table's
// code page.
class StatementBuilder::NameReader {
public:
    static constexpr int BatchSize = StoredNames::Batch::Size;

    NameReader(StatementBuilder& builder, Query& q, StoredNames::Unknown unknown)
        : m_builder(builder), m_field(q, tables::field::NCHTO), m_unknown(unknown)
    {
    }
    // Takes the name of the current record; returns its place in the batch.
    int take()
    {
        const Field& field = m_field.get();
        if (!m_batch) {
            StoredNames& names =
                m_builder.m_storedNames.try_emplace(field.decodingKey(), m_builder.m_names).first->second;
            m_batch.emplace(names, m_unknown);
        }
        m_batch->take(field);
        return m_batch->size() - 1;
    }
    bool full() const { return m_batch && m_batch->full(); }
    // Reads the current record's name field again, for a walk that goes back
    // to a record: a read that fails (a lock held by another program, a file
    // cut short) fails here, not in a read whose error waits for its row.
    void reread() { m_field.get().isNull(); }
    // The ids of the names taken since the last call, in order.
    std::span<const int> resolve() { return m_batch ? m_batch->resolve() : std::span<const int>(); }

private:
    StatementBuilder& m_builder;
    FieldRef m_field;
    StoredNames::Unknown m_unknown;
    std::optional<StoredNames::Batch> m_batch;
};

// Files the first record of each name: its quantity and its price. The
// names are found a batch of records after they are read; the walk then
// goes back to the records that are the first of their name, to read them.
void StatementBuilder::walkFirstRecords(Query& q, QLatin1StringView quantityField, FirstRecords& first)
{
    NameReader names(*this, q, StoredNames::Unknown::Add);
    FieldRef quantity(q, quantityField);
    FieldRef ocn(q, tables::field::OCN);
    std::array<qint64, NameReader::BatchSize> positions;
    auto file = [&] {
        const std::span<const int> ids = names.resolve();
        bool moved = false;
        for (size_t k = 0; k < ids.size(); ++k) {
            if (first.has(ids[k]))
                continue;
            q.setRecNo(positions[k]);
            moved = true;
            names.reread();  // may read the file again; what fails there ends the walk
            first.file(ids[k], {capture<double>([&] { return quantity.get().asFloat(); }),
                                capture<qint64>([&] { return ocn.get().asInteger(); })});
        }
        if (moved)
            q.setRecNo(positions[ids.size() - 1]);
    };
    for (q.first(); !q.eof(); q.next()) {
        const int k = names.take();
        positions[size_t(k)] = q.recNo();
        if (names.full())
            file();
    }
    file();
    if (!q.eof())
        q.next();  // past the last record again, where the walk ended
}

// Walks the records of `q`, each by its name id and one number of it, the
// field `numberField` read by `read` (its error kept): `file(id, number)` in
// table order, a batch of records at a time. With `walkError`, an error that
// ends the walk is kept there once the records before it are filed; without,
// it is thrown.
template <class T, class Read, class File>
void StatementBuilder::walkNumbers(Query& q, StoredNames::Unknown unknown, QLatin1StringView numberField, Read read,
                                   File file, std::exception_ptr* walkError)
{
    NameReader names(*this, q, unknown);
    FieldRef number(q, numberField);
    std::array<Captured<T>, NameReader::BatchSize> numbers;
    auto fileBatch = [&] {
        const std::span<const int> ids = names.resolve();
        for (size_t k = 0; k < ids.size(); ++k)
            file(ids[k], numbers[k]);
    };
    try {
        for (q.first(); !q.eof(); q.next()) {
            const int k = names.take();
            numbers[size_t(k)] = capture<T>([&] { return read(number.get()); });
            if (names.full())
                fileBatch();
        }
    } catch (const Error&) {
        if (!walkError)
            throw;
        *walkError = std::current_exception();
    }
    fileBatch();
}

void StatementBuilder::walkHandovers(Query& q)
{
    walkNumbers<qint64>(
        q, StoredNames::Unknown::Add, tables::field::OCN, [](const Field& ocn) { return ocn.asInteger(); },
        [&](int id, const Captured<qint64>& price) {
            if (!m_handovers.failed(id))  // else the pricing pass stops before this record
                m_handovers.add(id, price);
        },
        nullptr);
}

// The names ordered ignoring letter case by the Russian collation; of names
// equal but for letter case only the one met first (issues, then handovers,
// then balances) is listed.
void StatementBuilder::makeProductList()
{
    m_products = m_names.groupIgnoringCase();
}

// Adds up the receipts of the listed names. A read that fails ends the walk;
// the error is raised once the first product, whose receipts the walk was
// adding up when it met the failing record, has taken its records before it.
void StatementBuilder::walkReceipts(Query& q)
{
    m_receipts.emplace(m_names);
    walkNumbers<double>(
        q, StoredNames::Unknown::Skip, tables::field::NKOL, [](const Field& nkol) { return nkol.asFloat(); },
        [&](int id, const Captured<double>& quantity) {
            if (m_receipts->counts(id))
                m_receipts->add(id, quantity);
        },
        &m_receiptsWalkError);
}

// The receipts sum of a name, or the error that stopped it: its own first,
// then the one that ended the walk.
qint64 StatementBuilder::receiptsSum(int id) const
{
    const qint64 sum = m_receipts->sum(id);
    if (m_receiptsWalkError)
        std::rethrow_exception(m_receiptsWalkError);
    return sum;
}

// Whether the general form writes `number` with all its digits and no
// separator: a whole number below 10^15.
bool writtenWhole(double number)
{
    return std::fabs(number) < 1e15 && number == std::trunc(number);
}

QString StatementBuilder::generalForm(double number)
{
    if (writtenWhole(number))
        return m_wholeTexts.of(qint64(number));  // 0 too, never "-0"
    return forms::general(number);
}

// The number that a cell written as generalForm(number) reads as: a whole
// number reads as itself; any other text, rounded to 15 digits, is read back.
double readBack(double number, const QString& text)
{
    if (number == 0)
        return 0;  // written "0", never "-0"
    return writtenWhole(number) ? number : forms::toReal(text);
}

void StatementBuilder::writeQuantity(int slot, int row, const QString& text, double value)
{
    m_quantities[size_t(slot)] = {true, value};
    set(StatementOpening + 2 * slot, row, text);
}

void StatementBuilder::writeQuantity(int slot, int row, double number)
{
    const QString text = generalForm(number);
    writeQuantity(slot, row, text, readBack(number, text));
}

// A quantity cell's number; in the storekeeper's statement an empty cell
// counts as 0.
double StatementBuilder::quantity(int slot) const
{
    return m_quantities[size_t(slot)].value;
}

// The value cell of a price slot: its quantity cell times the price. In the
// storekeeper's statement an empty quantity gives an empty value.
void StatementBuilder::writeValue(int slot, qint64 price, int row)
{
    const QuantityCell& q = m_quantities[size_t(slot)];
    set(StatementOpeningValue + 2 * slot, row, q.written ? generalForm(q.value * double(price)) : QString());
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
    const FirstRecord* balance = m_balances.of(id);
    const FirstRecord* issue = m_issues.of(id);

    set(StatementName, row, m_names.text(id));
    m_quantities.fill(QuantityCell{});
    std::array<qint64, 4> priced{0, 0, 0, 0};

    // Opening balance: the quantity of the first balance card.
    if (balance)
        writeQuantity(OpeningSlot, row, balance->quantity.get());
    else if (!m_perStorekeeper)
        writeQuantity(OpeningSlot, row, QStringLiteral("0"), 0);

    // Receipts: the sum over all receipt records.
    if (!m_receipts)
        walkReceipts(receipts);
    const qint64 sum = receiptsSum(id);
    if (!(m_perStorekeeper && sum == 0))
        writeQuantity(ReceiptsSlot, row, m_wholeTexts.of(sum), double(sum));

    // Issues: the first issue record gives the quantity and prices the opening value.
    if (issue) {
        writeQuantity(IssuesSlot, row, issue->quantity.get());
        const qint64 price = issue->price.get();
        priced[OpeningSlot] = price;
        writeValue(OpeningSlot, price, row);
    } else {
        writeQuantity(IssuesSlot, row, QStringLiteral("0"), 0);
    }

    // Closing balance.
    writeQuantity(ClosingSlot, row, quantity(OpeningSlot) + quantity(ReceiptsSlot) - quantity(IssuesSlot));

    // Pricing: the first balance card, every handover, the first issue.
    if (balance)
        priceSlots(priced, balance->price.get(), row);
    if (m_handovers.zero(id))
        priceSlots(priced, 0, row);
    if (const qint64 price = m_handovers.price(id))
        priceSlots(priced, price, row);
    if (const std::exception_ptr error = m_handovers.error(id))
        std::rethrow_exception(error);
    if (issue)
        priceSlots(priced, issue->price.get(), row);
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
    // Row after row, the four columns at once (the cells of a row lie
    // together); each column keeps the first cell that is no number, raised
    // when that column's turn comes, as when the columns are added in turn.
    constexpr std::array<int, 4> columns{StatementOpeningValue, StatementReceiptsValue, StatementIssuesValue,
                                         StatementClosingValue};
    std::array<ExactDecimalSum, 4> totals;
    std::array<std::optional<QString>, 4> refused;
    for (int row = 1; row < totalsRow; ++row) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const QString& text = m_grid.cell(columns[c], row);
            if ((m_perStorekeeper && text.isEmpty()) || refused[c])
                continue;
            if (!totals[c].add(text, m_separator))
                refused[c] = text;
        }
    }
    for (size_t c = 0; c < columns.size(); ++c) {
        if (refused[c])
            throw ConversionError(u'\'' + *refused[c] + QStringLiteral("' is not a valid integer value"));
        set(columns[c], totalsRow, totals[c].generalText(m_separator));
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
