// Commands over table files: `demo` writes a demo data folder, `dump` prints
// a table as CSV.
#include "command.h"
#include "csv.h"

#include "data/dbf.h"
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
    CsvWriter csv;
    const int fieldCount = int(table->fields().size());
    for (const dbf::FieldDesc& f : table->fields())
        csv.writeCell(f.name);
    csv.endRow();
    for (quint32 i = 0; i < table->recordCount(); ++i) {
        const char* record = table->record(i);
        if (dbf::File::isDeleted(record))
            continue;
        for (int k = 0; k < fieldCount; ++k)
            csv.writeCell(table->asText(record, k));
        csv.endRow();
    }
    csv.flush();
    return 0;
}

CommandRegistration demoCommand("demo", "demo DIR    — записать демонстрационную папку данных", &runDemo);
CommandRegistration dumpCommand("dump", "dump FILE   — вывести таблицу в CSV (UTF-8)", &runDump);

} // namespace

} // namespace sklad::cli
