#include "statement.h"

#include "decimal.h"
#include "name_index.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/field_reads.h"
#include "data/query.h"
#include "data/services.h"
#include "data/string_table.h"
#include "data/tables.h"
#include "data/value.h"

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace sklad {

QStringList statementHeaders()
{
    return {QStringLiteral("Наименование ЧТО"), QStringLiteral("Остаток начальный"), QStringLiteral("Сумма нач.ост."),
            QStringLiteral("Приход"),           QStringLiteral("Сумма прихода"),     QStringLiteral("Расход"),
            QStringLiteral("Сумма расхода"),    QStringLiteral("Остаток выходной"),  QStringLiteral("Сумма вых.ост.")};
}

namespace {

QString storekeeperCondition(int storekeeper)
{
    return QStringLiteral(" where NKL = '") + QString::number(storekeeper) + u'\'';
}

}  // namespace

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
template <class T> struct Captured {
    T value{};
    std::exception_ptr error;
    T get() const
    {
        if (error)
            std::rethrow_exception(error);
        return value;
    }
};

template <class T, class Read> Captured<T> capture(Read&& read)
{
    Captured<T> c;
    try {
        c.value = read();
    } catch (const Error&) {
        c.error = std::current_exception();
    }
    return c;
}

// A number field of a walk's records, read as a real number, each distinct
// stored number converted once (FieldReads). A read that fails is not kept:
// its error names its own record.
class NumberField {
public:
    NumberField(Query& query, QString name) : m_field(query, std::move(name)) {}
    Captured<double> read()
    {
        return capture<double>([this] {
            if (!m_reads)
                m_reads.emplace(m_field.get());
            return m_reads->of([](const Field& field) { return field.asFloat(); });
        });
    }

private:
    FieldRef m_field;
    std::optional<FieldReads<double>> m_reads;
};

void run(Query& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.open();
}

// Runs a statement over one of the program's own tables. Before the first
// balance save there is no OSGP.DBF, before the first receipt no Prin.dbf:
// such a table counts as empty, and the query stays closed (false).
bool runOnOwnTable(Query& query, const QString& sql, QLatin1StringView file)
{
    query.close();
    query.setSql(sql);
    if (dbf::File::resolve(services().programFolder() + file).isEmpty())
        return false;
    query.open();
    return true;
}

// Starts fetching what the walks read and write of a name: those of a batch
// of records then wait for memory together instead of in turn.
template <class T> void prefetch(const std::vector<T>& byId, int id)
{
    if (size_t(id) < byId.size())
        sklad::prefetch(byId.data() + id);
}

// The record of each name that a rule takes, the first one in table order
// that the rule accepts: where it lies in its table's result and the number
// read of it (or the error the read gave); once folded, the same of each row.
class FirstTaken {
public:
    bool has(int id) const { return size_t(id) < m_positions.size() && m_positions[size_t(id)] != 0; }
    void fetch(int id) const { prefetch(m_positions, id); }
    // Files the record of name `id`, which has none yet.
    void file(int id, qint64 position, const Captured<double>& number)
    {
        if (size_t(id) >= m_positions.size()) {
            m_positions.resize(size_t(id) + 1, 0);
            m_numbers.resize(size_t(id) + 1);
        }
        m_positions[size_t(id)] = quint32(position);
        m_numbers[size_t(id)] = number.value;
        if (number.error)
            m_errors[id] = number.error;
    }
    // The number of the record taken for `id`, its error raised; none when
    // no record was taken.
    std::optional<double> numberOf(int id) const
    {
        if (!has(id))
            return std::nullopt;
        if (!m_errors.empty()) {
            const auto error = m_errors.find(id);
            if (error != m_errors.end())
                std::rethrow_exception(error->second);
        }
        return m_numbers[size_t(id)];
    }

    // Each name's record goes to its row, which keeps the first in table
    // order. A row's id is the smallest of its names' ids.
    void foldIntoRows(const NameIndex& names)
    {
        for (int id = 0; id < int(m_positions.size()); ++id) {
            const int row = names.group(id);
            if (row == id || !has(id) || (has(row) && m_positions[size_t(row)] < m_positions[size_t(id)]))
                continue;
            m_positions[size_t(row)] = m_positions[size_t(id)];
            m_numbers[size_t(row)] = m_numbers[size_t(id)];
            if (const auto error = m_errors.find(id); error != m_errors.end())
                m_errors[row] = error->second;
            else
                m_errors.erase(row);
        }
    }

private:
    std::vector<quint32> m_positions;  // by name id: the record's position, 0 for none
    std::vector<double> m_numbers;     // by name id
    std::map<int, std::exception_ptr> m_errors;
};

// The exact sums of one number over the records of each name (or of each
// row), and the error of the first record whose number could not be read.
// Most numbers have at most 4 digits after the point: their sums are kept as
// whole counts of 1/10000 in 64 bits, 8 bytes a name, so that the walk's
// accesses by name stay in the cache; a sum that leaves that form is kept
// apart as a Decimal.
class Sums {
public:
    void fetch(int id) const { prefetch(m_units, id); }
    void add(int id, qint64 position, const Captured<double>& number)
    {
        if (size_t(id) >= m_units.size())
            m_units.resize(size_t(id) + 1, 0);
        if (number.error)
            m_errors.try_emplace(id, position, number.error);
        else
            addTo(id, Decimal::fromDouble(number.value));
    }

    // Each name's sum goes to its row; the row keeps the error that comes
    // first in table order.
    void foldIntoRows(const NameIndex& names)
    {
        for (int id = 0; id < int(m_units.size()); ++id) {
            const int row = names.group(id);
            if (row == id)
                continue;
            addTo(row, valueOf(id));
            const auto error = m_errors.find(id);
            if (error == m_errors.end())
                continue;
            const auto [kept, added] = m_errors.try_emplace(row, error->second);
            if (!added && error->second.first < kept->second.first)
                kept->second = error->second;
        }
    }

    // The sum of `id`; the error of its first record that could not be read
    // is raised instead.
    Decimal sum(int id) const
    {
        if (!m_errors.empty()) {
            const auto error = m_errors.find(id);
            if (error != m_errors.end())
                std::rethrow_exception(error->second.second);
        }
        return size_t(id) < m_units.size() ? valueOf(id) : Decimal();
    }

private:
    static constexpr int Scale = 4;
    static constexpr long long Apart = std::numeric_limits<long long>::min();  // the sum is in m_apart

    void addTo(int id, const Decimal& number)
    {
        long long& units = m_units[size_t(id)];
        if (units != Apart) {
            long long sum;
            const std::optional<long long> added = number.unitsAt(Scale);
            if (added && !__builtin_add_overflow(units, *added, &sum) && sum != Apart) {
                units = sum;
                return;
            }
            m_apart[id] = Decimal::scaled(units, Scale);
            units = Apart;
        }
        m_apart[id] += number;
    }
    Decimal valueOf(int id) const
    {
        const long long units = m_units[size_t(id)];
        return units == Apart ? m_apart.at(id) : Decimal::scaled(units, Scale);
    }

    std::vector<long long> m_units;  // by id: the sum in 1/10000, or Apart
    std::map<int, Decimal> m_apart;
    std::map<int, std::pair<qint64, std::exception_ptr>> m_errors;
};

// The whole-number texts of the cells. Cells of the same small number share
// one text (a copied text is shared): most quantity cells are such, and a
// text of their own would cost each an allocation.
class WholeTexts {
public:
    static constexpr long long Range = 10000;
    // For |number| < Range.
    QString of(long long number)
    {
        QString& text = m_texts[size_t(number + Range)];
        if (text.isNull())
            text = forms::whole(number);
        return text;
    }

private:
    std::vector<QString> m_texts = std::vector<QString>(size_t(2 * Range));
};

// The statement computed in time linear in the records. Every table is walked
// once: the issues, handovers and balances as soon as they are open, filing
// what their records give by name; the names are then grouped into the rows
// and what each name got goes to its row; the receipts are walked when the
// first row needs them, straight into the rows. Each row takes of its records
// what a walk over the whole table in table order would take, so each cell,
// and each error, comes exactly as from a walk per product.
class StatementBuilder {
public:
    StatementBuilder(TextTable& grid, bool perStorekeeper)
        : m_grid(grid),
          m_perStorekeeper(perStorekeeper),
          m_separator(services().regional().decimalSeparator)
    {
    }

    void walkIssues(Query& q);
    void walkHandovers(Query& q);
    void walkBalances(Query& q);
    void makeProductList();
    int productCount() const { return int(m_products.size()); }
    // `receipts` is null when there is no receipts table.
    void writeProductRow(int row, Query* receipts);
    void writeTotals();
    // The price of each product row written, in the value form.
    QStringList takePrices() { return std::exchange(m_prices, {}); }

private:
    class NameReader;
    static constexpr size_t BatchSize = StoredNames::Batch::Size;
    template <class Take, class Fetch, class File>
    void walk(Query& q, StoredNames::Lookup lookup, Take take, Fetch fetch, File file, std::exception_ptr* walkError);
    template <class Visit>
    static void offerPrice(FirstTaken& prices, int id, qint64 position, NumberField& ocn, Visit& visit);
    void walkReceipts(Query* q);
    Decimal receiptsSum(int row) const;
    Decimal priceOf(int row) const;

    // The four quantity columns, each followed by its value column.
    enum Slot { OpeningSlot, ReceiptsSlot, IssuesSlot, ClosingSlot };
    QString cellText(const Decimal& shown);
    void writeQuantity(int slot, int row, const std::optional<Decimal>& quantity);
    void writeValue(int slot, int row, const Decimal& price);
    void set(int column, int row, const QString& text) { m_grid.setCell(column, row, text); }

    TextTable& m_grid;
    bool m_perStorekeeper;
    QChar m_separator;

    NameIndex m_names;
    std::map<QString, StoredNames> m_storedNames;  // by the decoding key of the tables' code pages
    // What the tables give, by name id; after makeProductList() by row.
    FirstTaken m_opening;         // the first balance record: its quantity
    FirstTaken m_balancePrices;   // the first balance, handover and issue record
    FirstTaken m_handoverPrices;  // whose price is not 0 (or cannot be read)
    FirstTaken m_issuePrices;
    Sums m_issued;
    std::optional<Sums> m_received;  // by row, once walked
    std::exception_ptr m_receiptsWalkError;
    std::vector<int> m_products;  // the product list: the rows' ids in list order

    // The row being written: its quantities (none for an empty cell) and
    // the totals of the value cells so far.
    std::array<std::optional<Decimal>, 4> m_quantities;
    std::array<Decimal, 4> m_values;  // the row's value cells (0 for an empty one)
    std::array<Decimal, 4> m_totals;
    QStringList m_prices;
    WholeTexts m_wholeTexts;
};

// The product names of a walk's records as name ids (or rows), a batch of
// records at a time (StoredNames::Batch). The field is looked up at the first
// record, like every field (FieldRef); its bytes go through the StoredNames
// of its table's code page.
class StatementBuilder::NameReader {
public:
    NameReader(StatementBuilder& builder, Query& q, StoredNames::Lookup lookup)
        : m_builder(builder),
          m_field(q, tables::field::NCHTO),
          m_lookup(lookup)
    {
    }
    // Takes the name of the current record; returns its place in the batch.
    size_t take()
    {
        const Field& field = m_field.get();
        if (!m_batch) {
            StoredNames& names =
                m_builder.m_storedNames.try_emplace(field.decodingKey(), m_builder.m_names).first->second;
            m_batch.emplace(names, m_lookup);
        }
        m_batch->take(field);
        return size_t(m_batch->size() - 1);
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
    StoredNames::Lookup m_lookup;
    std::optional<StoredNames::Batch> m_batch;
};

// Walks the records of `q` in table order, a batch at a time. At each record
// `take(k)` reads what every record gives into place k of the batch; once
// the batch's names are found, `fetch(id)` starts fetching what is kept of
// each name, then `file(id, position, k, visit)` files each record under its
// name id (or row), `visit()` making the record current again for what is
// read of some records only. With `walkError`, an error
// that ends the walk is kept there once the records before it are filed;
// without, it is thrown.
template <class Take, class Fetch, class File>
void StatementBuilder::walk(Query& q, StoredNames::Lookup lookup, Take take, Fetch fetch, File file,
                            std::exception_ptr* walkError)
{
    NameReader names(*this, q, lookup);
    std::array<qint64, BatchSize> positions{};
    auto fileBatch = [&] {
        const std::span<const int> ids = names.resolve();
        if (ids.empty())
            return;
        for (const int id : ids)
            fetch(id);
        for (size_t k = 0; k < ids.size(); ++k) {
            auto visit = [&] {
                if (q.recNo() == positions[k])
                    return;
                q.setRecNo(positions[k]);
                names.reread();  // may read the file again; what fails there ends the walk
            };
            file(ids[k], positions[k], k, visit);
        }
        const qint64 last = positions[ids.size() - 1];
        if (q.recNo() != last)
            q.setRecNo(last);
    };
    try {
        for (q.first(); !q.eof(); q.next()) {
            const size_t k = names.take();
            positions[k] = q.recNo();
            take(k);
            if (names.full())
                fileBatch();
        }
    } catch (const Error&) {
        if (!walkError)
            throw;
        *walkError = std::current_exception();
    }
    fileBatch();
    if (!q.eof())
        q.next();  // past the last record again, where the walk ended
}

// The price of a record of name `id` while the name has none: a price of 0
// leaves it to the name's next record; a price that cannot be read is the
// name's, its error raised when the row is priced.
template <class Visit>
void StatementBuilder::offerPrice(FirstTaken& prices, int id, qint64 position, NumberField& ocn, Visit& visit)
{
    if (prices.has(id))
        return;
    visit();
    const Captured<double> price = ocn.read();
    if (price.error || price.value != 0)
        prices.file(id, position, price);
}

// Issues: every quantity counts; the first price.
void StatementBuilder::walkIssues(Query& q)
{
    NumberField kol(q, tables::field::KOL);
    NumberField ocn(q, tables::field::OCN);
    std::array<Captured<double>, BatchSize> quantities;
    walk(
        q, StoredNames::Lookup::AddNames, [&](size_t k) { quantities[k] = kol.read(); },
        [&](int id) {
            m_issued.fetch(id);
            m_issuePrices.fetch(id);
        },
        [&](int id, qint64 position, size_t k, auto& visit) {
            m_issued.add(id, position, quantities[k]);
            offerPrice(m_issuePrices, id, position, ocn, visit);
        },
        nullptr);
}

// Handovers: only the price.
void StatementBuilder::walkHandovers(Query& q)
{
    NumberField ocn(q, tables::field::OCN);
    walk(
        q, StoredNames::Lookup::AddNames, [](size_t) {}, [&](int id) { m_handoverPrices.fetch(id); },
        [&](int id, qint64 position, size_t, auto& visit) { offerPrice(m_handoverPrices, id, position, ocn, visit); },
        nullptr);
}

// Balances: the first card's quantity; the first price.
void StatementBuilder::walkBalances(Query& q)
{
    NumberField ost(q, tables::field::OST);
    NumberField ocn(q, tables::field::OCN);
    walk(
        q, StoredNames::Lookup::AddNames, [](size_t) {},
        [&](int id) {
            m_opening.fetch(id);
            m_balancePrices.fetch(id);
        },
        [&](int id, qint64 position, size_t, auto& visit) {
            if (!m_opening.has(id)) {
                visit();
                m_opening.file(id, position, ost.read());
            }
            offerPrice(m_balancePrices, id, position, ocn, visit);
        },
        nullptr);
}

// The names grouped into the rows, in the collation's order ignoring letter
// case; what each name got goes to its row.
void StatementBuilder::makeProductList()
{
    m_products = m_names.groupIgnoringCase();
    for (FirstTaken* taken : {&m_opening, &m_balancePrices, &m_handoverPrices, &m_issuePrices})
        taken->foldIntoRows(m_names);
    m_issued.foldIntoRows(m_names);
}

// Adds up the receipts of each row. A read that fails ends the walk; the
// error is raised once the first product, whose receipts the walk was adding
// up when it met the failing record, has raised an error of its own records
// before it.
void StatementBuilder::walkReceipts(Query* q)
{
    m_received.emplace();
    if (!q)
        return;
    NumberField nkol(*q, tables::field::NKOL);
    std::array<Captured<double>, BatchSize> quantities;
    walk(
        *q, StoredNames::Lookup::Rows, [&](size_t k) { quantities[k] = nkol.read(); },
        [&](int row) { m_received->fetch(row); },
        [&](int row, qint64 position, size_t k, auto&) {
            if (row >= 0)
                m_received->add(row, position, quantities[k]);
        },
        &m_receiptsWalkError);
}

// The receipts sum of a row, or the error that stopped it: its own first,
// then the one that ended the walk.
Decimal StatementBuilder::receiptsSum(int row) const
{
    Decimal sum = m_received->sum(row);
    if (m_receiptsWalkError)
        std::rethrow_exception(m_receiptsWalkError);
    return sum;
}

// The row's price: its first balance record's, else its first handover's,
// else its first issue's, a price of 0 leaving it to the next; 0 for none.
Decimal StatementBuilder::priceOf(int row) const
{
    for (const FirstTaken* prices : {&m_balancePrices, &m_handoverPrices, &m_issuePrices}) {
        if (const std::optional<double> price = prices->numberOf(row))
            return Decimal::fromDouble(*price);
    }
    return Decimal();
}

// The text of a number already rounded for its cell.
QString StatementBuilder::cellText(const Decimal& shown)
{
    if (const std::optional<long long> whole = shown.wholeWithin(WholeTexts::Range))
        return m_wholeTexts.of(*whole);
    return shown.text(m_separator);
}

// A quantity cell, every digit of it; none leaves it empty (the storekeeper's statement).
void StatementBuilder::writeQuantity(int slot, int row, const std::optional<Decimal>& quantity)
{
    m_quantities[size_t(slot)] = quantity;
    if (quantity)
        set(StatementOpening + 2 * slot, row, cellText(*quantity));
}

// The value cell of a quantity: the quantity times the price rounded to
// kopecks, a half up; the closing value is the
// opening value plus the receipts' minus the issues' as written, so the row
// balances on paper. The totals add the cells as written. An empty quantity
// leaves its value empty (and counts as 0 in the closing value).
void StatementBuilder::writeValue(int slot, int row, const Decimal& price)
{
    const std::optional<Decimal>& quantity = m_quantities[size_t(slot)];
    Decimal value;
    if (slot == ClosingSlot)
        value = m_values[OpeningSlot] + m_values[ReceiptsSlot] - m_values[IssuesSlot];
    else if (quantity)
        value = (*quantity * price).roundedTo(2);
    m_values[size_t(slot)] = value;
    if (!quantity)
        return;
    m_totals[size_t(slot)] += value;
    set(StatementOpeningValue + 2 * slot, row, cellText(value));
}

void StatementBuilder::writeProductRow(int row, Query* receipts)
{
    const int id = m_products[size_t(row - 1)];
    set(StatementName, row, m_names.text(id));

    // Opening balance: the quantity of the first balance card.
    std::optional<Decimal> opening;
    if (const std::optional<double> quantity = m_opening.numberOf(id))
        opening = Decimal::fromDouble(*quantity);
    else if (!m_perStorekeeper)
        opening = Decimal();
    writeQuantity(OpeningSlot, row, opening);

    // Receipts: the sum over all receipt records.
    if (!m_received)
        walkReceipts(receipts);
    std::optional<Decimal> received = receiptsSum(id);
    if (m_perStorekeeper && received->isZero())
        received.reset();
    writeQuantity(ReceiptsSlot, row, received);

    // Issues: the sum over all issue records.
    const Decimal issued = m_issued.sum(id);
    writeQuantity(IssuesSlot, row, issued);

    // Closing balance; an empty cell counts as 0.
    writeQuantity(ClosingSlot, row, opening.value_or(Decimal()) + received.value_or(Decimal()) - issued);

    // The four values at the row's one price.
    const Decimal price = priceOf(id);
    m_prices.push_back(cellText(price));
    for (int slot = OpeningSlot; slot <= ClosingSlot; ++slot)
        writeValue(slot, row, price);
}

// The totals row: the sums of the value cells.
void StatementBuilder::writeTotals()
{
    const int totalsRow = productCount() + 1;
    m_grid.setRowCount(totalsRow + 1);
    set(StatementName, totalsRow, QStringLiteral("Итого:"));
    for (int slot = OpeningSlot; slot <= ClosingSlot; ++slot)
        set(StatementOpeningValue + 2 * slot, totalsRow, m_totals[size_t(slot)].text(m_separator));
}

}  // namespace

void buildStatement(TextTable& grid, Query& q1, Query& q2, Query& q3, Query& q4, std::optional<int> storekeeper)
{
    QStringList prices;
    buildStatement(grid, q1, q2, q3, q4, storekeeper, prices);
}

void buildStatement(TextTable& grid, Query& q1, Query& q2, Query& q3, Query& q4, std::optional<int> storekeeper,
                    QStringList& prices)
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
    if (runOnOwnTable(q3, statementBalancesSql(storekeeper), tables::balancesFile))
        builder.walkBalances(q3);
    const bool receipts = runOnOwnTable(q4, statementReceiptsSql(storekeeper), tables::receiptsFile);

    builder.makeProductList();
    grid.setRowCount(builder.productCount() + 1);
    for (int row = 1; row <= builder.productCount(); ++row)
        builder.writeProductRow(row, receipts ? &q4 : nullptr);
    builder.writeTotals();
    prices = builder.takePrices();

    q1.close();
    q2.close();
    q3.close();
    q4.close();
}

}  // namespace sklad
