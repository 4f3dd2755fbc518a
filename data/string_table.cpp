#include "string_table.h"

#include <QtGlobal>

#include <algorithm>
#include <stdexcept>

namespace sklad {

// Eight bytes at a time, each word mixed in by a multiplication whose high
// half is folded back, so that the low bits that pick the slot depend on
// every byte.
template <class Unit> uint32_t StringTable<Unit>::hashOf(Key key)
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

template <class Unit> uint32_t StringTable<Unit>::add(Key key, uint32_t hash, int32_t number)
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

template <class Unit> void StringTable<Unit>::grow()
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

}  // namespace sklad
