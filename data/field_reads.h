#pragma once

#include "dataset.h"
#include "string_table.h"

#include <string_view>
#include <vector>

namespace sklad {

// One field's reads over a walk of many records, each distinct stored byte
// string read once. Equal stored bytes of a field read alike
// (Field::storedBytes), so the first read of a byte string is kept and the
// records that repeat it take the kept result: a note or a quantity met a
// million times is converted once, and equal texts share one QString. A
// read that throws is not kept: the next record with those bytes reads, and
// throws, again, naming its own record. At most `limit` results are kept; a
// field of ever new values is read as it is past them.
//
//     FieldReads<qint64> notes(table.fieldByName(field::NAKL));
//     for (; !table.eof(); table.next())
//         use(notes.of([](const Field& f) { return f.asInteger(); }));
//
// Every call must read the field the same way: the kept results are of the
// first read's kind.
template <class T> class FieldReads {
public:
    explicit FieldReads(const Field& field, size_t limit = size_t(1) << 16) : m_field(field), m_limit(limit) {}

    // What `read(field)` gives for the current record.
    template <class Read> T of(Read read)
    {
        const QByteArrayView stored = m_field.storedBytes();
        const std::string_view bytes(stored.data(), size_t(stored.size()));
        const uint32_t hash = StringTable<char>::hashOf(bytes);
        const uint32_t entry = m_bytes.find(bytes, hash);
        if (entry != StringTable<char>::None)
            return m_values[size_t(m_bytes.number(entry))];
        T value = read(m_field);
        if (m_values.size() < m_limit) {
            m_bytes.add(bytes, hash, int32_t(m_values.size()));
            m_values.push_back(value);
        }
        return value;
    }

    const Field& field() const { return m_field; }

private:
    Field m_field;
    size_t m_limit;
    StringTable<char> m_bytes;  // stored bytes -> their result in m_values
    std::vector<T> m_values;
};

}  // namespace sklad
