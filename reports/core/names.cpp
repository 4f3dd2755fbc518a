#include "names.h"

#include "data/query.h"

#include <QCollator>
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

std::vector<int> NameIndex::groupIgnoringCase()
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_texts.size());
    for (const QString& text : m_texts)
        keys.push_back(collator.sortKey(text));

    std::vector<int> order(m_texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable: of equal names the one met first stays in front.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });

    std::vector<int> firsts;
    m_groups.assign(m_texts.size(), -1);
    for (int id : order) {
        if (firsts.empty() || keys[size_t(firsts.back())].compare(keys[size_t(id)]) != 0)
            firsts.push_back(id);
        m_groups[size_t(id)] = firsts.back();
    }
    return firsts;
}

// ---- StoredNames ----

int StoredNames::idOfText(const QString& text, Unknown unknown)
{
    return unknown == Unknown::Add ? m_names.findOrAdd(text) : m_names.find(text);
}

int StoredNames::idOfStored(std::string_view bytes, uint32_t hash, const Field& field, Unknown unknown)
{
    const uint32_t entry = m_bytes.find(bytes, hash);
    const QByteArrayView stored(bytes.data(), qsizetype(bytes.size()));
    if (entry == m_bytes.None) {
        // Met for the first time: decoded, and filed with the id of its text.
        const int id = idOfText(field.decode(stored), unknown);
        m_bytes.add(bytes, hash, id);
        return id;
    }
    const int id = m_bytes.number(entry);
    if (id < 0 && unknown == Unknown::Add) {
        // Skipped by an earlier walk; this one files its text.
        const int added = m_names.findOrAdd(field.decode(stored));
        m_bytes.setNumber(entry, added);
        return added;
    }
    return id;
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
        m_ids[size_t(m_count++)] = m_names.idOfText(field.asString(), m_unknown);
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
                                                  *m_field, m_unknown);
        }
    }
    return std::span<const int>(m_ids.data(), size_t(count));
}

} // namespace sklad
