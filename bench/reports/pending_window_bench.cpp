// The window of the handovers still to accept on a plant's whole history
// (100,000 products, 1,000,000 handovers, 500,000 receipts, nearly every
// handover still to accept): from «Показать» to the list shown, in a new
// window and in one that shows the list already, with the peak resident
// memory of the run ("peak_MB").
#include "bench/support/history_tables.h"
#include "bench/support/peak_memory.h"
#include "data/services.h"
#include "reports/pending_window.h"
#include "ui/stringgrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace sklad;

void BM_PendingWindowWholeHistory(benchmark::State& state)
{
    services().setProgramFolder(bench::makeTables(bench::wholeHistory()));
    bench::resetPeak();
    int rows = 0;
    for (auto _ : state) {
        PendingForm window({});
        window.showPending();
        QApplication::processEvents();
        rows = window.StringGrid1->rowCount();
    }
    state.counters["rows"] = rows;
    state.counters["peak_MB"] = bench::peakMegabytes();
}
BENCHMARK(BM_PendingWindowWholeHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

// «Показать» again on a window that shows the list already.
void BM_PendingWindowShownAgain(benchmark::State& state)
{
    services().setProgramFolder(bench::makeTables(bench::wholeHistory()));
    PendingForm window({});
    window.showPending();
    QApplication::processEvents();
    bench::resetPeak();
    for (auto _ : state) {
        window.showPending();
        QApplication::processEvents();
    }
    state.counters["rows"] = window.StringGrid1->rowCount();
    state.counters["peak_MB"] = bench::peakMegabytes();
}
BENCHMARK(BM_PendingWindowShownAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
