#include "receipts/core/receipt_index.h"

#include "data/errors.h"
#include "data/field_reads.h"
#include "data/query.h"
#include "data/tables.h"

#include <algorithm>
#include <optional>

namespace sklad::receipts {

namespace {

namespace field = tables::field;

// Runs a read; an error is kept to be reported where a walk would meet it.
template <class T, class Read> T readKeeping(Read read, std::exception_ptr& error)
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

// Walks the receipts from the current record, at `position` (1-based), to
// their end, handing `visit` each record's position and NCHTO. The walk stops
// at the first name that cannot be read, as any walk that looks for a name
// would; its error is kept in `unreadable` and its position returned (-1 when
// every name reads). `position` is left one past the last record visited.
template <class Visit>
qint64 walkNames(Dataset& receipts, Field& name, std::exception_ptr& unreadable, qint64& position, Visit visit)
{
    for (; !receipts.eof(); ++position, receipts.next()) {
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

// The note a receipt's NAKL spells: its text, or a whole number where the
// field is numeric; none for a blank or anything else.
std::optional<qint64> receiptNote(const Field& nakl)
{
    Value v;
    try {
        v = nakl.value();
    } catch (const ConversionError&) {
        return std::nullopt;
    }
    if (v.kind() == Value::Kind::Text)
        return wholeNumber(v.textValue());
    if (v.kind() == Value::Kind::Number) {
        const double n = v.numberValue();
        if (n == double(qint64(n)))
            return qint64(n);
    }
    return std::nullopt;
}

}  // namespace

ProductNote::ProductNote(const QString& product, qint64 deliveryNote)
{
    const QStringView name = tables::nameKeyView(product);
    const auto bits = quint64(deliveryNote);
    for (int i = 0; i < 4; ++i)
        m_units[size_t(i)] = char16_t(bits >> (16 * i));
    std::copy(name.utf16(), name.utf16() + name.size(), m_units.begin() + 4);
    m_size = 4 + size_t(name.size());
    m_hash = StringTable<char16_t>::hashOf(key());
}

std::optional<qint64> wholeNumber(const QString& text)
{
    try {
        return forms::toWhole(text);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- ReceiptBook

struct ReceiptBook::Fields {
    Fields(Dataset& receipts, bool keys, bool dates)
        : name(receipts.fieldByName(field::NCHTO)),
          nakl(receipts.fieldByName(field::NAKL)),
          nkol(receipts.fieldByName(field::NKOL))
    {
        if (keys || dates)
            date.emplace(receipts.fieldByName(field::DOST));
        if (keys)
            storekeeper.emplace(receipts.fieldByName(field::NKL));
    }
    Field name;
    // Notes and dates repeat over many receipts: each is read once.
    FieldReads<std::optional<qint64>> nakl;
    Field nkol;
    std::optional<FieldReads<QDate>> date;
    std::optional<Field> storekeeper;
};

ReceiptBook::ReceiptBook(Dataset& receipts, Keys keys, Dates dates)
    : m_keys(keys == Keys::Yes),
      m_dates(dates == Dates::Last)
{
    receipts.first();
    Fields fields(receipts, m_keys, m_dates);
    walk(receipts, fields, 1);
}

struct ReceiptBook::Taken {
    ProductNote key;
    qint64 position = 0;
    qint64 quantity = 0;
    std::exception_ptr quantityError;
    QDate day;  // with Dates::Last
    // With the keys: the receipt's date and storekeeper, or the error of the
    // first of them that cannot be read.
    qint64 keyDay = 0;
    qint64 storekeeper = 0;
    std::exception_ptr keyError;
};

void ReceiptBook::walk(Dataset& receipts, Fields& fields, qint64 position)
{
    // The receipts of a batch find their groups together: the slots of all
    // are fetched as they are read, then their keys, then their groups, so
    // that they wait for memory at once instead of in turn.
    static constexpr int BatchSize = 32;
    std::array<Taken, BatchSize> batch;
    std::array<size_t, BatchSize> groups;
    int count = 0;
    const auto takeBatch = [&] {
        for (int k = 0; k < count; ++k)
            m_groups.fetchKey(batch[size_t(k)].key);
        for (int k = 0; k < count; ++k) {
            groups[size_t(k)] = m_groups.indexOf(batch[size_t(k)].key);
            m_groups.fetchValue(groups[size_t(k)]);
        }
        for (int k = 0; k < count; ++k)
            apply(batch[size_t(k)], m_groups.at(groups[size_t(k)]));
        count = 0;
    };
    const qint64 stop = walkNames(receipts, fields.name, m_unreadable, position, [&](qint64 at, const QString& text) {
        Taken& taken = batch[size_t(count)];
        if (!read(fields, at, text, taken))
            return;
        m_groups.fetchSlot(taken.key);
        if (++count == BatchSize)
            takeBatch();
    });
    takeBatch();
    if (stop > 0)
        m_unreadableAt = stop;
    m_walked = position - 1;
}

bool ReceiptBook::read(Fields& fields, qint64 position, const QString& text, Taken& taken)
{
    taken.day = QDate();
    if (m_dates && !m_dateError)
        taken.day = readKeeping<QDate>(
            [&] { return fields.date->of([](const Field& f) { return f.isNull() ? QDate() : f.asDate(); }); },
            m_dateError);
    const std::optional<qint64> note = fields.nakl.of(receiptNote);
    if (!note)
        return false;  // a note that spells no number names no handover
    m_notes.insert(*note);
    taken.key = ProductNote(text, *note);
    taken.position = position;
    taken.quantityError = nullptr;
    taken.quantity = readKeeping<qint64>([&] { return fields.nkol.asInteger(); }, taken.quantityError);
    if (m_keys) {
        taken.keyError = nullptr;
        taken.storekeeper = 0;
        taken.keyDay = readKeeping<QDate>([&] { return fields.date->field().asDate(); }, taken.keyError).toJulianDay();
        if (!taken.keyError)
            taken.storekeeper = readKeeping<qint64>([&] { return fields.storekeeper->asInteger(); }, taken.keyError);
    }
    return true;
}

void ReceiptBook::apply(const Taken& taken, Group& g)
{
    keepFirst(g.quantityErrorAt, g.quantityError, taken.position, taken.quantityError);
    g.sum += taken.quantity;
    if (taken.day.isValid() && (!g.last.isValid() || taken.day > g.last))
        g.last = taken.day;
    if (!m_keys)
        return;
    Member member{taken.position};
    if (!g.keyError) {
        if (taken.keyError)
            g.keyError = taken.keyError;
        else
            member = {taken.position, taken.keyDay, taken.storekeeper, true};
    }
    // A walk and catchUp's reading again both come in table order.
    g.members.push_back(member);
}

void ReceiptBook::take(Fields& fields, qint64 position, const QString& text)
{
    Taken taken;
    if (read(fields, position, text, taken))
        apply(taken, m_groups[taken.key]);
}

void ReceiptBook::raiseFor(const Group* group) const
{
    qint64 at = m_unreadableAt;
    std::exception_ptr stop = m_unreadable;
    if (group)
        keepFirst(at, stop, group->quantityErrorAt, group->quantityError);
    if (stop)
        std::rethrow_exception(stop);
}

qint64 ReceiptBook::accepted(const QString& name, qint64 note) const
{
    if (!m_notes.contains(note)) {
        raiseFor(nullptr);
        return 0;
    }
    const Group* group = m_groups.find(ProductNote(name, note));
    raiseFor(group);
    return group ? group->sum : 0;
}

QDate ReceiptBook::lastDate(const QString& name, qint64 note) const
{
    if (m_dateError)
        std::rethrow_exception(m_dateError);
    if (m_unreadable)
        std::rethrow_exception(m_unreadable);
    if (!m_notes.contains(note))
        return QDate();
    const Group* group = m_groups.find(ProductNote(name, note));
    return group ? group->last : QDate();
}

qint64 ReceiptBook::find(const QString& name, qint64 note, QDate date, qint64 storekeeper) const
{
    // A walk meets the group's records before a name it cannot read: the
    // book holds none past that name.
    const Group* group = m_groups.find(ProductNote(name, note));
    if (group && group->keyError)
        std::rethrow_exception(group->keyError);
    if (m_unreadable)
        std::rethrow_exception(m_unreadable);
    if (!group)
        return 0;
    const qint64 day = date.toJulianDay();
    for (auto m = group->members.rbegin(); m != group->members.rend(); ++m)
        if (m->keyed && m->day == day && m->storekeeper == storekeeper)
            return m->position;
    return 0;
}

void ReceiptBook::catchUp(Dataset& receipts, const QString& name, qint64 note)
{
    if (m_unreadable)
        return;  // every look-up raises its error
    Fields fields(receipts, m_keys, m_dates);
    if (receipts.recordCount() > m_walked) {
        receipts.setRecNo(m_walked + 1);
        walk(receipts, fields, m_walked + 1);
    }
    // The group's receipts again, each read as the file holds it now: one
    // deleted meanwhile is left out, one rewritten counts as it is.
    Group* group = m_groups.find(ProductNote(name, note));
    if (!group)
        return;
    const std::vector<Member> members = std::move(group->members);
    *group = Group{};
    for (const Member& m : members) {
        receipts.setRecNo(m.position);
        if (receipts.isDeleted())
            continue;
        std::exception_ptr error;
        const QString text = readKeeping<QString>([&] { return fields.name.asString(); }, error);
        if (error)
            keepFirst(m_unreadableAt, m_unreadable, m.position, error);
        else
            take(fields, m.position, text);
    }
}

void ReceiptBook::written(const QString& name, qint64 note, QDate date, qint64 storekeeper, qint64 position,
                          qint64 quantity)
{
    m_notes.insert(note);
    Group& g = m_groups[ProductNote(name, note)];
    g.sum += quantity;
    // A record find() gave is a member with this key already; an appended
    // one comes after every record taken in.
    if (position > m_walked) {
        g.members.push_back({position, date.toJulianDay(), storekeeper, true});
        m_walked = position;
    }
}

// ---------------------------------------------------------------- ProductTotals

ProductTotals::ProductTotals(Dataset& receipts)
{
    receipts.first();
    Field name = receipts.fieldByName(field::NCHTO);
    Field nkol = receipts.fieldByName(field::NKOL);
    qint64 first = 1;
    m_unreadableAt = walkNames(receipts, name, m_unreadable, first, [&](qint64 position, const QString& text) {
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

// ---------------------------------------------------------------- HandoverIndex

QString HandoverIndex::Found::quantity() const
{
    if (m_quantityError)
        std::rethrow_exception(m_quantityError);
    return m_quantity;
}

double HandoverIndex::Found::price() const
{
    if (m_priceError)
        std::rethrow_exception(m_priceError);
    return m_price;
}

HandoverIndex::HandoverIndex(Dataset& handovers)
{
    handovers.first();
    Field name = handovers.fieldByName(field::NCHTO);
    Field note = handovers.fieldByName(field::NAKL);
    Field quantity = handovers.fieldByName(field::KOL);
    Field price = handovers.fieldByName(field::OCN);
    for (qint64 position = 1; !handovers.eof(); ++position, handovers.next()) {
        std::exception_ptr unreadable;
        const QString text = readKeeping<QString>([&] { return name.asString(); }, unreadable);
        const qint64 number = unreadable ? 0 : readKeeping<qint64>([&] { return note.asInteger(); }, unreadable);
        if (unreadable)
            continue;
        Entry& e = m_entries[ProductNote(text, number)];
        if (e.first.position == 0) {
            e.first.position = position;
            e.first.m_quantity = readKeeping<QString>([&] { return quantity.asString(); }, e.first.m_quantityError);
            e.first.m_price = readKeeping<double>([&] { return price.asFloat(); }, e.first.m_priceError);
        }
        std::exception_ptr error;
        e.total += readKeeping<double>([&] { return quantity.asFloat(); }, error);
        if (error && !e.totalError)
            e.totalError = error;
    }
}

HandoverIndex::Found HandoverIndex::first(const QString& name, qint64 note) const
{
    const Entry* e = m_entries.find(ProductNote(name, note));
    return e ? e->first : Found();
}

double HandoverIndex::handedOver(const QString& name, qint64 note) const
{
    const Entry* e = m_entries.find(ProductNote(name, note));
    if (!e)
        return 0;
    if (e->totalError)
        std::rethrow_exception(e->totalError);
    return e->total;
}

}  // namespace sklad::receipts
