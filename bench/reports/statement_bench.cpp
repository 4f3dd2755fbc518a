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
#include "bench/support/history_tables.h"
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

using bench::makeTables;
using bench::peakMegabytes;
using bench::resetPeak;
using bench::Shape;
using bench::spreadOver;
using bench::wholeHistory;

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
    // Has to precede the benchmarks, because the number and date texts are written with these
    // separators.
    services().setRegional(RegionalSettings::russian());
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the options it knows; a leftover argument, such as a mistyped one,
    // ends the program before any tables are generated.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
