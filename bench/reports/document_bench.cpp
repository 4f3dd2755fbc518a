// A movement statement of 100,000 products (and 10,000 for comparison) saved
// as PDF, XLSX and CSV, the way the windows and sklad-cli save it. Each figure
// carries the size of the file written and the peak resident memory of the run
// ("peak_MB", measured from a reset of the peak). The files go to $TMPDIR.
#include "bench/support/peak_memory.h"
#include "data/value.h"
#include "reports/core/statement.h"
#include "reports/document/document.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using namespace sklad;

using bench::peakMegabytes;
using bench::resetPeak;

// The texts a statement build writes: names, quantities and values in the
// value forms, a totals row.
TextTable statementOf(int products)
{
    std::mt19937 rng(20240315);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    static const double prices[] = {1, 3, 7, 12, 14, 20, 25, 100, 1235};
    static const char16_t* kinds[] = {u"Втулка d=32", u"Узел сварной крепления двигателя", u"Шкив d=20",
                                      u"Кольцо уплотнительное d=12", u"Болт М8х20"};
    TextTable t(StatementColumnCount, products + 2);
    t.setRow(0, statementHeaders());
    qint64 totals[4] = {};
    for (int p = 1; p <= products; ++p) {
        const double price = prices[pick(int(std::size(prices)))];
        const double opening = pick(1000);
        const double receipts = pick(3) ? pick(200) : 0;
        const double issues = pick(4) ? pick(100) + (pick(4) == 0 ? 0.5 : 0) : 0;
        const double closing = opening + receipts - issues;
        const double q[4] = {opening, receipts, issues, closing};
        QStringList row{QStringLiteral("АБВГ.%1 %2").arg(p, 6, 10, QChar(u'0')).arg(QString::fromUtf16(kinds[p % 5]))};
        for (int k = 0; k < 4; ++k) {
            row << forms::general(q[k]) << forms::general(q[k] * price);
            totals[k] += qint64(q[k] * price);
        }
        t.setRow(p, row);
    }
    t.setRow(products + 1, {QStringLiteral("Итого:"), QString(), forms::whole(totals[0]), QString(),
                            forms::whole(totals[1]), QString(), forms::whole(totals[2]), QString(),
                            forms::whole(totals[3])});
    return t;
}

void save(benchmark::State& state, document::Format format)
{
    const document::Document doc = document::statementDocument(statementOf(int(state.range(0))), std::nullopt);
    const QString path = QDir::tempPath() + QStringLiteral("/sklad-bench-statement.") + document::extensionOf(format);
    resetPeak();
    for (auto _ : state)
        document::save(doc, format, path);
    state.counters["MB_written"] = double(QFileInfo(path).size()) / (1 << 20);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_StatementPdf(benchmark::State& state) { save(state, document::Format::Pdf); }
void BM_StatementXlsx(benchmark::State& state) { save(state, document::Format::Xlsx); }
void BM_StatementCsv(benchmark::State& state) { save(state, document::Format::Csv); }

BENCHMARK(BM_StatementPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StatementXlsx)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StatementCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
