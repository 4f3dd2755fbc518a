#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace sklad {

// Starts fetching the memory at `address`: the lookups of a batch, fetched
// so, wait for memory together instead of in turn.
inline void prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// A set of strings of `Unit`s (bytes, or the UTF-16 code units of texts),
// each filed once with a number its owner gives it. The strings lie one after
// another in one buffer, each beside its number; open addressing over 8-byte
// slots (a hash of the string, where its entry starts) finds them. A lookup
// reads one slot and one entry.
template <class Unit> class StringTable {
public:
    using Key = std::basic_string_view<Unit>;
    static constexpr uint32_t None = UINT32_MAX;

    static uint32_t hashOf(Key key);

    // The entry of `key` (its hash given), or None.
    uint32_t find(Key key, uint32_t hash) const
    {
        if (m_slots.empty())
            return None;
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.entry == None)
                return None;
            if (slot.hash == hash && this->key(slot.entry) == key)
                return slot.entry;
        }
    }

    // Starts fetching the slot that a lookup of `hash` reads first; then
    // (fetchEntry, once the slot has come) the entry it names. The lookups of
    // a batch, fetched so, wait for memory together instead of in turn.
    void fetchSlot(uint32_t hash) const
    {
        if (!m_slots.empty())
            prefetch(&m_slots[hash & m_mask]);
    }
    void fetchEntry(uint32_t hash) const
    {
        if (!m_slots.empty() && m_slots[hash & m_mask].entry != None)
            prefetch(m_units.data() + m_slots[hash & m_mask].entry);
    }

    // Files `key`, not filed yet, with `number`; returns its entry.
    uint32_t add(Key key, uint32_t hash, int32_t number);
    void setNumber(uint32_t entry, int32_t number)
    {
        std::memcpy(m_units.data() + entry + offsetof(Head, number) / sizeof(Unit), &number, sizeof number);
    }

    int32_t number(uint32_t entry) const
    {
        Head head;
        std::memcpy(&head, m_units.data() + entry, sizeof head);
        return head.number;
    }
    Key key(uint32_t entry) const
    {
        Head head;
        std::memcpy(&head, m_units.data() + entry, sizeof head);
        return Key(m_units.data() + entry + HeadUnits, head.length);
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = None;
    };
    // An entry: the head, then the string's units.
    struct Head {
        int32_t number;
        uint32_t length;
    };
    static constexpr size_t HeadUnits = sizeof(Head) / sizeof(Unit);

    void grow();

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
    std::vector<Unit> m_units;
};

}  // namespace sklad
