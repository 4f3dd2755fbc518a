#include "tables.h"

#include "dbf.h"
#include "errors.h"
#include "query.h"

#include <exception>

namespace sklad::tables {

QStringList storekeeperList()
{
    return {QStringLiteral("1. Волынская Т.Г."), QStringLiteral("2. Мельничук О.Д."),
            QStringLiteral("3. Яровая Л.Ф."), QStringLiteral("4. Беляк Ж.Р."),
            QStringLiteral("5. Дронь Ц.Ш.")};
}

void createTable(Query& query, const QString& name, const QString& fields)
{
    query.setSql(QStringLiteral("CREATE TABLE ") + name + u'(' + fields + u')');
    bool failed = false;
    try {
        query.prepare();
        query.execSql();
    } catch (const std::exception&) {
        failed = true;
    }
    query.close();
    if (failed)
        throw EngineError(QStringLiteral("Ошибка открытия таблицы"));
}

void createIfMissing(Query& query, const QString& path, QLatin1StringView name, QLatin1StringView fields)
{
    if (dbf::File::resolve(path).isEmpty())
        createTable(query, name, fields);
}

int requiredField(Dataset& dataset, const QString& name)
{
    const int index = dataset.fieldIndex(name);
    if (index < 0)
        dataset.fieldByName(name);
    return index;
}

} // namespace sklad::tables
