/*
 * Writes four DBF tables of random records for the benchmarks and keeps them on disk for later
 * runs. spreadOver and wholeHistory give the sizes; makeTables hands each table's fields to a
 * Writer and appends the records one by one. All the tables draw from one generator with a fixed
 * seed, so the order of the tables and of the draws decides the data. A marker file written last
 * tells a finished folder from an interrupted one.
 */
#include "bench/support/history_tables.h"

#include "data/dbf.h"
#include "data/value.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <memory>
#include <random>

namespace sklad::bench {

namespace {

// One record buffer serves the whole table: append leaves its values in place, so a field set once
// before a loop is repeated in every record.
class Writer {
public:
    Writer(const QString& path, const std::vector<dbf::FieldDesc>& fields)
    {
        QFile::remove(path);
        dbf::File::create(path, fields);
        m_file = dbf::File::open(path, true);
        m_record = m_file->blankRecord();
    }
    void set(int field, const Value& v) { m_file->store(m_record, field, v); }
    void append() { m_file->append(m_record); }

private:
    std::unique_ptr<dbf::File> m_file;
    QByteArray m_record;
};

dbf::FieldDesc c(const char* name, int length)
{
    return {QString::fromLatin1(name), 'C', length, 0, 0};
}
dbf::FieldDesc n(const char* name, int length, int decimals = 0)
{
    return {QString::fromLatin1(name), 'N', length, decimals, 0};
}
dbf::FieldDesc d(const char* name)
{
    return {QString::fromLatin1(name), 'D', 8, 0, 0};
}

}  // namespace

// For 10,000 records: 1,000 products, 3,000 issues, 3,000 handovers, 2,000 cards, 2,000 receipts.
// At least one product is kept, because makeTables draws from 0 to products - 1 and that range
// must not be empty.
Shape spreadOver(int records)
{
    return {QString::number(records), std::max(records / 10, 1), records * 3 / 10,
            records * 3 / 10,         records * 2 / 10,          records * 2 / 10};
}

Shape wholeHistory()
{
    return {QStringLiteral("history"), 100000, 1000000, 1000000, 100000, 500000};
}

QString makeTables(const Shape& shape)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/sklad-bench/") + shape.name;
    const QString done = folder + QStringLiteral("/.complete");
    // Only the shape's name is compared: after a change to the counts or to the generation below,
    // an old folder of that name is reused until it is deleted.
    if (QFile::exists(done))
        return folder;
    QDir().mkpath(folder);

    const int products = shape.products;
    std::mt19937 rng(20240315);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    auto name = [&] {
        const int p = pick(products);
        QString s = QStringLiteral("Изделие %1 ёлочное").arg(p, 6, 10, QChar(u'0'));
        // Only product numbers divisible by 50 make the second draw, and about half of their
        // records get capitals: «Изделие 000150 ёлочное» can also appear as «ИЗДЕЛИЕ 000150
        // ЁЛОЧНОЕ».
        return p % 50 == 0 && pick(2) ? s.toUpper() : s;
    };
    static const double prices[] = {0.5, 3, 7, 12.5, 13.5, 20, 25, 99.99, 1234.56};
    auto price = [&] { return Value::number(prices[pick(int(std::size(prices)))]); };

    {
        Writer w(folder + QStringLiteral("/RAS.dbf"), {n("KOL", 12, 2), c("NCHTO", 50), n("OCN", 12, 2)});
        for (int i = 0; i < shape.issues; ++i) {
            w.set(0, Value::number(1 + pick(100) + (pick(4) == 0 ? 0.5 : 0)));
            w.set(1, Value::text(name()));
            w.set(2, price());
            w.append();
        }
    }
    {
        Writer w(folder + QStringLiteral("/ARA.DBF"),
                 {c("CI", 2), c("NCHTO", 50), n("KOL", 10), n("NAKL", 6), n("OCN", 12, 2)});
        w.set(0, Value::text(QStringLiteral("01")));
        for (int i = 0; i < shape.handovers; ++i) {
            w.set(1, Value::text(name()));
            w.set(2, Value::number(1 + pick(500)));
            w.set(3, Value::number(1 + pick(5000)));
            w.set(4, price());
            w.append();
        }
    }
    {
        Writer w(folder + QStringLiteral("/OSGP.DBF"),
                 {c("NKART", 4), d("DOST"), c("CHTO", 18), c("NCHTO", 50), n("OCN", 12, 2), n("VES", 10, 3),
                  c("NKL", 1), c("NSKL", 2), c("EI", 2), c("CI", 2), n("OST", 5), c("KZK", 6)});
        w.set(1, Value::date(QDate(2024, 1, 31)));
        w.set(2, Value::text(QStringLiteral("ЧТО-1")));
        w.set(5, Value::number(1.25));
        w.set(7, Value::text(QStringLiteral("72")));
        w.set(8, Value::text(QStringLiteral("01")));
        w.set(9, Value::text(QStringLiteral("03")));
        w.set(11, Value::text(QStringLiteral("К1")));
        for (int i = 0; i < shape.cards; ++i) {
            // The remainder fits the four characters of NKART; card 10,000 starts again at 0, so
            // numbers repeat in larger shapes.
            w.set(0, Value::text(QString::number(i % 10000)));
            w.set(3, Value::text(name()));
            w.set(4, price());
            w.set(6, Value::text(QString::number(1 + pick(5))));
            w.set(10, Value::number(pick(1000)));
            w.append();
        }
    }
    {
        Writer w(folder + QStringLiteral("/Prin.dbf"),
                 {n("NKL", 2), c("NAKL", 4), c("NCHTO", 50), d("DOST"), n("KOL", 10), n("NKOL", 10), c("CI", 2)});
        w.set(1, Value::text(QStringLiteral("12")));
        w.set(3, Value::date(QDate(2024, 2, 1)));
        w.set(6, Value::text(QStringLiteral("01")));
        for (int i = 0; i < shape.receipts; ++i) {
            w.set(0, Value::number(1 + pick(5)));
            w.set(2, Value::text(name()));
            // Drawn once, so that KOL and NKOL of a receipt are equal.
            const double k = 1 + pick(100);
            w.set(4, Value::number(k));
            w.set(5, Value::number(k));
            w.append();
        }
    }
    // Every Writer has been destroyed at the end of its block by now, so the marker follows the
    // last table.
    QFile f(done);
    f.open(QIODevice::WriteOnly);
    return folder;
}

}  // namespace sklad::bench
