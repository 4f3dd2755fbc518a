#pragma once

// The catalog as a test writes it and the tables read back, without any
// window.
#include "data/dbf.h"
#include "data/value.h"
#include "support/testing.h"
#include "tests/support/print_qstring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <ostream>
#include <vector>

namespace sklad::testing {

// One catalog record; a Null value is a blank field.
struct Product {
    Value name;
    Value price = Value::number(10);
    Value code = Value::text(QStringLiteral("CODE"));
    Value weight = Value::number(1.5);
    Value unit = Value::text(QStringLiteral("96"));
    Value shop = Value::text(QStringLiteral("01"));
    Value order = Value::text(QStringLiteral("ЗК1"));
};

inline Product product(const QString& name, double price = 10)
{
    Product p;
    p.name = Value::text(name);
    p.price = Value::number(price);
    return p;
}

// Writes KACZCH.DBF-shaped table at `path`; another system's catalog may hold
// names wider than the 50 characters of the program's own tables.
inline void writeCatalog(const QString& path, const std::vector<Product>& products, int nameWidth = 50)
{
    using dbf::FieldDesc;
    dbf::File::create(path,
                      {FieldDesc{QStringLiteral("CHTO"), 'C', 18, 0, 0},
                       FieldDesc{QStringLiteral("NCHTO"), 'C', nameWidth, 0, 0},
                       FieldDesc{QStringLiteral("OCN"), 'N', 12, 2, 0}, FieldDesc{QStringLiteral("VES"), 'N', 10, 3, 0},
                       FieldDesc{QStringLiteral("EI"), 'C', 2, 0, 0}, FieldDesc{QStringLiteral("CI"), 'C', 2, 0, 0},
                       FieldDesc{QStringLiteral("KZK"), 'C', 6, 0, 0}});
    auto file = dbf::File::open(path, true);
    for (const Product& p : products) {
        QByteArray rec = file->blankRecord();
        file->store(rec, 0, p.code);
        file->store(rec, 1, p.name);
        file->store(rec, 2, p.price);
        file->store(rec, 3, p.weight);
        file->store(rec, 4, p.unit);
        file->store(rec, 5, p.shop);
        file->store(rec, 6, p.order);
        file->append(rec);
    }
}

// A table read back by python3-dbfread: its field list and records, every
// value as text (None for a blank number or date).
struct TableDump {
    QJsonArray fields;   // [name, type, length, decimals]
    QJsonArray records;  // objects field -> text or null
    QJsonObject record(int i) const { return records.at(i).toObject(); }
    QString value(int i, const char* field) const
    {
        const QJsonValue v = record(i).value(QString::fromLatin1(field));
        return v.isNull() ? QStringLiteral("<blank>") : v.toString();
    }
};

inline TableDump readTable(const QString& path)
{
    const QString script = QStringLiteral(R"(
import dbfread, json, sys
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
out = {'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
       'records': [{k: (None if v is None else str(v)) for k, v in r.items()} for r in t]}
print(json.dumps(out, ensure_ascii=False))
)");
    const QJsonObject o = QJsonDocument::fromJson(runPython(script, {path}).toUtf8()).object();
    return {o.value(QStringLiteral("fields")).toArray(), o.value(QStringLiteral("records")).toArray()};
}

}  // namespace sklad::testing
