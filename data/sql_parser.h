#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace sklad::sql {

// One side of a comparison in a WHERE clause.
struct Operand {
    enum class Kind {
        Field,    // a field name
        Text,     // 'text' (quotes undoubled)
        Pattern,  // "pattern", only after LIKE (quotes undoubled)
        Number,   // an unquoted whole number
        Param,    // :name, a bound value
    };
    Kind kind = Kind::Field;
    QString text;       // field name, text, pattern or parameter name
    qint64 number = 0;  // for Number
    int position = 0;   // where it starts in the statement, 0-based
};

enum class Op { Equal, GreaterOrEqual, LessOrEqual, Like };

// field op value; a comparison written "value op field" is turned round.
struct Comparison {
    Operand field;
    Op op = Op::Equal;
    Operand value;
};

struct Select {
    QStringList fields;  // empty for *
    QString table;       // as written between the quotes
    // The WHERE clause: the dialect has only AND, so it is a list of
    // comparisons that must all hold (parentheses merely group).
    std::vector<Comparison> where;
};

struct ColumnDef {
    QString name;     // upper-case
    char type = 'C';  // 'C', 'N' or 'D'
    int length = 0;
    int decimals = 0;
};

struct CreateTable {
    QString table;  // as written between the double quotes
    std::vector<ColumnDef> columns;
};

struct Statement {
    enum class Kind { Select, CreateTable };
    Kind kind = Kind::Select;
    Select select;
    CreateTable create;
};

// Parses one statement of the dialect. Anything else is an EngineError
// "Ошибка в запросе: ..." that quotes the statement and tells where it stopped.
Statement parse(const QString& text);

// Writes `text` as a single-quoted name or constant of the dialect, a quote
// inside doubled: O'Brien -> 'O''Brien'.
QString quoted(const QString& text);

}  // namespace sklad::sql
