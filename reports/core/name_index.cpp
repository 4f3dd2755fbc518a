#include "name_index.h"

#include "data/query.h"
#include "data/tables.h"

#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace sklad {

// ---- NameIndex ----

namespace {

std::u16string_view unitsOf(QStringView text)
{
    return {text.utf16(), size_t(text.size())};
}

}  // namespace

int NameIndex::findOrAdd(const QString& text)
{
    const auto key = unitsOf(text);
    const uint32_t hash = m_ids.hashOf(key);
    const uint32_t entry = m_ids.find(key, hash);
    if (entry != m_ids.None)
        return m_ids.number(entry);
    const int id = count();
    m_ids.add(key, hash, id);
    m_texts.push_back(text);
    return id;
}

int NameIndex::find(QStringView text) const
{
    const auto key = unitsOf(text);
    const uint32_t entry = m_ids.find(key, m_ids.hashOf(key));
    return entry == m_ids.None ? -1 : m_ids.number(entry);
}

std::vector<int> NameIndex::groupIgnoringCase()
{
    m_collator.emplace(QLocale(QLocale::Russian, QLocale::Russia));
    m_collator->setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_texts.size());
    for (const QString& text : m_texts) {
        keys.push_back(m_collator->sortKey(tables::nameKey(text)));
    }

    std::vector<int> order(m_texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable: of equal names the one met first stays in front.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });

    std::vector<int> products;
    m_groups.assign(m_texts.size(), -1);
    for (int id : order) {
        if (products.empty() || keys[size_t(products.back())].compare(keys[size_t(id)]) != 0)
            products.push_back(id);
        m_groups[size_t(id)] = products.back();
    }
    m_products = products;
    return products;
}

int NameIndex::groupOfText(const QString& text) const
{
    if (!m_collator)
        return -1;
    // The product list is in the order of the rows' keys: a binary search by
    // the collation, which orders texts as their sort keys do. Few texts
    // need it, so no sort key is kept.
    const QString key = tables::nameKey(text);
    const auto at = std::lower_bound(m_products.begin(), m_products.end(), key, [&](int product, const QString& k) {
        return m_collator->compare(tables::nameKey(m_texts[size_t(product)]), k) < 0;
    });
    if (at == m_products.end() || m_collator->compare(tables::nameKey(m_texts[size_t(*at)]), key) != 0)
        return -1;
    return *at;
}

// ---- StoredNames ----

int StoredNames::numberOfText(const QString& text, Lookup lookup)
{
    if (lookup == Lookup::AddNames)
        return m_names.findOrAdd(text);
    const int id = m_names.find(text);
    if (id >= 0)
        return id;
    const int row = m_names.groupOfText(text);
    return row < 0 ? -1 : -2 - row;
}

int StoredNames::resultOf(int number, Lookup lookup) const
{
    if (lookup == Lookup::AddNames || number == -1)
        return number;
    return number >= 0 ? m_names.group(number) : -2 - number;
}

int StoredNames::idOfStored(std::string_view bytes, uint32_t hash, const Field& field, Lookup lookup)
{
    const uint32_t entry = m_bytes.find(bytes, hash);
    const QByteArrayView stored(bytes.data(), qsizetype(bytes.size()));
    if (entry == m_bytes.None) {
        // Met for the first time: decoded, and filed with the number of its text.
        const int number = numberOfText(field.decode(stored), lookup);
        m_bytes.add(bytes, hash, number);
        return resultOf(number, lookup);
    }
    int number = m_bytes.number(entry);
    if (number < 0 && lookup == Lookup::AddNames) {
        // Not among the names when an earlier walk met it; this one files its text.
        number = m_names.findOrAdd(field.decode(stored));
        m_bytes.setNumber(entry, number);
    }
    return resultOf(number, lookup);
}

void StoredNames::Batch::take(const Field& field)
{
    if (m_count == 0) {
        m_field = &field;
        m_stored = field.type() == 'C';
        m_bytes.clear();
    }
    if (!m_stored) {
        // Numbers or dates as names: by their text, at once.
        m_ids[size_t(m_count++)] = m_names.idOfText(field.asString(), m_lookup);
        return;
    }
    const QByteArrayView stored = field.storedText();
    if (stored.isEmpty())
        field.asString();  // a blank name: asString() refuses it
    const std::string_view bytes(stored.data(), size_t(stored.size()));
    const uint32_t hash = m_names.m_bytes.hashOf(bytes);
    m_names.m_bytes.fetchSlot(hash);
    m_taken[size_t(m_count++)] = {hash, uint32_t(m_bytes.size()), uint32_t(bytes.size())};
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    // The slot of a name taken Lag records ago has come by now: its entry is
    // fetched next.
    if (m_count > Lag)
        m_names.m_bytes.fetchEntry(m_taken[size_t(m_count - 1 - Lag)].hash);
}

std::span<const int> StoredNames::Batch::resolve()
{
    const int count = m_count;
    m_count = 0;
    if (m_stored) {
        const StringTable<char>& table = m_names.m_bytes;
        for (int k = std::max(count - Lag, 0); k < count; ++k)
            table.fetchEntry(m_taken[size_t(k)].hash);
        for (int k = 0; k < count; ++k) {
            const Taken& t = m_taken[size_t(k)];
            m_ids[size_t(k)] = m_names.idOfStored(std::string_view(m_bytes.data() + t.offset, t.length), t.hash,
                                                  *m_field, m_lookup);
        }
    }
    return std::span<const int>(m_ids.data(), size_t(count));
}

}  // namespace sklad
