#include "receipts/core/receipt_index.h"

#include "data/query.h"
#include "data/tables.h"

#include <algorithm>
#include <bit>

namespace sklad::receipts {

namespace {

namespace field = tables::field;

// Runs a read; an error is kept to be reported where a walk would meet it.
template <class T, class Read>
T readKeeping(Read read, std::exception_ptr& error)
{
    try {
        return read();
    } catch (...) {
        error = std::current_exception();
        return T{};
    }
}

// Keeps the first error met: the one at the smaller position.
void keepFirst(qint64& at, std::exception_ptr& kept, qint64 position, std::exception_ptr error)
{
    if (error && (at < 0 || position < at)) {
        at = position;
        kept = std::move(error);
    }
}

// Walks the receipts from the current record (the first), handing `visit`
// each record's 1-based position and NCHTO. The walk stops at the first name
// that cannot be read, as any walk that looks for a name would; its error is
// kept in `unreadable` and its position returned (-1 when every name reads).
template <class Visit>
qint64 walkNames(Dataset& receipts, Field& name, std::exception_ptr& unreadable, Visit visit)
{
    for (qint64 position = 1; !receipts.eof(); ++position, receipts.next()) {
        std::exception_ptr error;
        const QString text = readKeeping<QString>([&] { return name.asString(); }, error);
        if (error) {
            unreadable = error;
            return position;
        }
        visit(position, text);
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------- AcceptedSums

AcceptedSums::AcceptedSums(Dataset& receipts)
{
    receipts.first();
    Field name = receipts.fieldByName(field::NCHTO);
    Field nakl = receipts.fieldByName(field::NAKL);
    Field nkol = receipts.fieldByName(field::NKOL);
    m_unreadableAt = walkNames(receipts, name, m_unreadable, [&](qint64 position, const QString& text) {
        Product& product = m_byName[text];
        std::exception_ptr error;
        const qint64 number = readKeeping<qint64>([&] { return nakl.asInteger(); }, error);
        if (error) {
            keepFirst(product.errorAt, product.error, position, error);
            return;
        }
        Group& group = product.byNakl[number];
        const qint64 quantity = readKeeping<qint64>([&] { return nkol.asInteger(); }, error);
        keepFirst(group.errorAt, group.error, position, error);
        if (group.running.empty())
            group.running.push_back(0);
        group.positions.push_back(position);
        group.running.push_back(group.running.back() + quantity);
    });
}

qint64 AcceptedSums::sum(const QString& name, const std::function<qint64()>& nakl) const
{
    // Where a walk for this product would stop with an error, if anywhere.
    qint64 stopAt = m_unreadableAt;
    std::exception_ptr stop = m_unreadable;
    const auto product = m_byName.constFind(name);
    qint64 total = 0;
    if (product != m_byName.constEnd()) {
        keepFirst(stopAt, stop, product->errorAt, product->error);
        const auto group = product->byNakl.constFind(nakl());
        if (group != product->byNakl.constEnd()) {
            keepFirst(stopAt, stop, group->errorAt, group->error);
            // The receipts of the group met before the walk stops.
            const auto end = stopAt < 0 ? group->positions.end()
                                        : std::lower_bound(group->positions.begin(), group->positions.end(), stopAt);
            total = group->running[size_t(end - group->positions.begin())];
        }
    }
    if (stop)
        std::rethrow_exception(stop);
    return total;
}

// ---------------------------------------------------------------- ProductTotals

ProductTotals::ProductTotals(Dataset& receipts)
{
    receipts.first();
    Field name = receipts.fieldByName(field::NCHTO);
    Field nkol = receipts.fieldByName(field::NKOL);
    m_unreadableAt = walkNames(receipts, name, m_unreadable, [&](qint64 position, const QString& text) {
        Total& total = m_byName[text];
        if (total.error)
            return;
        std::exception_ptr error;
        const qint64 quantity = readKeeping<qint64>([&] { return nkol.asInteger(); }, error);
        keepFirst(total.errorAt, total.error, position, error);
        total.sum += quantity;
    });
}

qint64 ProductTotals::total(const QString& name) const
{
    qint64 stopAt = m_unreadableAt;
    std::exception_ptr stop = m_unreadable;
    const auto it = m_byName.constFind(name);
    if (it != m_byName.constEnd())
        keepFirst(stopAt, stop, it->errorAt, it->error);
    if (stop)
        std::rethrow_exception(stop);
    return it == m_byName.constEnd() ? 0 : it->sum;
}

// ---------------------------------------------------------------- ReceiptKeys

ReceiptKeys::ReceiptKeys(Dataset& receipts)
{
    receipts.first();
    Field name = receipts.fieldByName(field::NCHTO);
    Field date = receipts.fieldByName(field::DOST);
    Field storekeeper = receipts.fieldByName(field::NKL);
    walkNames(receipts, name, m_unreadable, [&](qint64 position, const QString& text) {
        if (m_unreadableByName.contains(text))
            return;
        std::exception_ptr error;
        const QDate day = readKeeping<QDate>([&] { return date.asDate(); }, error);
        const qint64 number = error ? 0 : readKeeping<qint64>([&] { return storekeeper.asInteger(); }, error);
        if (error) {
            m_unreadableByName.insert(text, error);
            return;
        }
        m_last.insert(keyOf(text, day, number), position);
    });
}

QString ReceiptKeys::keyOf(const QString& name, QDate date, qint64 storekeeper)
{
    // A separator no name holds keeps the parts apart.
    return name + QChar(0x1F) + QString::number(date.toJulianDay()) + QChar(0x1F) + QString::number(storekeeper);
}

qint64 ReceiptKeys::find(const QString& name, QDate date, qint64 storekeeper) const
{
    if (m_unreadable)
        std::rethrow_exception(m_unreadable);
    if (const auto bad = m_unreadableByName.constFind(name); bad != m_unreadableByName.constEnd())
        std::rethrow_exception(*bad);
    return m_last.value(keyOf(name, date, storekeeper), 0);
}

void ReceiptKeys::add(const QString& name, QDate date, qint64 storekeeper, qint64 position)
{
    qint64& last = m_last[keyOf(name, date, storekeeper)];
    last = std::max(last, position);
}

// ---------------------------------------------------------------- FirstHandover

QString FirstHandover::Found::quantity() const
{
    if (m_quantityError)
        std::rethrow_exception(m_quantityError);
    return m_quantity;
}

double FirstHandover::Found::price() const
{
    if (m_priceError)
        std::rethrow_exception(m_priceError);
    return m_price;
}

FirstHandover::FirstHandover(Dataset& handovers)
{
    handovers.first();
    Field name = handovers.fieldByName(field::NCHTO);
    Field quantity = handovers.fieldByName(field::KOL);
    Field price = handovers.fieldByName(field::OCN);
    QHash<QString, Found> first;
    for (qint64 position = 1; !handovers.eof(); ++position, handovers.next()) {
        // A blank name counts as the empty text, which only the empty prefix
        // finds; a name that cannot be read is never found.
        QString text;
        try {
            const Value v = name.value();
            text = v.kind() == Value::Kind::Text || v.isNull() ? v.textValue() : name.asString();
        } catch (...) {
            continue;
        }
        if (first.contains(text))
            continue;
        Found f;
        f.position = position;
        f.m_quantity = readKeeping<QString>([&] { return quantity.asString(); }, f.m_quantityError);
        f.m_price = readKeeping<double>([&] { return price.asFloat(); }, f.m_priceError);
        first.insert(text, std::move(f));
    }
    m_names.reserve(size_t(first.size()));
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        m_names.push_back(it.key());
    std::sort(m_names.begin(), m_names.end(), [](const QString& a, const QString& b) { return a < b; });
    m_first.reserve(m_names.size());
    for (const QString& n : m_names)
        m_first.push_back(first.value(n));

    // The earliest name over runs of 2^k names, for any range in two looks.
    auto earlier = [this](size_t a, size_t b) { return m_first[a].position <= m_first[b].position ? a : b; };
    std::vector<size_t> single(m_first.size());
    for (size_t i = 0; i < single.size(); ++i)
        single[i] = i;
    m_min.push_back(std::move(single));
    for (size_t width = 2; width <= m_first.size(); width *= 2) {
        const std::vector<size_t>& below = m_min.back();
        std::vector<size_t> level(m_first.size() - width + 1);
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = earlier(below[i], below[i + width / 2]);
        m_min.push_back(std::move(level));
    }
}

FirstHandover::Found FirstHandover::find(const QString& prefix) const
{
    // Names beginning with the prefix stand together in code-unit order,
    // starting at the first name not below it.
    const auto from = std::lower_bound(m_names.begin(), m_names.end(), prefix,
                                       [](const QString& a, const QString& b) { return a < b; });
    const auto to = std::partition_point(from, m_names.end(), [&](const QString& n) { return n.startsWith(prefix); });
    if (from == to)
        return {};
    const size_t lo = size_t(from - m_names.begin());
    const size_t count = size_t(to - from);
    const size_t k = size_t(std::bit_width(count) - 1);
    const size_t a = m_min[k][lo];
    const size_t b = m_min[k][lo + count - (size_t(1) << k)];
    return m_first[m_first[a].position <= m_first[b].position ? a : b];
}

} // namespace sklad::receipts
