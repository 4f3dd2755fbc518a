// Reading a catalog-shaped table of a million records (about 100 MB), every
// field of every record as text by the value forms, the way every reader of
// the program reads (File::value, then forms::text).
//
//   data_tables_bench --make FILE [COUNT]   writes the catalog (default 1,000,000 products)
//   data_tables_bench --read FILE           reads it once as text (for timing side by side
//                                           with `sklad-cli dump FILE`, which reads it twice)
//   data_tables_bench [benchmark flags]     the Google Benchmark runs (table in $SKLAD_BENCH_DIR or /tmp)
#include "data/dbf.h"
#include "data/demo.h"
#include "data/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

using namespace sklad;

namespace {

constexpr int kRecords = 1000000;

QString benchTable()
{
    const QByteArray dir = qgetenv("SKLAD_BENCH_DIR");
    const QString path = (dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir))
                         + QStringLiteral("/sklad_bench_KACZCH_%1.DBF").arg(kRecords);
    if (!QFileInfo::exists(path))
        demo::writeCatalog(path, kRecords);
    return path;
}

// Every field of every live record as text; returns the total length so the
// work cannot be optimised away.
qint64 readAllAsText(const QString& path, qint64* records = nullptr)
{
    auto file = dbf::File::open(path);
    const int fields = int(file->fields().size());
    qint64 total = 0;
    qint64 count = 0;
    for (quint32 i = 0; i < file->recordCount(); ++i) {
        const char* r = file->record(i);
        if (dbf::File::isDeleted(r))
            continue;
        for (int k = 0; k < fields; ++k)
            total += forms::text(file->value(r, k)).size();
        ++count;
    }
    if (records)
        *records = count;
    return total;
}

long peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ReadCatalogAsText(benchmark::State& state)
{
    const QString path = benchTable();
    const qint64 size = QFileInfo(path).size();
    qint64 records = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllAsText(path, &records));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = double(records);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["peak_RSS_MB"] = double(peakMemoryKb()) / 1024.0;
}
BENCHMARK(BM_ReadCatalogAsText)->Unit(benchmark::kMillisecond);

// Only the raw pass over the records, for comparison with the text forms.
void BM_ReadCatalogRecordsOnly(benchmark::State& state)
{
    const QString path = benchTable();
    for (auto _ : state) {
        auto file = dbf::File::open(path);
        qint64 live = 0;
        for (quint32 i = 0; i < file->recordCount(); ++i)
            live += dbf::File::isDeleted(file->record(i)) ? 0 : 1;
        benchmark::DoNotOptimize(live);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ReadCatalogRecordsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    services().setRegional(RegionalSettings::russian());
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        const int count = argc >= 4 ? std::atoi(argv[3]) : kRecords;
        QFile::remove(QString::fromLocal8Bit(argv[2]));
        demo::writeCatalog(QString::fromLocal8Bit(argv[2]), count);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--read") == 0) {
        qint64 records = 0;
        const qint64 total = readAllAsText(QString::fromLocal8Bit(argv[2]), &records);
        std::printf("%lld records, %lld characters, peak RSS %ld KB\n", static_cast<long long>(records),
                    static_cast<long long>(total), peakMemoryKb());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
