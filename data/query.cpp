/*
 * Runs one statement: setSql() gives the text, setParam() and setTextTest() add to it, then open()
 * runs a SELECT or execSql() a CREATE TABLE. Both parse the text anew, so prepare() is an optional
 * check. Set the text test after setSql(), which drops it; bound values stay.
 */
#include "query.h"

#include "dataset_state.h"
#include "sql_parser.h"

#include <QDir>
#include <QFileInfo>

namespace sklad {

using datasets::bumpGeneration;
using datasets::tablePath;

Query::Query(QObject* parent) : Dataset(parent) {}

Query::~Query() = default;

QString Query::quoted(const QString& text)
{
    return sql::quoted(text);
}

void Query::setSql(const QString& text)
{
    close();
    m_sql = text;
    m_testField.clear();
    m_test = nullptr;
}

void Query::setParam(const QString& name, const Value& value)
{
    // ":d" and "d" name the same parameter; setting it again replaces the value.
    QString key = name.startsWith(u':') ? name.mid(1) : name;
    m_params[key] = value;
}

void Query::setTextTest(const QString& field, TextTest test)
{
    close();
    m_testField = field;
    m_test = std::move(test);
}

void Query::prepare()
{
    sql::parse(m_sql);
}

void Query::open()
{
    // Closing comes first, so a statement that fails to parse leaves the dataset closed, not on
    // its old result.
    close();
    const sql::Statement st = sql::parse(m_sql);
    if (st.kind != sql::Statement::Kind::Select)
        throw EngineError(
            QStringLiteral(
                "Ошибка в запросе: CREATE TABLE не возвращает записей, его выполняют, а не открывают; запрос: «%1»")
                .arg(m_sql));
    m_state->start(st.select.table, st.select.fields, m_sql, st.select.where, m_params, m_testField, m_test);
    // Reached only if start() did not throw, so listeners hear of no failed open.
    emit changed();
}

void Query::execSql()
{
    close();
    const sql::Statement st = sql::parse(m_sql);
    if (st.kind != sql::Statement::Kind::CreateTable)
        throw EngineError(
            QStringLiteral("Ошибка в запросе: SELECT возвращает записи, его открывают, а не выполняют; запрос: «%1»")
                .arg(m_sql));
    const QString path = tablePath(st.create.table);
    if (!dbf::File::resolve(path).isEmpty())
        throw EngineError(fileMessage(path, QStringLiteral("таблица уже существует")));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw EngineError(fileMessage(path, QStringLiteral("нет папки для таблицы")));
    std::vector<dbf::FieldDesc> fields;
    for (const sql::ColumnDef& c : st.create.columns) {
        dbf::FieldDesc f;
        f.name = c.name;
        f.type = c.type;
        f.length = c.length;
        f.decimals = c.decimals;
        fields.push_back(f);
    }
    dbf::File::create(path, fields);
    // Must follow create(): canonicalFilePath() returns an empty string for a file that does not
    // exist.
    bumpGeneration(QFileInfo(path).canonicalFilePath());
}

}  // namespace sklad
