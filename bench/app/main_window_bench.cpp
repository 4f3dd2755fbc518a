// The main window on a catalog of 100,000 products: the windows' creation
// (the catalog fill included) with its peak memory, a name search, and a save
// of 1,000 complete rows into a card file of 100,000 cards (every row
// overwriting its product's card, or every row a new card).
#include "app/Unit1.h"
#include "app/startup.h"
#include "data/dbf.h"
#include "data/demo.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

using namespace sklad;
namespace field = sklad::tables::field;

namespace {

constexpr int Products = 100'000;
constexpr int Rows = 1'000;

// The peak resident memory of the process so far, in MB.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A data folder with the demo catalog of 100,000 products, made once.
class Folder {
public:
    static Folder& instance()
    {
        static Folder folder;
        return folder;
    }
    QString path() const { return m_dir.path() + u'/'; }
    const std::vector<demo::Product>& products() const { return m_products; }

    // A card file of one card per catalog product (quantity 1, storekeeper 1),
    // kept aside and copied in for every save.
    QString cardsTemplate()
    {
        if (m_cards.isEmpty()) {
            m_cards = m_dir.path() + QStringLiteral("/cards.template");
            dbf::File::create(m_cards, {{field::NKART, 'C', 4, 0, 0},
                                        {field::DOST, 'D', 8, 0, 0},
                                        {field::CHTO, 'C', 18, 0, 0},
                                        {field::NCHTO, 'C', 50, 0, 0},
                                        {field::OCN, 'N', 12, 2, 0},
                                        {field::VES, 'N', 10, 3, 0},
                                        {field::NKL, 'C', 1, 0, 0},
                                        {field::NSKL, 'C', 2, 0, 0},
                                        {field::EI, 'C', 2, 0, 0},
                                        {field::CI, 'C', 2, 0, 0},
                                        {field::OST, 'N', 5, 0, 0},
                                        {field::KZK, 'C', 6, 0, 0}});
            auto file = dbf::File::open(m_cards, true);
            QByteArray all;
            for (size_t i = 0; i < m_products.size(); ++i) {
                QByteArray rec = file->blankRecord();
                file->store(rec, 0, Value::text(QString::number(i % 10000)));
                file->store(rec, 1, Value::date(QDate(2024, 3, 1)));
                file->store(rec, 3, Value::text(m_products[i].name));
                file->store(rec, 6, Value::text(QStringLiteral("1")));
                file->store(rec, 7, Value::text(QStringLiteral("72")));
                file->store(rec, 10, Value::number(1));
                all += rec;
            }
            file->appendRecords(all);
        }
        return m_cards;
    }

private:
    Folder()
    {
        services().setProgramFolder(m_dir.path());
        demo::writeCatalog(m_dir.path() + u'/' + tables::catalogFile, Products);
        m_products = demo::products(Products);
    }
    QTemporaryDir m_dir;
    std::vector<demo::Product> m_products;
    QString m_cards;
};

// The six windows as the program creates them.
struct Windows {
    Windows()
    {
        addWindows(app);
        app.createWindows();
    }
    ui::RecordingMessages messages;
    ui::Application app;
};

void BM_Startup(benchmark::State& state)
{
    Folder::instance();
    const double before = peakMegabytes();
    for (auto _ : state) {
        Windows windows;
        benchmark::DoNotOptimize(Form1->StringGrid1->rowCount());
        if (Form1->StringGrid1->rowCount() != Products || !windows.messages.entries().empty())
            state.SkipWithError("the catalog was not listed");
        state.PauseTiming();
        state.counters["peak_MB"] = peakMegabytes();
        state.ResumeTiming();
    }
    state.counters["peak_before_MB"] = before;
}
// First, so the peak is the start-up's own.
BENCHMARK(BM_Startup)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state, QString text, int minimum)
{
    Folder::instance();
    Windows windows;
    Form1->Edit2->setText(text);
    for (auto _ : state) {
        Form1->Image1->click();
        benchmark::DoNotOptimize(Form1->StringGrid1->rowCount());
    }
    state.counters["rows"] = Form1->StringGrid1->rowCount();
    if (Form1->StringGrid1->rowCount() < minimum || (minimum == 1 && Form1->StringGrid1->rowCount() != 1))
        state.SkipWithError("the search found too little");
}
// A word of many names; one name; a text found only by the upper-case retry;
// nothing found by either try; an empty text, which lists the whole catalog.
BENCHMARK_CAPTURE(BM_Search, common_word, QStringLiteral("Ролик"), 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, one_name, QStringLiteral(".301000.777 "), 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, upper_case_retry, QStringLiteral("грде"), 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, nothing_found, QStringLiteral("нет такого"), 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, whole_catalog, QString(), Products)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state, bool newCards)
{
    Folder& folder = Folder::instance();
    const QString cards = folder.cardsTemplate();
    Windows windows;
    ui::StringGrid* grid = Form1->StringGrid1;
    const QString target = folder.path() + tables::balancesFile;
    // Rows spread over the catalog; their names have cards already unless the
    // cards are to be new (then the file holds the other products only).
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        if (newCards) {
            QFile::copy(cards, target);
            // Cards for the products of the first 50,000 rows only.
            auto file = dbf::File::open(target, true);
            for (quint32 i = 0; i < quint32(Products); i += 100)
                file->markDeleted(i);
        } else {
            QFile::copy(cards, target);
        }
        for (int r = 0; r < grid->rowCount(); ++r) {
            const bool entered = r % 100 == 0 && r / 100 < Rows;
            grid->setCell(0, r, entered ? QString::number(r % 10000) : QString());
            grid->setCell(4, r, entered ? QStringLiteral("5") : QString());
            grid->setCell(5, r, entered ? QStringLiteral("2") : QString());
        }
        windows.messages.clear();
        state.ResumeTiming();
        Form1->BitBtn1->click();
        state.PauseTiming();
        // One message for the save, every row saved and none refused.
        if (windows.messages.infos().size() != 1 || !windows.messages.errors().empty()
            || !windows.messages.infos().front().startsWith(QStringLiteral("Сохранено карточек: %1 (").arg(Rows))
            || !windows.messages.infos().front().endsWith(QStringLiteral("не сохранено: 0.")))
            state.SkipWithError("the save did not write every row");
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_Save, overwrite_1000_of_100000, false)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, new_1000_into_99000, true)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    services().setRegional(RegionalSettings::russian());
    services().pinToday(QDate(2024, 3, 15));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
