// The string grid at the catalog's and the statement's sizes: 100,000 rows of
// 7 columns filled cell by cell, shown for the first time, refilled while shown.
#include "ui/form.h"
#include "ui/stringgrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace sklad::ui;

namespace {

constexpr int Rows = 100'000;
constexpr int Cols = 7;

// Sizes the grid first, then writes rows 1 to `rows`; row 0 is the extra one and gets no text.
// Only column 1 depends on `tag`, so a refill with another tag changes that column and writes the
// same text to the others.
void fill(StringGrid& grid, int rows, const QString& tag)
{
    grid.setColCount(Cols);
    grid.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        grid.setCell(0, r, QString::number(r));
        grid.setCell(1, r, tag + QString::number(r));
        grid.setCell(2, r, QStringLiteral("шт"));
        grid.setCell(3, r, QStringLiteral("12,5"));
        grid.setCell(4, r, QString::number(r % 977));
        grid.setCell(5, r, QStringLiteral("3"));
        grid.setCell(6, r, QStringLiteral("15.03.2024"));
    }
}

void BM_Fill(benchmark::State& state)
{
    for (auto _ : state) {
        StringGrid grid;
        fill(grid, static_cast<int>(state.range(0)), QStringLiteral("БОЛТ М12х40 "));
        benchmark::DoNotOptimize(grid.rowCount());
    }
    // Counts cells, not rows: 700,000 per iteration at 100,000 rows, without row 0.
    state.SetItemsProcessed(state.iterations() * state.range(0) * Cols);
}
BENCHMARK(BM_Fill)->Arg(Rows)->Unit(benchmark::kMillisecond);

// The time includes building and destroying the form. The grid is filled before the form is shown,
// so its first painting already meets all the rows.
void BM_FillAndFirstShow(benchmark::State& state)
{
    for (auto _ : state) {
        Form form;
        form.setClientSize(761, 439);
        auto* grid = new StringGrid(form.client());
        grid->setGeometry(8, 120, 738, 217);
        grid->setDefaultRowHeight(21);
        fill(*grid, static_cast<int>(state.range(0)), QStringLiteral("БОЛТ М12х40 "));
        form.show();
        QApplication::processEvents();
        // Paints at once instead of queuing a paint event, so the painting falls inside the
        // measured iteration.
        grid->repaint();
        benchmark::DoNotOptimize(grid->topRow());
    }
}
BENCHMARK(BM_FillAndFirstShow)->Arg(Rows)->Unit(benchmark::kMillisecond);

void BM_RefillShown(benchmark::State& state)
{
    Form form;
    form.setClientSize(761, 439);
    auto* grid = new StringGrid(form.client());
    grid->setGeometry(8, 120, 738, 217);
    fill(*grid, static_cast<int>(state.range(0)), QStringLiteral("ГАЙКА "));
    form.show();
    QApplication::processEvents();
    bool odd = false;
    for (auto _ : state) {
        // The grid starts with «ГАЙКА », so the first pass writes «БОЛТ » and each later one
        // switches: column 1 gets new text every time.
        odd = !odd;
        fill(*grid, static_cast<int>(state.range(0)), odd ? QStringLiteral("БОЛТ ") : QStringLiteral("ГАЙКА "));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RefillShown)->Arg(Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed; a platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
