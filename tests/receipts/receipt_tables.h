#pragma once

// The handover and receipts tables as a test writes them and reads them back,
// without any window.
#include "data/dbf.h"
#include "data/value.h"
#include "support/testing.h"
#include "tests/support/print_qstring.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

// Texts in failure reports as text, not as code units.

namespace sklad::testing {

inline Value txt(const QString& t)
{
    return Value::text(t);
}
inline Value num(double n)
{
    return Value::number(n);
}
inline Value day(int d, int m = 3, int y = 2024)
{
    return Value::date(QDate(y, m, d));
}

// One handover record of ARA.DBF.
struct Handover {
    Value shop;                       // CI
    Value name;                       // NCHTO
    Value quantity;                   // KOL
    Value note;                       // NAKL
    Value price = Value::number(10);  // OCN
};

// One receipt record of Prin.dbf.
struct Receipt {
    Value storekeeper;  // NKL
    Value note;         // NAKL
    Value name;         // NCHTO
    Value date;         // DOST
    Value handed;       // KOL
    Value accepted;     // NKOL
    Value shop;         // CI
};

// A table of `fields` at `path` with one record a row, its values in field order.
inline void writeTable(const QString& path, const std::vector<dbf::FieldDesc>& fields,
                       const std::vector<std::vector<Value>>& rows)
{
    dbf::File::create(path, fields);
    auto file = dbf::File::open(path, true);
    QByteArray all;
    for (const std::vector<Value>& values : rows) {
        QByteArray rec = file->blankRecord();
        for (size_t i = 0; i < values.size(); ++i)
            file->store(rec, int(i), values[i]);
        all += rec;
    }
    if (!all.isEmpty())
        file->appendRecords(all);
}

inline void writeHandovers(const QString& path, const std::vector<Handover>& rows)
{
    using dbf::FieldDesc;
    std::vector<std::vector<Value>> values;
    for (const Handover& h : rows)
        values.push_back({h.shop, h.name, h.quantity, h.note, h.price});
    writeTable(path,
               {FieldDesc{QStringLiteral("CI"), 'C', 3, 0, 0}, FieldDesc{QStringLiteral("NCHTO"), 'C', 60, 0, 0},
                FieldDesc{QStringLiteral("KOL"), 'N', 12, 3, 0}, FieldDesc{QStringLiteral("NAKL"), 'N', 8, 0, 0},
                FieldDesc{QStringLiteral("OCN"), 'N', 12, 2, 0}},
               values);
}

// Prin.dbf with the program's own structure, the note `noteWidth` characters
// wide (the older tables' 4 by default).
inline void writeReceipts(const QString& path, const std::vector<Receipt>& rows, int noteWidth = 4)
{
    using dbf::FieldDesc;
    std::vector<std::vector<Value>> values;
    for (const Receipt& r : rows)
        values.push_back({r.storekeeper, r.note, r.name, r.date, r.handed, r.accepted, r.shop});
    writeTable(path,
               {FieldDesc{QStringLiteral("NKL"), 'N', 2, 0, 0}, FieldDesc{QStringLiteral("NAKL"), 'C', noteWidth, 0, 0},
                FieldDesc{QStringLiteral("NCHTO"), 'C', 50, 0, 0}, FieldDesc{QStringLiteral("DOST"), 'D', 8, 0, 0},
                FieldDesc{QStringLiteral("KOL"), 'N', 10, 0, 0}, FieldDesc{QStringLiteral("NKOL"), 'N', 10, 0, 0},
                FieldDesc{QStringLiteral("CI"), 'C', 2, 0, 0}},
               values);
}

// A table read back by python3-dbfread: "NAME TYPE LENGTH DECIMALS" per field,
// then one line per record, its values joined by '|' (blank numbers "None").
struct Dump {
    QStringList fields;
    QStringList records;
};

inline Dump readBack(const QString& path)
{
    const QString script = QStringLiteral(R"(
import dbfread, sys
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
print(len(t.fields))
for f in t.fields:
    print(f.name, f.type, f.length, f.decimal_count)
for r in t:
    print('|'.join(str(v) for v in r.values()))
)");
    QStringList lines = runPython(script, {path}).split(u'\n');
    Dump d;
    const int n = lines.value(0).toInt();
    d.fields = lines.mid(1, n);
    d.records = lines.mid(1 + n);
    while (!d.records.isEmpty() && d.records.last().isEmpty())
        d.records.removeLast();
    return d;
}

}  // namespace sklad::testing
