// The receipt window with 100,000 handovers and 100,000 receipts: the opening
// (every handover listed with what is still to accept), a save of 1,000 rows
// (updates of existing records and new records, each checked against the
// handovers and receipts as the file holds them) and the accepted view.
#include "app/Unit1.h"
#include "app/startup.h"
#include "data/dbf.h"
#include "data/demo.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/Unit5.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace sklad;
namespace field = sklad::tables::field;

namespace {

// The counts depend on each other: the rows to save lie 100 apart, so SavedRows * 100 must not
// exceed Handovers, and a note number must fit the four characters the receipts have for it, which
// allows at most 199,980 handovers.
constexpr int Handovers = 100'000;
constexpr int Receipts = 100'000;
constexpr int Products = 20'000;
constexpr int SavedRows = 1'000;

// Handover i: product i mod 20,000, delivery note 1 + i / 20.
qint64 noteOf(int handover)
{
    // Handovers 0 to 19 share note 1, 20 to 39 have note 2, and the last one, 99,999, has note
    // 5,000. A product comes back after 20,000 handovers with a note 1,000 higher, so product and
    // note together name one handover.
    return 1 + handover / 20;
}

// One temporary data folder, filled on the first call of instance() and shared by the benchmarks.
// The receipts file, which a save changes, can be put back from a template kept beside it.
class Folder {
public:
    static Folder& instance()
    {
        static Folder folder;
        return folder;
    }
    QString file(const QString& name) const { return m_dir.path() + u'/' + name; }
    const QString& name(int product) const { return m_names[size_t(product)]; }
    // The date of a receipt of storekeeper 1 for the handover (its product
    // and note), if there is one.
    QDate receiptDate(int handover) const { return m_firstDate.value(handover); }
    void restoreReceipts() const
    {
        // QFile::copy does not overwrite an existing file, so the old receipts have to go first.
        QFile::remove(file(tables::receiptsFile));
        QFile::copy(file(QStringLiteral("Prin.template")), file(tables::receiptsFile));
    }

private:
    Folder()
    {
        services().setProgramFolder(m_dir.path());
        // Both writers look up product names, so the names are loaded first; the template must be
        // complete before it is copied.
        for (const demo::Product& p : demo::products(Products))
            m_names.push_back(p.name);
        writeHandovers();
        writeReceipts();
        restoreReceipts();
    }

    void writeHandovers()
    {
        const QString path = file(tables::handoversFile);
        dbf::File::create(path, {{field::CI, 'C', 2, 0, 0},
                                 {field::NCHTO, 'C', 50, 0, 0},
                                 {field::KOL, 'N', 10, 0, 0},
                                 {field::NAKL, 'N', 6, 0, 0},
                                 {field::OCN, 'N', 12, 2, 0}});
        auto f = dbf::File::open(path, true);
        const QString shops[] = {QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("10"), QStringLiteral("11"),
                                 QStringLiteral("16")};
        QByteArray all;
        for (int i = 0; i < Handovers; ++i) {
            // The number passed to store is the field's position in the list given to create, so
            // the two must change together.
            QByteArray rec = f->blankRecord();
            f->store(rec, 0, Value::text(shops[i % 5]));
            f->store(rec, 1, Value::text(name(i % Products)));
            f->store(rec, 2, Value::number(100 + i % 50));
            f->store(rec, 3, Value::number(double(noteOf(i))));
            f->store(rec, 4, Value::number(12.5 + i % 100));
            all += rec;
        }
        f->appendRecords(all);
    }

    void writeReceipts()
    {
        const QString path = file(QStringLiteral("Prin.template"));
        dbf::File::create(path, {{field::NKL, 'N', 2, 0, 0},
                                 {field::NAKL, 'C', 4, 0, 0},
                                 {field::NCHTO, 'C', 50, 0, 0},
                                 {field::DOST, 'D', 8, 0, 0},
                                 {field::KOL, 'N', 10, 0, 0},
                                 {field::NKOL, 'N', 10, 0, 0},
                                 {field::CI, 'C', 2, 0, 0}});
        auto f = dbf::File::open(path, true);
        QByteArray all;
        for (int i = 0; i < Receipts; ++i) {
            // 7919 shares no factor with 100,000, so every handover gets exactly one receipt, in
            // scattered order: receipt 1 belongs to handover 7,919, receipt 13 to handover 2,947.
            const int handover = int((qint64(i) * 7919) % Handovers);
            const int product = handover % Products;
            // When i is a multiple of 5, so is the handover, and the other way round: storekeeper
            // 1 has the receipts of handovers 0, 5, 10 and so on, 20,000 in all.
            const int storekeeper = 1 + i % 5;
            const QDate date(2024, 3, 1 + i % 14);
            if (storekeeper == 1 && !m_firstDate.contains(handover))
                m_firstDate.insert(handover, date);
            QByteArray rec = f->blankRecord();
            f->store(rec, 0, Value::number(storekeeper));
            // The note is text here but a number in the handovers file.
            f->store(rec, 1, Value::text(QString::number(noteOf(handover))));
            f->store(rec, 2, Value::text(name(product)));
            f->store(rec, 3, Value::date(date));
            f->store(rec, 4, Value::number(100));
            f->store(rec, 5, Value::number(1 + i % 7));
            f->store(rec, 6, Value::text(QStringLiteral("1")));
            all += rec;
        }
        f->appendRecords(all);
    }

    QTemporaryDir m_dir;
    std::vector<QString> m_names;
    // Filled by writeReceipts. A handover without an entry yields an invalid QDate, which callers
    // test with isValid().
    QHash<int, QDate> m_firstDate;
};

struct Windows {
    Windows()
    {
        addWindows(app);
        app.createWindows();  // no catalog here: the main window's error is recorded
        messages.clear();
    }
    // Declared before app, so it is built first and destroyed last.
    ui::RecordingMessages messages;
    ui::Application app;
};

void BM_Opening(benchmark::State& state)
{
    Folder::instance();
    Windows windows;
    for (auto _ : state) {
        Form1->BitBtn6->click();
        benchmark::DoNotOptimize(Form5->StringGrid1->rowCount());
    }
    // One heading row plus a row per handover.
    if (Form5->StringGrid1->rowCount() != Handovers + 1 || !windows.messages.entries().empty())
        state.SkipWithError("the handovers were not listed");
}
BENCHMARK(BM_Opening)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    Folder& folder = Folder::instance();
    Windows windows;
    // The opening lists the handovers, so the grid has its rows before cells are set.
    Form1->BitBtn6->click();
    ui::StringGrid* grid = Form5->StringGrid1;
    // receiptDate knows the dates of storekeeper 1 only, so the entry chosen here has to agree
    // with it.
    Form5->ComboBox1->setCurrentIndex(0);
    const QString later = QStringLiteral("20.03.2024");
    int updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.restoreReceipts();
        updates = 0;
        // Every 100th handover: the date of its receipt of storekeeper 1 where
        // it has one (an update), otherwise a date without receipts (a new
        // record).
        for (int k = 0; k < SavedRows; ++k) {
            // Row 0 is the heading, so k = 3 gives row 301 and handover 300.
            const int row = 1 + k * 100;
            const QDate date = folder.receiptDate(row - 1);
            // Handovers 0, 100, 200 and so on all have a receipt of storekeeper 1, so the parity
            // of k decides: 500 rows take the old date and 500 take the 20th, later than any
            // receipt in the template.
            const bool update = k % 2 == 0 && date.isValid();
            updates += update;
            grid->setCell(2, row, update ? forms::date(date) : later);
            grid->setCell(4, row, QStringLiteral("3"));
        }
        windows.messages.clear();
        state.ResumeTiming();
        Form5->BitBtn2->click();
        state.PauseTiming();
        if (windows.messages.infos().size() != 1 || !windows.messages.errors().empty()
            || !windows.messages.infos().front().endsWith(QStringLiteral("не сохранено: 0.")))
            state.SkipWithError("the save did not end normally");
        // The timer must be running when the loop ends, because the library stops it there.
        state.ResumeTiming();
    }
    state.counters["updates_of_old_records"] = updates;
}
BENCHMARK(BM_Save)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_AcceptedView(benchmark::State& state)
{
    // BM_Save leaves its new records in the file, and they would upset the row count checked
    // below.
    Folder::instance().restoreReceipts();
    Windows windows;
    Form1->BitBtn6->click();
    for (auto _ : state) {
        Form5->BitBtn3->click();
        benchmark::DoNotOptimize(Form5->StringGrid1->rowCount());
    }
    // The heading, a row per receipt and the totals row.
    if (Form5->StringGrid1->rowCount() != Receipts + 2 || !windows.messages.entries().empty())
        state.SkipWithError("the receipts were not listed");
}
BENCHMARK(BM_AcceptedView)->Unit(benchmark::kMillisecond);

}  // namespace
