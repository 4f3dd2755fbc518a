#pragma once

// The data objects: a statement (Query) and, through table.h, a table opened
// by its path (Table), both datasets (dataset.h). Code that uses the data
// objects includes this header.
#include "dataset.h"
#include "table.h"
#include "value.h"

#include <QString>

#include <functional>
#include <map>

namespace sklad {

// A statement of the program's dialect over one table.
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    // A table name or constant written for a statement: in single quotes, a
    // quote inside doubled (a folder whose path holds a quote still works).
    static QString quoted(const QString& text);

    void setSql(const QString& text);
    void clearSql() { setSql(QString()); }
    const QString& sql() const { return m_sql; }
    // A bound value, written :name in the statement text.
    void setParam(const QString& name, const Value& value);
    // A test of the text of one field that the dialect cannot write (a
    // comparison that ignores letter case by a rule of the caller's): of the
    // records the statement selects, the result keeps those whose field's
    // text (a text field's without its padding) passes it. Like a bound
    // value it never enters the statement's text. setSql() drops it.
    using TextTest = std::function<bool(const QString& text)>;
    void setTextTest(const QString& field, TextTest test);

    void open();     // runs a SELECT; the result stands on its first record
    void prepare();  // parses the statement (EngineError "Ошибка в запросе")
    void execSql();  // runs a statement that returns no rows (CREATE TABLE)

private:
    QString m_sql;
    std::map<QString, Value> m_params;
    QString m_testField;
    TextTest m_test;
};

}  // namespace sklad
