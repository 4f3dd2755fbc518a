// A movement statement of 100,000 products (and 10,000 for comparison) saved
// as PDF, XLSX and the two CSV forms, the way the windows and sklad-cli save it. Each figure
// carries the size of the file written and the peak resident memory of the run
// ("peak_MB", measured from a reset of the peak). The files go to $TMPDIR.
#include "bench/support/peak_memory.h"
#include "reports/core/decimal.h"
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

// The texts a statement build writes: names, quantities (issues with
// thousandths), values to the kopeck, a totals row; and the rows' prices.
TextTable statementOf(int products, QStringList& shownPrices)
{
    std::mt19937 rng(20240315);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    static const char* prices[] = {"1", "3,5", "7,25", "12,37", "14", "20,01", "25", "100", "1235,99"};
    static const char16_t* kinds[] = {u"Втулка d=32", u"Узел сварной крепления двигателя", u"Шкив d=20",
                                      u"Кольцо уплотнительное d=12", u"Болт М8х20"};
    TextTable t(StatementColumnCount, products + 2);
    t.setRow(0, statementHeaders());
    Decimal totals[4];
    for (int p = 1; p <= products; ++p) {
        const QString priceText = QString::fromLatin1(prices[pick(int(std::size(prices)))]);
        const Decimal price = *Decimal::parse(priceText, u',');
        shownPrices << priceText;
        const Decimal opening = Decimal::whole(pick(1000));
        const Decimal receipts = Decimal::whole(pick(3) ? pick(200) : 0);
        const Decimal issues = pick(4) ? Decimal::scaled(pick(100000), 3) : Decimal();
        const Decimal q[4] = {opening, receipts, issues, opening + receipts - issues};
        Decimal v[4];
        for (int k = 0; k < 3; ++k)
            v[k] = (q[k] * price).roundedTo(2);
        v[3] = v[0] + v[1] - v[2];
        QStringList row{QStringLiteral("АБВГ.%1 %2").arg(p, 6, 10, QChar(u'0')).arg(QString::fromUtf16(kinds[p % 5]))};
        for (int k = 0; k < 4; ++k) {
            row << q[k].text(u',') << v[k].text(u',');
            totals[k] += v[k];
        }
        t.setRow(p, row);
    }
    t.setRow(products + 1, {QStringLiteral("Итого:"), QString(), totals[0].text(u','), QString(), totals[1].text(u','),
                            QString(), totals[2].text(u','), QString(), totals[3].text(u',')});
    return t;
}

void save(benchmark::State& state, document::Format format)
{
    // The document as the windows and sklad-cli save it: with «№ п/п» and «Цена».
    QStringList prices;
    TextTable table = statementOf(int(state.range(0)), prices);
    const document::Document doc = document::statementDocument(std::move(table), std::nullopt, prices);
    const QString path = QDir::tempPath() + QStringLiteral("/sklad-bench-statement.") + document::extensionOf(format);
    resetPeak();
    for (auto _ : state)
        document::save(doc, format, path);
    state.counters["MB_written"] = double(QFileInfo(path).size()) / (1 << 20);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_StatementPdf(benchmark::State& state)
{
    save(state, document::Format::Pdf);
}
void BM_StatementXlsx(benchmark::State& state)
{
    save(state, document::Format::Xlsx);
}
void BM_StatementCsv(benchmark::State& state)
{
    save(state, document::Format::Csv);
}
void BM_StatementSpreadsheetCsv(benchmark::State& state)
{
    save(state, document::Format::SpreadsheetCsv);
}

BENCHMARK(BM_StatementPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StatementXlsx)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StatementCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StatementSpreadsheetCsv)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
