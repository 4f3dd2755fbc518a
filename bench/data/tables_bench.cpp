// Reading a catalog-shaped table of a million records (about 100 MB), every
// field of every record as text by the value forms.
//
//   data_tables_bench --make FILE [COUNT]   writes the catalog (default 1,000,000 products)
//   data_tables_bench --read FILE           reads it once as text with the table scan (records
//                                           converted by worker threads; for timing side by side with cat)
//   data_tables_bench --read-rows FILE      the same in one thread, one whole record at a time
//   data_tables_bench --read-fields FILE    the same, one field after another
//   data_tables_bench --read-strings FILE   the same, each field as its own QString
//   data_tables_bench [benchmark flags]     the Google Benchmark runs (table in $SKLAD_BENCH_DIR or /tmp)
#include "data/dbf.h"
#include "data/dbf_scan.h"
#include "data/demo.h"
#include "data/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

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

// How a record's fields are read as text.
enum class ReadWay {
    Scan,     // TextScan: whole records converted by worker threads, as the dump reads
    Row,      // readRow: the whole record at once, in this thread
    Fields,   // textInto: one field after another into one reused buffer
    Strings,  // asText: each field as its own QString
};

// Every field of every live record as text; returns the total length so the
// work cannot be optimised away.
qint64 readAllAsText(const QString& path, ReadWay way, qint64* records = nullptr)
{
    auto file = dbf::File::open(path);
    const int fields = int(file->fields().size());
    qint64 total = 0;
    qint64 count = 0;
    int rowCapacity = 0;
    for (int k = 0; k < fields; ++k)
        rowCapacity += file->textCapacity(k);
    std::vector<char16_t> buffer(static_cast<size_t>(rowCapacity));
    if (way == ReadWay::Scan) {
        dbf::TextScan scan(*file);
        while (scan.next()) {
            for (int r = 0; r < scan.rows(); ++r)
                for (int k = 0; k < fields; ++k)
                    total += scan.field(r, k).size();
            count += scan.rows();
        }
    }
    dbf::RowText row;
    for (quint32 i = 0; way != ReadWay::Scan && i < file->recordCount(); ++i) {
        const char* r = file->record(i);
        if (dbf::File::isDeleted(r))
            continue;
        switch (way) {
        case ReadWay::Scan:
            break;
        case ReadWay::Row:
            file->readRow(r, row);
            for (int k = 0; k < fields; ++k)
                total += row.field(k).size();
            break;
        case ReadWay::Fields: {
            int used = 0;
            for (int k = 0; k < fields; ++k)
                used += std::max(0, file->textInto(r, k, buffer.data() + used));
            total += used;
            break;
        }
        case ReadWay::Strings:
            for (int k = 0; k < fields; ++k)
                total += file->asText(r, k).size();
            break;
        }
        ++count;
    }
    if (records)
        *records = count;
    return total;
}

long peakMemoryKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void readBenchmark(benchmark::State& state, ReadWay way)
{
    const QString path = benchTable();
    const qint64 size = QFileInfo(path).size();
    qint64 records = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllAsText(path, way, &records));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = double(records);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["peak_RSS_MB"] = double(peakMemoryKb()) / 1024.0;
}

// Whole records converted by worker threads.
void BM_ReadCatalogAsText(benchmark::State& state)
{
    readBenchmark(state, ReadWay::Scan);
}
BENCHMARK(BM_ReadCatalogAsText)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole records at once in one thread.
void BM_ReadCatalogAsTextRows(benchmark::State& state)
{
    readBenchmark(state, ReadWay::Row);
}
BENCHMARK(BM_ReadCatalogAsTextRows)->Unit(benchmark::kMillisecond);

// One field after another into one reused buffer.
void BM_ReadCatalogAsTextFields(benchmark::State& state)
{
    readBenchmark(state, ReadWay::Fields);
}
BENCHMARK(BM_ReadCatalogAsTextFields)->Unit(benchmark::kMillisecond);

// Each field as its own QString.
void BM_ReadCatalogAsTextStrings(benchmark::State& state)
{
    readBenchmark(state, ReadWay::Strings);
}
BENCHMARK(BM_ReadCatalogAsTextStrings)->Unit(benchmark::kMillisecond);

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

} // namespace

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
    if (argc >= 3) {
        const struct {
            const char* flag;
            ReadWay way;
        } modes[] = {{"--read", ReadWay::Scan}, {"--read-rows", ReadWay::Row}, {"--read-fields", ReadWay::Fields}, {"--read-strings", ReadWay::Strings}};
        for (const auto& mode : modes) {
            if (std::strcmp(argv[1], mode.flag) != 0)
                continue;
            qint64 records = 0;
            const qint64 total = readAllAsText(QString::fromLocal8Bit(argv[2]), mode.way, &records);
            std::printf("%lld records, %lld characters, peak RSS %ld KB\n", static_cast<long long>(records),
                        static_cast<long long>(total), peakMemoryKb());
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
