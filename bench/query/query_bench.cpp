// A million-product catalog: a statement's result walked to its end, against
// a plain scan of the same table file. The result is a list of record
// numbers; field values are read from the file only when asked for.
#include "data/dbf.h"
#include "data/demo.h"
#include "data/query.h"
#include "data/services.h"
#include "data/sql_filter.h"
#include "data/sql_parser.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace sklad;

constexpr int Products = 1'000'000;

struct Catalog {
    QTemporaryDir dir;
    QString path;
    QString equalName;  // the name of one record in the middle
    Catalog()
    {
        path = dir.path() + QStringLiteral("/KACZCH.DBF");
        demo::writeCatalog(path, Products);
        auto file = dbf::File::open(path);
        equalName = file->text(file->record(Products / 2), file->fieldIndex(u"NCHTO"));
        services().setProgramFolder(dir.path());
    }
};

Catalog& catalog()
{
    static Catalog c;
    return c;
}

// What any reader must do at least: read every record and look at its name.
void PlainScan(benchmark::State& state)
{
    const Catalog& c = catalog();
    for (auto _ : state) {
        auto file = dbf::File::open(c.path);
        const int field = file->fieldIndex(u"NCHTO");
        const int offset = file->fields()[size_t(field)].offset;
        const quint32 count = file->recordCount();
        unsigned sum = 0;
        for (quint32 i = 0; i < count; ++i) {
            const char* rec = file->record(i);
            if (dbf::File::isDeleted(rec))
                continue;
            sum += static_cast<unsigned char>(rec[offset]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Products);
}
BENCHMARK(PlainScan)->Unit(benchmark::kMillisecond);

// A plain scan that reads the whole name field of every record (its stored
// bytes, as a hand-written search over the raw file would have to).
void PlainScanReadingField(benchmark::State& state)
{
    const Catalog& c = catalog();
    for (auto _ : state) {
        auto file = dbf::File::open(c.path);
        const dbf::FieldDesc& f = file->fields()[size_t(file->fieldIndex(u"NCHTO"))];
        const quint32 count = file->recordCount();
        quint64 sum = 0;
        for (quint32 i = 0; i < count; ++i) {
            const char* rec = file->record(i);
            if (dbf::File::isDeleted(rec))
                continue;
            for (int k = 0; k + 8 <= f.length; k += 8) {
                quint64 word;
                std::memcpy(&word, rec + f.offset + k, 8);
                sum ^= word;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Products);
}
BENCHMARK(PlainScanReadingField)->Unit(benchmark::kMillisecond);

// The same scan, decoding every name as a text: what matching would cost
// if each record were turned into a QString first.
void PlainScanDecoding(benchmark::State& state)
{
    const Catalog& c = catalog();
    for (auto _ : state) {
        auto file = dbf::File::open(c.path);
        const int field = file->fieldIndex(u"NCHTO");
        const quint32 count = file->recordCount();
        qsizetype hits = 0;
        for (quint32 i = 0; i < count; ++i) {
            const char* rec = file->record(i);
            if (!dbf::File::isDeleted(rec) && file->text(rec, field).contains(u"Ролик"))
                ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * Products);
}
BENCHMARK(PlainScanDecoding)->Unit(benchmark::kMillisecond);

void walk(benchmark::State& state, const QString& where, const Value& param, bool readName)
{
    const Catalog& c = catalog();
    qint64 found = 0;
    for (auto _ : state) {
        Query q;
        q.setSql(QStringLiteral("Select * from ") + Query::quoted(c.path) + where);
        q.setParam(QStringLiteral("p"), param);
        q.open();
        found = 0;
        qsizetype chars = 0;
        for (; !q.eof(); q.next()) {
            ++found;
            if (readName)
                chars += q.fieldByName(QStringLiteral("NCHTO")).asString().size();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.counters["found"] = double(found);
    state.SetItemsProcessed(state.iterations() * Products);
}

void LikeWalk(benchmark::State& state)
{
    walk(state, QStringLiteral(" where NCHTO like :p"), Value::text(QStringLiteral("%Ролик%")), false);
}
BENCHMARK(LikeWalk)->Unit(benchmark::kMillisecond);

void LikeWalkReadingNames(benchmark::State& state)
{
    walk(state, QStringLiteral(" where NCHTO like :p"), Value::text(QStringLiteral("%Ролик%")), true);
}
BENCHMARK(LikeWalkReadingNames)->Unit(benchmark::kMillisecond);

void LikePrefixWalk(benchmark::State& state)
{
    walk(state, QStringLiteral(" where NCHTO like :p"), Value::text(QStringLiteral("М%_0%")), false);
}
BENCHMARK(LikePrefixWalk)->Unit(benchmark::kMillisecond);

void EqualWalk(benchmark::State& state)
{
    walk(state, QStringLiteral(" where NCHTO = :p"), Value::text(catalog().equalName), false);
}
BENCHMARK(EqualWalk)->Unit(benchmark::kMillisecond);

// Every record: the result is a million record numbers (4 MB), not the table.
void AllWalk(benchmark::State& state)
{
    walk(state, QString(), Value(), false);
}
BENCHMARK(AllWalk)->Unit(benchmark::kMillisecond);

void AllWalkReadingNames(benchmark::State& state)
{
    walk(state, QString(), Value(), true);
}
BENCHMARK(AllWalkReadingNames)->Unit(benchmark::kMillisecond);

// The matching alone, over records already in memory: what the selection
// adds to a scan.
void MatchOnly(benchmark::State& state)
{
    const Catalog& c = catalog();
    auto file = dbf::File::open(c.path);
    const int length = file->recordLength();
    QByteArray all;
    all.reserve(qsizetype(length) * Products);
    for (quint32 i = 0; i < file->recordCount(); ++i)
        all.append(file->record(i), length);
    const sql::Statement st = sql::parse(QStringLiteral("Select * from 'x' where NCHTO like :p"));
    const Value pattern = Value::text(QStringLiteral("%Ролик%"));
    const sql::Filter filter(*file, st.select.where, QString(), [&](const QString&) { return &pattern; });
    for (auto _ : state) {
        qint64 hits = 0;
        for (qsizetype off = 0; off < all.size(); off += length)
            hits += filter.matches(all.constData() + off);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * Products);
}
BENCHMARK(MatchOnly)->Unit(benchmark::kMillisecond);

void MatchInCache(benchmark::State& state)
{
    const char* patterns[] = {"%Ролик%", "Р%", "%", "МЛНК%"};
    const Catalog& c = catalog();
    auto file = dbf::File::open(c.path);
    const int length = file->recordLength();
    QByteArray all;
    for (quint32 i = 0; i < 4096; ++i)
        all.append(file->record(i), length);
    const sql::Statement st = sql::parse(QStringLiteral("Select * from 'x' where NCHTO like :p"));
    const Value pattern = Value::text(QString::fromUtf8(patterns[state.range(0)]));
    const sql::Filter filter(*file, st.select.where, QString(), [&](const QString&) { return &pattern; });
    for (auto _ : state) {
        qint64 hits = 0;
        for (int rep = 0; rep < 244; ++rep)
            for (qsizetype off = 0; off < all.size(); off += length)
                hits += filter.matches(all.constData() + off);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * 244 * 4096);
}
BENCHMARK(MatchInCache)->Unit(benchmark::kMillisecond)->DenseRange(0, 3);

// Opening stands on the first match: it does not read the whole table.
void OpenOnly(benchmark::State& state)
{
    const Catalog& c = catalog();
    for (auto _ : state) {
        Query q;
        q.setSql(QStringLiteral("Select * from ") + Query::quoted(c.path) + QStringLiteral(" where NCHTO like :p"));
        q.setParam(QStringLiteral("p"), Value::text(QStringLiteral("%Ролик%")));
        q.open();
        benchmark::DoNotOptimize(q.eof());
    }
}
BENCHMARK(OpenOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    sklad::services().setRegional(sklad::RegionalSettings::russian());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
