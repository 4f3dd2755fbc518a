// Commands over table files: `demo` writes a demo data folder, `dump` prints
// a table as CSV.
#include "command.h"

#include "data/dbf.h"
#include "data/demo.h"
#include "data/errors.h"
#include "reports/document/csv.h"

#include <QDir>

#include <cstdio>
#include <memory>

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

// Copies the spooled output to standard output.
void copyToStdout(std::FILE* spool)
{
    std::rewind(spool);
    char buffer[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, spool)) > 0) {
        if (std::fwrite(buffer, 1, n, stdout) != n)
            break;
    }
    std::fflush(stdout);
    if (std::ferror(spool) || std::ferror(stdout))
        throw EngineError(QStringLiteral("Не удаётся записать вывод команды dump"));
}

int runDump(const QStringList& args)
{
    if (args.size() != 1)
        throw UsageError{};
    auto table = dbf::File::open(args.at(0));
    // One pass over the records, into a spool file that goes to standard
    // output only once every record has been read: a value that cannot be
    // read, or a table cut short or changed while it is read, stops the
    // command with nothing on its output. The spool keeps memory small for
    // a big table; without one the rows wait in memory.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool(std::tmpfile(), &std::fclose);
    CsvWriter csv(spool ? spool.get() : stdout);
    csv.setStreaming(spool != nullptr);
    csv.setControlsAsSpaces(outputIsTerminal());
    for (const dbf::FieldDesc& f : table->fields())
        csv.writeCell(f.name);
    csv.endRow();
    const int fieldCount = int(table->fields().size());
    for (quint32 i = 0; i < table->recordCount(); ++i) {
        const char* record = table->record(i);
        if (dbf::File::isDeleted(record))
            continue;
        for (int k = 0; k < fieldCount; ++k)
            csv.writeCell(forms::text(table->value(record, k)));
        csv.endRow();
    }
    csv.flush();
    if (spool) {
        if (std::ferror(spool.get()))
            throw EngineError(QStringLiteral("Не удаётся записать вывод команды dump: нет места для временного файла"));
        copyToStdout(spool.get());
    } else if (std::ferror(stdout)) {
        throw EngineError(QStringLiteral("Не удаётся записать вывод команды dump"));
    }
    return 0;
}

CommandRegistration demoCommand("demo", "demo DIR    — записать демонстрационную папку данных", &runDemo);
CommandRegistration dumpCommand("dump", "dump FILE   — вывести таблицу в CSV (UTF-8)", &runDump);

}  // namespace

}  // namespace sklad::cli
