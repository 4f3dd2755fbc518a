#include "names.h"

#include "data/query.h"

#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace sklad {

// ---- StringTable ----

// Eight bytes at a time, each word mixed in by a multiplication whose high
// half is folded back, so that the low bits that pick the slot depend on
// every byte.
template <class Unit>
uint32_t StringTable<Unit>::hashOf(Key key)
{
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    size_t size = key.size() * sizeof(Unit);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    auto mix = [&](uint64_t word) {
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    for (; size >= 8; p += 8, size -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    uint64_t last = 0;
    std::memcpy(&last, p, size);
    mix(last);
    return uint32_t(h);
}

template <class Unit>
uint32_t StringTable<Unit>::add(Key key, uint32_t hash, int32_t number)
{
    const size_t entry = m_units.size();
    if (entry + HeadUnits + key.size() >= None)
        throw std::length_error("names too long");
    // At most half full, so that a search ends soon at an empty slot.
    if ((m_count + 1) * 2 > m_slots.size())
        grow();

    const Head head{number, uint32_t(key.size())};
    m_units.resize(entry + HeadUnits + key.size());
    std::memcpy(m_units.data() + entry, &head, sizeof head);
    std::copy(key.begin(), key.end(), m_units.begin() + qsizetype(entry + HeadUnits));

    size_t i = hash & m_mask;
    while (m_slots[i].entry != None)
        i = (i + 1) & m_mask;
    m_slots[i] = {hash, uint32_t(entry)};
    ++m_count;
    return uint32_t(entry);
}

template <class Unit>
void StringTable<Unit>::grow()
{
    const size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(size, Slot{});
    m_mask = size - 1;
    for (const Slot& slot : old) {
        if (slot.entry == None)
            continue;
        size_t i = slot.hash & m_mask;
        while (m_slots[i].entry != None)
            i = (i + 1) & m_mask;
        m_slots[i] = slot;
    }
}

template class StringTable<char>;
template class StringTable<char16_t>;

// ---- NameIndex ----

namespace {

std::u16string_view unitsOf(QStringView text)
{
    return {text.utf16(), size_t(text.size())};
}

} // namespace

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

QStringView NameIndex::rowKey(const QString& name)
{
    constexpr qsizetype Width = 50;
    QStringView key = QStringView(name).left(Width);
    while (!key.isEmpty() && key.back() == u' ')
        key.chop(1);
    return key;
}

std::vector<int> NameIndex::groupIgnoringCase()
{
    m_collator.emplace(QLocale(QLocale::Russian, QLocale::Russia));
    m_collator->setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_texts.size());
    for (const QString& text : m_texts) {
        const QStringView key = rowKey(text);
        keys.push_back(m_collator->sortKey(key.size() == text.size() ? text : key.toString()));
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
    const QString key = rowKey(text).toString();
    const auto at = std::lower_bound(m_products.begin(), m_products.end(), key, [&](int product, const QString& k) {
        return m_collator->compare(rowKey(m_texts[size_t(product)]), k) < 0;
    });
    if (at == m_products.end() || m_collator->compare(rowKey(m_texts[size_t(*at)]), key) != 0)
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

} // namespace sklad
