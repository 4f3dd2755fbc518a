// The movement statement and the balances list on generated tables of 10,000
// to 1,000,000 records (a tenth as many products), and the plain walk per
// product at the small sizes for comparison. The statements also run on a
// plant's whole history: 100,000 products, 1,000,000 handovers, 1,000,000
// issues, 500,000 receipts and 100,000 cards (about 230 MB of tables), as do
// a product's movement card and the handovers still to accept. Each
// figure carries the peak resident memory of the run ("peak_MB"), measured
// from a reset of the peak.
//
// The tables are written once per shape into $TMPDIR/sklad-bench/<name>.
#include "bench/support/peak_memory.h"
#include "data/dbf.h"
#include "data/query.h"
#include "data/services.h"
#include "reports/core/balances.h"
#include "reports/core/movement_card.h"
#include "reports/core/pending.h"
#include "reports/core/statement.h"
#include "tests/reports/plainwalk.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using namespace sklad;
using sklad::testing::StatementFunction;

using bench::peakMegabytes;
using bench::resetPeak;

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

// How many products and records of each table.
struct Shape {
    QString name;  // the folder's name
    int products;
    int issues;
    int handovers;
    int cards;
    int receipts;
};

// `records` over the four tables: issues 30 %, handovers 30 %, cards 20 %,
// receipts 20 %; products a tenth of the records.
Shape spreadOver(int records)
{
    return {QString::number(records), std::max(records / 10, 1), records * 3 / 10,
            records * 3 / 10,         records * 2 / 10,          records * 2 / 10};
}

// A plant's whole history.
Shape wholeHistory()
{
    return {QStringLiteral("history"), 100000, 1000000, 1000000, 100000, 500000};
}

// The tables of `shape`, names picked at random among its products, about
// one name in fifty also spelled in capitals.
QString makeTables(const Shape& shape)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/sklad-bench/") + shape.name;
    const QString done = folder + QStringLiteral("/.complete");
    if (QFile::exists(done))
        return folder;
    QDir().mkpath(folder);

    const int products = shape.products;
    std::mt19937 rng(20240315);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    auto name = [&] {
        const int p = pick(products);
        QString s = QStringLiteral("Изделие %1 ёлочное").arg(p, 6, 10, QChar(u'0'));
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
            const double k = 1 + pick(100);
            w.set(4, Value::number(k));
            w.set(5, Value::number(k));
            w.append();
        }
    }
    QFile f(done);
    f.open(QIODevice::WriteOnly);
    return folder;
}

// Times `fill` on the tables of `shape`; each run fills a fresh table with
// fresh queries, as a window's handler does.
template <class Fill> void timeFilling(benchmark::State& state, const Shape& shape, Fill fill)
{
    services().setProgramFolder(makeTables(shape));
    resetPeak();
    TextTable grid;
    for (auto _ : state) {
        TextTable fresh;
        fill(fresh);
        grid = std::move(fresh);
    }
    state.counters["rows"] = grid.rowCount();
    state.counters["peak_MB"] = peakMegabytes();
}

void statement(benchmark::State& state, const Shape& shape, StatementFunction build, std::optional<int> storekeeper)
{
    timeFilling(state, shape, [&](TextTable& grid) {
        Query q1, q2, q3, q4;
        build(grid, q1, q2, q3, q4, storekeeper);
    });
}

// On state.range(0) records.
void BM_FullStatement(benchmark::State& state)
{
    statement(state, spreadOver(int(state.range(0))), &buildStatement, std::nullopt);
}
void BM_StorekeeperStatement(benchmark::State& state)
{
    statement(state, spreadOver(int(state.range(0))), &buildStatement, 3);
}
void BM_PlainWalkStatement(benchmark::State& state)
{
    statement(state, spreadOver(int(state.range(0))), &testing::plainStatement, std::nullopt);
}
void BM_PlainWalkStorekeeperStatement(benchmark::State& state)
{
    statement(state, spreadOver(int(state.range(0))), &testing::plainStatement, 3);
}

// On the whole history.
void BM_FullStatementWholeHistory(benchmark::State& state)
{
    statement(state, wholeHistory(), &buildStatement, std::nullopt);
}
void BM_StorekeeperStatementWholeHistory(benchmark::State& state)
{
    statement(state, wholeHistory(), &buildStatement, 3);
}

// A product's movement card and the handovers still to accept, on the whole
// history: each card walks the four tables for one product.
void BM_MovementCardWholeHistory(benchmark::State& state)
{
    services().setProgramFolder(makeTables(wholeHistory()));
    resetPeak();
    int rows = 0;
    int product = 0;
    for (auto _ : state) {
        const MovementCard card = buildMovementCard(
            QStringLiteral("Изделие %1 ёлочное").arg(product, 6, 10, QChar(u'0')), std::nullopt);
        rows = card.table.rowCount();
        product = (product + 7919) % wholeHistory().products;
    }
    state.counters["rows"] = rows;
    state.counters["peak_MB"] = peakMegabytes();
}
void BM_PendingWholeHistory(benchmark::State& state)
{
    timeFilling(state, wholeHistory(), [](TextTable& grid) { buildPending(grid); });
}

void BM_Balances(benchmark::State& state)
{
    timeFilling(state, spreadOver(int(state.range(0))), [](TextTable& grid) {
        Query q;
        fillBalances(grid, q);
    });
}

BENCHMARK(BM_FullStatement)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StorekeeperStatement)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullStatementWholeHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StorekeeperStatementWholeHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWalkStatement)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWalkStorekeeperStatement)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MovementCardWholeHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PendingWholeHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Balances)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    services().setRegional(RegionalSettings::russian());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
