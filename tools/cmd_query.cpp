// `query`: runs one statement of the program's dialect against a data folder
// and prints its result as CSV, or executes a CREATE TABLE.
#include "command.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/sql_parser.h"
#include "reports/document/csv.h"

#include <QDir>

#include <cstdio>

namespace sklad::cli {

namespace {

// Collects the whole argument list first, so wrong arguments throw UsageError before the data
// folder is set. The kind of the parsed statement then picks the path: execSql() with nothing
// printed, or a cursor walked row by row into the CSV writer.
int runQuery(const QStringList& args)
{
    QString folder = QDir::currentPath();
    QString statement;
    // A separate flag, because an empty argument also counts as the statement.
    bool haveStatement = false;
    std::vector<std::pair<QString, QString>> params;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--data") {
            folder = optionValue(args, i, QStringLiteral("после --data нужна папка"));
        } else if (a == u"--param") {
            const QString param = optionValue(args, i, QStringLiteral("после --param нужно ИМЯ=ЗНАЧЕНИЕ"));
            const qsizetype eq = param.indexOf(u'=');
            // -1 means no '=', 0 an empty name. Only the first '=' splits, so "A=b=c" gives the
            // name A and the value "b=c", and "A=" gives an empty value.
            if (eq <= 0)
                throw UsageError{QStringLiteral("параметр задаётся как ИМЯ=ЗНАЧЕНИЕ: %1").arg(param)};
            params.emplace_back(param.left(eq), param.mid(eq + 1));
        } else if (!haveStatement) {
            statement = a;
            haveStatement = true;
        } else {
            throw UsageError{QStringLiteral("лишний аргумент: %1").arg(a)};
        }
    }
    if (!haveStatement)
        throw UsageError{QStringLiteral("не задан запрос")};
    useDataFolder(folder);

    Query query;
    query.setSql(statement);
    // Values are bound as text, even those that look like numbers.
    for (const auto& [name, value] : params)
        query.setParam(name, Value::text(value));
    if (sql::parse(statement).kind == sql::Statement::Kind::CreateTable) {
        query.execSql();
        return 0;
    }
    query.open();
    CsvWriter csv;
    csv.setControlsAsSpaces(outputIsTerminal());
    const int fields = query.fieldCount();
    // The header comes before the loop, so an empty result still prints its column names.
    for (int k = 0; k < fields; ++k)
        csv.writeCell(query.fieldName(k));
    csv.endRow();
    for (; !query.eof(); query.next()) {
        for (int k = 0; k < fields; ++k) {
            const Field field = query.field(k);
            csv.writeCell(field.isNull() ? QString() : field.asString());
        }
        csv.endRow();
    }
    csv.flush();
    // Checked after the flush, since buffered output may fail only then.
    if (std::ferror(stdout))
        throw EngineError(QStringLiteral("Не удаётся записать вывод команды query"));
    return 0;
}

CommandRegistration
    queryCommand("query",
                 "query [--data DIR] [--param ИМЯ=ЗНАЧЕНИЕ]... ЗАПРОС — выполнить запрос, результат в CSV (UTF-8)",
                 &runQuery);

}  // namespace

}  // namespace sklad::cli
