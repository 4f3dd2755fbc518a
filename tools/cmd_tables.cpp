// Commands over table files: `demo` writes a demo data folder, `dump` prints
// a table as CSV.
#include "command.h"

#include "data/dbf.h"
#include "data/demo.h"
#include "data/errors.h"
#include "reports/document/csv.h"

#include <QDir>

#include <cstdio>
#include <vector>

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
    const int fieldCount = int(table->fields().size());
    // A first pass reads every value that can refuse (numbers and dates; a
    // text always reads), so a value that cannot be read stops the command
    // before anything is written; the second pass streams the CSV.
    std::vector<int> checked;
    for (int k = 0; k < fieldCount; ++k) {
        const char type = table->fields()[size_t(k)].type;
        if (type == 'N' || type == 'F' || type == 'D')
            checked.push_back(k);
    }
    for (quint32 i = 0; i < table->recordCount(); ++i) {
        const char* record = table->record(i);
        if (dbf::File::isDeleted(record))
            continue;
        for (const int k : checked)
            (void)table->value(record, k);
    }
    CsvWriter csv;
    csv.setStreaming(true);
    for (const dbf::FieldDesc& f : table->fields())
        csv.writeCell(f.name);
    csv.endRow();
    for (quint32 i = 0; i < table->recordCount(); ++i) {
        const char* record = table->record(i);
        if (dbf::File::isDeleted(record))
            continue;
        for (int k = 0; k < fieldCount; ++k)
            csv.writeCell(forms::text(table->value(record, k)));
        csv.endRow();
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
