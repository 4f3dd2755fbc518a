#pragma once

// Look-ups the receipt window needs on whole tables, each built by one walk of
// the table instead of one walk per grid row. Every look-up gives what a walk
// of the table from its first record would give, errors included: a field that
// cannot be read is reported when a walk would have met it.
//
// Receipts and handovers are matched by product and delivery note. The
// receipts table keeps a name in 50 characters, so names are compared on their
// first 50 (tables::nameKey); it keeps the note as text, while the handovers keep
// it as a number, so notes are compared as numbers (wholeNumber).

#include "data/string_table.h"
#include "data/tables.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sklad {
class Dataset;
}

namespace sklad::receipts {

// The whole number a text spells, as forms::toWhole reads it (a receipt's
// NAKL, a grid cell); none for any other text, the empty text included.
std::optional<qint64> wholeNumber(const QString& text);

// A product (its name at the stored width, tables::nameKey) and a delivery
// note: what a receipt and a handover are matched by. Spelled as one string,
// the note's 64 bits in four units and then the name key, which a
// ProductNoteTable finds by one slot and one key.
class ProductNote {
public:
    ProductNote() = default;
    ProductNote(const QString& product, qint64 deliveryNote);
    std::u16string_view key() const { return {m_units.data(), m_size}; }
    uint32_t hash() const { return m_hash; }
    bool operator==(const ProductNote& other) const { return key() == other.key(); }

private:
    std::array<char16_t, 4 + tables::nameWidth> m_units{};
    size_t m_size = 0;
    uint32_t m_hash = 0;
};

// Values by product and delivery note. The slot and the key of a look-up to
// come can be fetched first, so that the look-ups of a batch wait for memory
// together instead of in turn.
template <class T> class ProductNoteTable {
public:
    const T* find(const ProductNote& key) const
    {
        const uint32_t entry = m_keys.find(key.key(), key.hash());
        return entry == m_keys.None ? nullptr : &m_values[size_t(m_keys.number(entry))];
    }
    T* find(const ProductNote& key) { return const_cast<T*>(std::as_const(*this).find(key)); }
    // The place of the key's value, a new value when the key is new.
    size_t indexOf(const ProductNote& key)
    {
        const uint32_t entry = m_keys.find(key.key(), key.hash());
        if (entry != m_keys.None)
            return size_t(m_keys.number(entry));
        m_keys.add(key.key(), key.hash(), int32_t(m_values.size()));
        m_values.emplace_back();
        return m_values.size() - 1;
    }
    T& operator[](const ProductNote& key) { return m_values[indexOf(key)]; }
    T& at(size_t index) { return m_values[index]; }

    void fetchSlot(const ProductNote& key) const { m_keys.fetchSlot(key.hash()); }
    void fetchKey(const ProductNote& key) const { m_keys.fetchEntry(key.hash()); }
    void fetchValue(size_t index) const { prefetch(m_values.data() + index); }

private:
    std::vector<T> m_values;
    StringTable<char16_t> m_keys;  // keys -> their value's place
};

// What the receipts table holds per product and delivery note: the accepted
// quantities for what is still to be accepted of a handover, and for a save
// the last record of each receipt key (product, delivery note, date and
// storekeeper). A receipt whose NAKL spells no number belongs to no delivery
// note: it is passed over.
class ReceiptBook {
public:
    // Whether the receipt keys are wanted (a save) or only the sums (a loading).
    enum class Keys { No, Yes };
    // Whether the date of the last receipt of each product and note is wanted.
    enum class Dates { No, Last };

    // Walks `receipts` (an open result of the receipts table) once, from its
    // first record; positions are 1-based in that result.
    ReceiptBook(Dataset& receipts, Keys keys, Dates dates = Dates::No);

    // The sum of NKOL over the receipts of the product (`name`, compared at
    // the stored width) and delivery note. A receipt name that cannot be read,
    // or an NKOL of these receipts that cannot be read, raises its error.
    qint64 accepted(const QString& name, qint64 note) const;

    // With Dates::Last: the latest DOST among the receipts of the product and
    // note, a blank one passed over; an invalid date when there is none. A
    // receipt name or date that cannot be read raises its error.
    QDate lastDate(const QString& name, qint64 note) const;

    // The position of the last record with the receipt key, 0 when there is
    // none. A date or storekeeper of the product and note's receipts that
    // cannot be read raises its error.
    qint64 find(const QString& name, qint64 note, QDate date, qint64 storekeeper) const;

    // For a save (Keys::Yes), under the receipts table's write lock that
    // keeps the result's positions (Dataset::WriteLock's Extend): takes in
    // the receipts appended to `receipts` since the book last looked, and
    // reads the product and note's receipts again as the file holds them
    // now, those deleted meanwhile left out. accepted() and find() then give
    // for them what a walk of the table at this moment gives.
    void catchUp(Dataset& receipts, const QString& name, qint64 note);

    // A save wrote the record at `position` with that key, `quantity` more
    // accepted than before: the one find() gave for the key, or one appended
    // after every receipt the book has taken in.
    void written(const QString& name, qint64 note, QDate date, qint64 storekeeper, qint64 position, qint64 quantity);

private:
    // A receipt of a group, for a save.
    struct Member {
        qint64 position = 0;
        qint64 day = 0;  // the date's Julian day
        qint64 storekeeper = 0;
        bool keyed = false;  // its date and storekeeper were read
    };
    struct Group {
        qint64 sum = 0;
        qint64 quantityErrorAt = -1;  // the first receipt whose NKOL cannot be read
        std::exception_ptr quantityError;
        std::exception_ptr keyError;  // the first receipt whose date or storekeeper cannot be read
        std::vector<Member> members;  // with the keys: its receipts, in table order
        QDate last;                   // with Dates::Last: the latest date
    };
    // The fields a receipt is read by.
    struct Fields;
    // Walks `receipts` from its current record, at `position`, to its end.
    void walk(Dataset& receipts, Fields& fields, qint64 position);
    // A receipt as read from its record, taken in once its group is found.
    struct Taken;
    // Reads the receipt at `position`, the current one, named `text`; false
    // for one that names no delivery note.
    bool read(Fields& fields, qint64 position, const QString& text, Taken& taken);
    void apply(const Taken& taken, Group& group);
    // Reads and takes in the receipt at `position`.
    void take(Fields& fields, qint64 position, const QString& text);
    // Raises the error a walk for the group would stop at, if any.
    void raiseFor(const Group* group) const;

    bool m_keys = false;
    bool m_dates = false;
    std::exception_ptr m_dateError;  // with Dates::Last: the first date that cannot be read
    ProductNoteTable<Group> m_groups;
    // The notes of m_groups: a look-up of a note no receipt names needs no
    // name key.
    QSet<qint64> m_notes;
    qint64 m_walked = 0;         // the receipts at positions 1 .. m_walked are taken in
    qint64 m_unreadableAt = -1;  // the first receipt whose name cannot be read
    std::exception_ptr m_unreadable;
};

// The sum of NKOL per product name over every receipt, any storekeeper, date
// or delivery note.
class ProductTotals {
public:
    explicit ProductTotals(Dataset& receipts);
    qint64 total(const QString& name) const;

private:
    struct Total {
        qint64 sum = 0;
        qint64 errorAt = -1;  // the first receipt of the product whose NKOL cannot be read
        std::exception_ptr error;
    };
    QHash<QString, Total> m_byName;
    qint64 m_unreadableAt = -1;  // the first receipt whose name cannot be read
    std::exception_ptr m_unreadable;
};

// The handovers per product (compared at the stored width) and delivery note:
// the first one's quantity and price for the accepted view, and the quantity
// handed over under the note for the check of a save. A handover whose name or
// note cannot be read is passed over: no receipt can name it.
class HandoverIndex {
public:
    // Walks `handovers` (an open handover table) once, from its first record.
    explicit HandoverIndex(Dataset& handovers);

    struct Found {
        qint64 position = 0;  // 1-based, 0 when there is no such handover
        // KOL as text and OCN as a real number; a field that cannot be read
        // raises its error here.
        QString quantity() const;
        double price() const;

        QString m_quantity;
        double m_price = 0;
        std::exception_ptr m_quantityError;
        std::exception_ptr m_priceError;
    };
    // The first handover, in table order, of the product and note.
    Found first(const QString& name, qint64 note) const;
    // The sum of KOL over every handover of the product and note, 0 when
    // there is none; a KOL among them that cannot be read raises its error.
    double handedOver(const QString& name, qint64 note) const;

private:
    struct Entry {
        Found first;
        double total = 0;
        std::exception_ptr totalError;
    };
    ProductNoteTable<Entry> m_entries;
};

}  // namespace sklad::receipts
