// `statement`, `balances`, `card` and `pending`: the movement statement (all
// storekeepers or one), the balances list, a product's movement card and the
// handovers still to accept of a data folder, printed as CSV exactly as the
// windows show their cells, or saved as the windows save them (PDF, XLSX, CSV).
#include "command.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/texttable.h"
#include "reports/core/balances.h"
#include "reports/core/movement_card.h"
#include "reports/core/pending.h"
#include "reports/core/statement.h"
#include "reports/document/csv.h"
#include "reports/document/document.h"
#include "reports/document/replace.h"

#include <QDir>

#include <cstdio>
#include <optional>

namespace sklad::cli {

namespace {

struct ReportArgs {
    QString folder = QDir::currentPath();
    std::optional<int> storekeeper;
    std::optional<document::Format> format;  // --format; by the extension of -o without it
    QString output;                          // -o; standard output (CSV only) without it
};

// `positional`, when given, takes the one argument that is no option (the
// product of `card`).
// `shop`, when given, takes --shop.
ReportArgs parseReportArgs(const QStringList& args, QString* positional = nullptr, QString* shop = nullptr)
{
    ReportArgs parsed;
    bool positionalTaken = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (positional && !positionalTaken && !a.startsWith(u'-')) {
            *positional = a;
            positionalTaken = true;
        } else if (a == u"--data") {
            parsed.folder = optionValue(args, i, QStringLiteral("после --data нужна папка"));
        } else if (shop && a == u"--shop") {
            const QString missing = QStringLiteral("после --shop нужен код цеха");
            *shop = optionValue(args, i, missing).trimmed();
            if (shop->isEmpty())
                throw UsageError{missing};
        } else if (!shop && a == u"--storekeeper") {
            const QString number = optionValue(args, i,
                                               QStringLiteral("после --storekeeper нужен номер кладовщика от 1 до 5"));
            bool ok = false;
            const int n = number.toInt(&ok);
            if (!ok || n < 1 || n > 5)
                throw UsageError{QStringLiteral("номер кладовщика должен быть от 1 до 5: %1").arg(number)};
            parsed.storekeeper = n;
        } else if (a == u"--format") {
            const QString name = optionValue(
                args, i, QStringLiteral("после --format нужен формат: csv, csv-excel, xlsx или pdf"));
            parsed.format = document::formatNamed(name);
            if (!parsed.format)
                throw UsageError{
                    QStringLiteral("неизвестный формат: %1 (нужен csv, csv-excel, xlsx или pdf)").arg(name)};
        } else if (a == u"-o") {
            const QString missing = QStringLiteral("после -o нужно имя файла");
            parsed.output = optionValue(args, i, missing);
            if (parsed.output.isEmpty())
                throw UsageError{missing};
        } else {
            throw UsageError{QStringLiteral("лишний аргумент: %1").arg(a)};
        }
    }
    if (positional && !positionalTaken)
        throw UsageError{QStringLiteral("нужно наименование товара")};
    useDataFolder(parsed.folder);
    // Never over a table of the data folder, whatever the format.
    if (!parsed.output.isEmpty())
        document::refuseDataTable(parsed.output);
    if (!parsed.format && !parsed.output.isEmpty()) {
        parsed.format = document::formatOfPath(parsed.output);
        // A name the tool cannot tell the format of is not quietly written as CSV.
        if (!parsed.format)
            throw UsageError{QStringLiteral("по имени файла «%1» не понять формат: дайте ему расширение .csv, .xlsx "
                                            "или .pdf или укажите --format csv, csv-excel, xlsx или pdf")
                                 .arg(parsed.output)};
    }
    if (parsed.format && *parsed.format != document::Format::Csv && *parsed.format != document::Format::SpreadsheetCsv
        && parsed.output.isEmpty())
        throw UsageError{QStringLiteral("для --format %1 нужен -o ФАЙЛ").arg(document::nameOf(*parsed.format))};
    return parsed;
}

// Every row within the row count as CSV on standard output, or the document
// saved into -o; either only once the whole table is built.
int output(const ReportArgs& args, const document::Document& doc)
{
    if (!args.output.isEmpty()) {
        document::save(doc, args.format.value_or(document::Format::Csv), args.output);
        return 0;
    }
    const bool spreadsheet = args.format == document::Format::SpreadsheetCsv;
    const std::optional<document::Document> cut = document::cutForCsv(doc, !spreadsheet);
    const document::Document& shown = cut ? *cut : doc;
    const QByteArray csv = spreadsheet ? document::spreadsheetCsvOf(shown, outputIsTerminal())
                                       : csvOf(shown.table, outputIsTerminal());
    std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
    std::fflush(stdout);
    if (std::ferror(stdout))
        throw EngineError(QStringLiteral("Не удаётся записать вывод команды"));
    return 0;
}

int runStatement(const QStringList& args)
{
    const ReportArgs parsed = parseReportArgs(args);
    TextTable table;
    Query q1, q2, q3, q4;
    QStringList prices;
    buildStatement(table, q1, q2, q3, q4, parsed.storekeeper, prices);
    return output(parsed, document::statementDocument(std::move(table), parsed.storekeeper, prices));
}

int runBalances(const QStringList& args)
{
    const ReportArgs parsed = parseReportArgs(args);
    TextTable table;
    Query query;
    fillBalances(table, query, parsed.storekeeper);
    return output(parsed, document::balancesDocument(std::move(table), parsed.storekeeper));
}

int runCard(const QStringList& args)
{
    QString name;
    const ReportArgs parsed = parseReportArgs(args, &name);
    const MovementCard card = buildMovementCard(name, parsed.storekeeper);
    return output(parsed, document::cardDocument(card, parsed.storekeeper));
}

int runPending(const QStringList& args)
{
    QString shop;
    const ReportArgs parsed = parseReportArgs(args, nullptr, &shop);
    TextTable table;
    buildPending(table, shop);
    return output(parsed, document::pendingDocument(std::move(table), shop));
}

CommandRegistration statementCommand(
    "statement",
    "statement [--data DIR] [--storekeeper N] [--format csv|csv-excel|xlsx|pdf] [-o ФАЙЛ] — ведомость движения "
    "(всех кладовщиков или кладовщика N); без -o CSV (UTF-8) на стандартный вывод; csv-excel — CSV для "
    "электронной таблицы (';', десятичная запятая)",
    &runStatement);
CommandRegistration balancesCommand(
    "balances",
    "balances [--data DIR] [--storekeeper N] [--format csv|csv-excel|xlsx|pdf] [-o ФАЙЛ] — остатки по складу "
    "(все карточки или кладовщика N); без -o CSV (UTF-8) на стандартный вывод",
    &runBalances);
CommandRegistration cardCommand(
    "card",
    "card \"НАИМЕНОВАНИЕ\" [--data DIR] [--storekeeper N] [--format csv|csv-excel|xlsx|pdf] [-o ФАЙЛ] — карточка "
    "движения товара: цена и откуда она, карточка остатка, каждая запись прихода, расхода и сдачи, итоги как в "
    "строке ведомости; без -o CSV (UTF-8) на стандартный вывод",
    &runCard);
CommandRegistration pendingCommand(
    "pending",
    "pending [--data DIR] [--shop ЦЕХ] [--format csv|csv-excel|xlsx|pdf] [-o ФАЙЛ] — сдачи, не принятые полностью "
    "(сдано, принято, осталось принять, последний приход), по цехам с итогами; без -o CSV (UTF-8) на "
    "стандартный вывод",
    &runPending);

}  // namespace

}  // namespace sklad::cli
