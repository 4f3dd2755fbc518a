// `statement` and `balances`: the movement statement (all storekeepers or one)
// and the balances list of a data folder, printed as CSV exactly as the
// windows show their cells.
#include "command.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "reports/core/balances.h"
#include "reports/core/statement.h"
#include "reports/core/texttable.h"
#include "reports/document/csv.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace sklad::cli {

namespace {

struct ReportArgs {
    QString folder = QDir::currentPath();
    std::optional<int> storekeeper;
};

ReportArgs parseReportArgs(const QStringList& args)
{
    ReportArgs parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--data") {
            if (++i >= args.size())
                throw UsageError{QStringLiteral("после --data нужна папка")};
            parsed.folder = args.at(i);
        } else if (a == u"--storekeeper") {
            if (++i >= args.size())
                throw UsageError{QStringLiteral("после --storekeeper нужен номер кладовщика от 1 до 5")};
            bool ok = false;
            const int n = args.at(i).toInt(&ok);
            if (!ok || n < 1 || n > 5)
                throw UsageError{QStringLiteral("номер кладовщика должен быть от 1 до 5: %1").arg(args.at(i))};
            parsed.storekeeper = n;
        } else {
            throw UsageError{QStringLiteral("лишний аргумент: %1").arg(a)};
        }
    }
    if (!QFileInfo(parsed.folder).isDir())
        throw EngineError(QStringLiteral("нет папки данных: %1").arg(parsed.folder));
    // The data folder stands for the program folder: bare table names are found there.
    services().setProgramFolder(QFileInfo(parsed.folder).absoluteFilePath());
    return parsed;
}

// Every row within the row count; printed only once the whole table is built.
int printTable(const TextTable& table)
{
    CsvWriter csv;
    for (int r = 0; r < table.rowCount(); ++r)
        csv.writeRow(table.row(r));
    csv.flush();
    if (std::ferror(stdout))
        throw EngineError(QStringLiteral("Не удаётся записать вывод команды"));
    return 0;
}

int runStatement(const QStringList& args)
{
    const ReportArgs parsed = parseReportArgs(args);
    TextTable table;
    Query q1, q2, q3, q4;
    buildStatement(table, q1, q2, q3, q4, parsed.storekeeper);
    return printTable(table);
}

int runBalances(const QStringList& args)
{
    const ReportArgs parsed = parseReportArgs(args);
    TextTable table;
    Query query;
    fillBalances(table, query, parsed.storekeeper);
    return printTable(table);
}

CommandRegistration statementCommand("statement",
    "statement [--data DIR] [--storekeeper N] — ведомость движения (всех кладовщиков или кладовщика N), CSV (UTF-8)",
    &runStatement);
CommandRegistration balancesCommand("balances",
    "balances [--data DIR] [--storekeeper N] — остатки по складу (все карточки или кладовщика N), CSV (UTF-8)",
    &runBalances);

} // namespace

} // namespace sklad::cli
