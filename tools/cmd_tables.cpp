// Commands over table files: `demo` writes a demo data folder, `dump` prints
// a table as CSV.
#include "command.h"
#include "csv.h"

#include "data/dbf.h"
#include "data/dbf_scan.h"
#include "data/demo.h"
#include "data/errors.h"

#include <QDir>

#include <cstdio>

namespace sklad::cli {

namespace {

int runDemo(const QStringList& args)
{
    if (args.size() != 1)
        throw UsageError{};
    demo::writeDemoFolder(args.at(0));
    std::printf("%s\n", QDir(args.at(0)).absolutePath().toUtf8().constData());
    return 0;
}

int runDump(const QStringList& args)
{
    if (args.size() != 1)
        throw UsageError{};
    auto table = dbf::File::open(args.at(0));
    // A first pass reads every value, so a value that cannot be read stops the
    // command before anything is written; the second pass streams the CSV.
    {
        dbf::TextScan scan(*table);
        while (scan.next()) {
        }
    }
    CsvWriter csv;
    csv.setStreaming(true);
    const int fieldCount = int(table->fields().size());
    for (const dbf::FieldDesc& f : table->fields())
        csv.writeCell(f.name);
    csv.endRow();
    dbf::TextScan scan(*table);
    while (scan.next()) {
        for (int r = 0; r < scan.rows(); ++r) {
            for (int k = 0; k < fieldCount; ++k)
                csv.writeCell(scan.field(r, k));
            csv.endRow();
        }
    }
    csv.flush();
    if (std::ferror(stdout))
        throw EngineError(QStringLiteral("Не удаётся записать вывод команды dump"));
    return 0;
}

CommandRegistration demoCommand("demo", "demo DIR    — записать демонстрационную папку данных", &runDemo);
CommandRegistration dumpCommand("dump", "dump FILE   — вывести таблицу в CSV (UTF-8)", &runDump);

} // namespace

} // namespace sklad::cli
