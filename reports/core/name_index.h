#pragma once

#include "data/string_table.h"

#include <QCollator>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sklad {

class Field;

// The distinct product names of a statement: each exact text once (letter
// case and every character counting) with an id in the order first met, so
// text -> id and id -> text; and the grouping into the statement's rows.
class NameIndex {
public:
    // The id of `text`; a text not filed yet gets the next id, count().
    int findOrAdd(const QString& text);
    // The id of `text`, or -1.
    int find(QStringView text) const;

    int count() const { return int(m_texts.size()); }
    const QString& text(int id) const { return m_texts[size_t(id)]; }

    // Orders the names by their keys (tables::nameKey) ignoring letter case,
    // by the Russian collation, and groups those whose keys are equal so: one
    // group a row.
    // Returns the product list: the id met first of each group, in that
    // order. After it, group(id) is the id of the group's first-met name, and
    // groupOfText() finds the row of a text that is not among the names.
    std::vector<int> groupIgnoringCase();
    int group(int id) const { return m_groups[size_t(id)]; }
    // The first-met id of the group whose key equals the key of `text`
    // ignoring letter case, or -1 when there is none.
    int groupOfText(const QString& text) const;

private:
    StringTable<char16_t> m_ids;   // the texts' characters, numbered by id
    std::vector<QString> m_texts;  // by id; shared with the cells that show them
    std::vector<int> m_groups;
    std::optional<QCollator> m_collator;
    std::vector<int> m_products;  // the product list
};

// Names by their stored bytes, for the walks over the records of tables of
// one code page: the bytes of each record's name are hashed and compared as
// stored, and a byte string is decoded only the first time it is met, then
// looked up by its text in the statement's names. Tables of another code page
// have StoredNames of their own and still meet these by the text; two byte
// strings that decode alike get the same id.
class StoredNames {
public:
    // What a walk's names are looked up as: name ids, a text not among the
    // names getting the next one (before the names are grouped); or the rows
    // they belong to, the first-met id of their group, -1 for a name of no
    // row (after the grouping).
    enum class Lookup { AddNames, Rows };

    explicit StoredNames(NameIndex& names) : m_names(names) {}

    class Batch;

private:
    int numberOfText(const QString& text, Lookup lookup);
    int resultOf(int number, Lookup lookup) const;
    int idOfText(const QString& text, Lookup lookup) { return resultOf(numberOfText(text, lookup), lookup); }
    int idOfStored(std::string_view bytes, uint32_t hash, const Field& field, Lookup lookup);

    NameIndex& m_names;
    // Stored bytes -> their name id; for a text not among the names (met in
    // a walk by rows): -2 - the row it belongs to, or -1 for none.
    StringTable<char> m_bytes;
};

// The names of one walk's records, looked up a batch at a time. A lookup
// waits mostly for memory, its slot and its entry; so the slot of each name
// is fetched as the name is taken, its entry some names later, when the slot
// has come, and the lookups are made when the batch is full: the waits of
// the batch overlap.
class StoredNames::Batch {
public:
    static constexpr int Size = 32;

    Batch(StoredNames& names, Lookup lookup) : m_names(names), m_lookup(lookup) {}

    // Takes the name that `field` holds in the current record; every record
    // of a batch is read through the same field. A blank name throws at once
    // what Field::asString() throws for it, the batch unchanged.
    void take(const Field& field);
    int size() const { return m_count; }
    bool full() const { return m_count == Size; }
    // The ids (or rows) of the names taken, in the order taken. Empties the
    // batch.
    std::span<const int> resolve();

private:
    struct Taken {
        uint32_t hash = 0;
        uint32_t offset = 0;  // of the bytes in m_bytes
        uint32_t length = 0;
    };

    static constexpr int Lag = Size / 2;

    StoredNames& m_names;
    Lookup m_lookup;
    const Field* m_field = nullptr;
    int m_count = 0;
    std::array<Taken, Size> m_taken;
    std::array<int, Size> m_ids;  // known at once for names that are not stored text
    bool m_stored = true;         // the field is a C field: its names go by their bytes
    std::vector<char> m_bytes;
};

}  // namespace sklad
