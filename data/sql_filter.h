#pragma once

#include "sql_parser.h"
#include "value.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>
#include <vector>

namespace sklad::dbf {
class File;
}

namespace sklad::sql {

// Gives the bound value of a parameter, or nullptr when it was never given.
using ParamLookup = std::function<const Value*(const QString& name)>;

// A LIKE pattern over a sequence of code units: % stands for any run, _ for
// any one unit, everything else for itself (letter case counting).
class LikePattern {
public:
    LikePattern() = default;
    // From single-byte encoded text: `encoded` must encode `pattern` unit for unit.
    static LikePattern fromBytes(const QByteArray& encoded);
    static LikePattern fromText(const QString& pattern);

    bool matches(const char* data, qsizetype size) const;
    // The same for a stored text with its padding (trailing blanks or NULs).
    bool matchesStored(const char* data, qsizetype size) const;
    bool matches(QStringView text) const;

private:
    static LikePattern fromUnits(std::vector<int> units, bool bytes);
    template <typename Unit>
    bool matchUnits(std::basic_string_view<Unit> text, std::basic_string_view<Unit> literal) const;
    enum class Shape { Exact, Prefix, Contains, General, Suffix };
    static Shape classify(const std::vector<int>& units, qsizetype& begin, qsizetype& end);
    Shape m_shape = Shape::General;
    QByteArray m_literal;      // the literal of Exact, Prefix, Contains and Suffix (bytes form)
    QString m_textLiteral;     // the same for the text form
    std::vector<int> m_units;  // code units, or AnyOne / AnyRun
};

// The WHERE clause of a statement compiled against one table's record layout.
// Matching a record looks at its stored bytes; for texts in a single-byte code
// page the constants are encoded once and compared byte for byte, so no
// record is decoded.
class Filter {
public:
    // Throws EngineError for a field the table lacks ("Поле не найдено"), a
    // parameter that was not given, or a constant that a field cannot be
    // compared with (text that spells no number against a number field).
    Filter(const dbf::File& file, const std::vector<Comparison>& where, const QString& statement,
           const ParamLookup& params);
    ~Filter();
    Filter(Filter&&) noexcept;
    Filter& operator=(Filter&&) noexcept;

    bool matches(const char* record) const;
    bool empty() const { return m_tests.empty(); }

    // Adds to `out` the numbers of the records from `from` up to `to` (not
    // included) that are not deleted and match, and their bytes to `keep`
    // when given. The usual one-test filters run in a loop of their own,
    // without a call per record.
    void scan(dbf::File& file, quint32 from, quint32 to, std::vector<quint32>& out, QByteArray* keep) const;

private:
    struct Test;
    bool slowMatch(const Test& test, const char* record) const;
    const dbf::File* m_file;
    std::vector<Test> m_tests;
};

}  // namespace sklad::sql
