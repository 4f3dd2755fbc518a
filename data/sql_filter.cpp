#include "sql_filter.h"

#include "dbf.h"
#include "dbf_text.h"
#include "errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace sklad::sql {

namespace {

constexpr int AnyOne = -1;  // _
constexpr int AnyRun = -2;  // %

// The classic wildcard walk: on a mismatch go back to the last % and let it
// swallow one more unit. Linear for the usual patterns, never exponential.
template <typename Unit> bool wildMatch(const Unit* s, qsizetype n, const std::vector<int>& p)
{
    using Code = std::make_unsigned_t<Unit>;
    const qsizetype m = qsizetype(p.size());
    qsizetype i = 0, j = 0, star = -1, mark = 0;
    while (i < n) {
        if (j < m && (p[j] == AnyOne || (p[j] >= 0 && p[j] == int(Code(s[i]))))) {
            ++i;
            ++j;
        } else if (j < m && p[j] == AnyRun) {
            star = j++;
            mark = i;
        } else if (star >= 0) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < m && p[j] == AnyRun)
        ++j;
    return j == m;
}

// A stored text equals `value` (which has no trailing blanks) when it starts
// with it and holds only padding after it: most records differ in the first
// bytes, so this rarely looks at the padding at all.
bool equalsPadded(const char* data, qsizetype size, const char* value, qsizetype n)
{
    if (n > size)
        return false;
    if (n && std::memcmp(data, value, size_t(n)) != 0)
        return false;
    return dbf::allPadding(QByteArrayView(data + n, size - n));
}

int compareBytes(const char* a, qsizetype an, const char* b, qsizetype bn)
{
    const qsizetype n = std::min(an, bn);
    const int c = n ? std::memcmp(a, b, size_t(n)) : 0;
    if (c != 0)
        return c;
    return an < bn ? -1 : (an > bn ? 1 : 0);
}

bool orderHolds(Op op, int cmp)
{
    switch (op) {
    case Op::Equal:
        return cmp == 0;
    case Op::GreaterOrEqual:
        return cmp >= 0;
    case Op::LessOrEqual:
        return cmp <= 0;
    case Op::Like:
        break;
    }
    return false;
}

template <typename T> int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A text constant compared with a number: blanks around, '.' or ',' as point.
std::optional<double> textNumber(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    if (text.isEmpty() || text.size() != bytes.size())
        return std::nullopt;
    return dbf::storedNumber(bytes);
}

}  // namespace

// ---- LIKE patterns ----

// Shapes that a plain comparison or substring search serves: "lit", "lit%",
// "%lit%", "%lit" (runs of % count as one), without _ anywhere. Gives the
// shape and the literal's place [begin, end) among the units.
LikePattern::Shape LikePattern::classify(const std::vector<int>& units, qsizetype& begin, qsizetype& end)
{
    begin = end = 0;
    if (std::find(units.begin(), units.end(), AnyOne) != units.end())
        return Shape::General;
    qsizetype b = 0, e = qsizetype(units.size());
    bool lead = false, trail = false;
    while (b < e && units[size_t(b)] == AnyRun) {
        ++b;
        lead = true;
    }
    while (e > b && units[size_t(e - 1)] == AnyRun) {
        --e;
        trail = true;
    }
    for (qsizetype i = b; i < e; ++i)
        if (units[size_t(i)] == AnyRun)
            return Shape::General;
    begin = b;
    end = e;
    if (b == e)
        return lead ? Shape::Contains : Shape::Exact;  // only %: any text; nothing at all: the empty text
    if (!lead && !trail)
        return Shape::Exact;
    if (!lead && trail)
        return Shape::Prefix;
    if (lead && trail)
        return Shape::Contains;
    return Shape::Suffix;
}

LikePattern LikePattern::fromUnits(std::vector<int> units, bool bytes)
{
    LikePattern p;
    qsizetype b = 0, e = 0;
    p.m_shape = classify(units, b, e);
    for (qsizetype i = b; i < e; ++i) {
        const int u = units[size_t(i)];
        if (bytes)
            p.m_literal.append(char(u));
        else
            p.m_textLiteral.append(QChar(char16_t(u)));
    }
    p.m_units = std::move(units);
    return p;
}

LikePattern LikePattern::fromBytes(const QByteArray& encoded)
{
    std::vector<int> units;
    units.reserve(size_t(encoded.size()));
    for (char c : encoded)
        units.push_back(c == '%' ? AnyRun : c == '_' ? AnyOne : int(static_cast<unsigned char>(c)));
    return fromUnits(std::move(units), true);
}

LikePattern LikePattern::fromText(const QString& pattern)
{
    std::vector<int> units;
    units.reserve(size_t(pattern.size()));
    for (QChar c : pattern)
        units.push_back(c == u'%' ? AnyRun : c == u'_' ? AnyOne : int(c.unicode()));
    return fromUnits(std::move(units), false);
}

// The one matching of a text against the pattern, the same for stored bytes
// and for UTF-16 texts; `literal` is the pattern's literal in the text's units.
template <typename Unit>
bool LikePattern::matchUnits(std::basic_string_view<Unit> text, std::basic_string_view<Unit> literal) const
{
    switch (m_shape) {
    case Shape::Exact:
        return text == literal;
    case Shape::Prefix:
        return text.starts_with(literal);
    case Shape::Contains:
        return text.find(literal) != text.npos;
    case Shape::Suffix:
        return text.ends_with(literal);
    case Shape::General:
        break;
    }
    return wildMatch(text.data(), qsizetype(text.size()), m_units);
}

bool LikePattern::matchesStored(const char* data, qsizetype size) const
{
    // A literal that ends in a character other than padding can only match
    // inside the stored text proper, so the padding need not be cut first.
    const qsizetype n = m_literal.size();
    const char* lit = m_literal.constData();
    const bool endsSolid = n > 0 && !dbf::isPadding(lit[n - 1]);
    if (n == 0 || endsSolid) {
        switch (m_shape) {
        case Shape::Exact:
            return equalsPadded(data, size, lit, n);
        case Shape::Prefix:
        case Shape::Contains:
            return matches(data, size);
        case Shape::Suffix:
        case Shape::General:
            break;
        }
    }
    return matches(data, dbf::unpadded(QByteArrayView(data, size)).size());
}

bool LikePattern::matches(const char* data, qsizetype size) const
{
    return matchUnits(std::string_view(data, size_t(size)),
                      std::string_view(m_literal.constData(), size_t(m_literal.size())));
}

bool LikePattern::matches(QStringView text) const
{
    const QStringView literal(m_textLiteral);
    return matchUnits(std::u16string_view(text.utf16(), size_t(text.size())),
                      std::u16string_view(literal.utf16(), size_t(literal.size())));
}

// ---- the compiled WHERE clause ----

struct Filter::Test {
    enum class Kind {
        Never,           // can hold for no record (a blank bound value, a text the code page lacks)
        TextEqualBytes,  // C field = encoded text
        TextBytes,       // C field against encoded text: >=, <=
        LikeBytes,       // C field LIKE an encoded pattern
        Number,          // N or F field against a number
        TextAsNumber,    // C field against a number: the text read as a number
        DateBytes,       // D field against a date, as YYYYMMDD
        TextSlow,        // decoded text against text (a code page of more than one byte)
        LikeSlow,        // decoded text form LIKE a pattern
    };
    Kind kind = Kind::Never;
    Op op = Op::Equal;
    int field = 0;
    int offset = 0;
    int length = 0;
    QByteArray bytes;
    QString text;
    double number = 0;
    LikePattern pattern;
};

Filter::Filter(const dbf::File& file, const std::vector<Comparison>& where, const QString& statement,
               const ParamLookup& params)
    : m_file(&file)
{
    const bool singleByte = file.isSingleByte();
    // The encoded form of a text, when the table's code page holds every one
    // of its characters (a character it lacks can equal nothing stored).
    auto encodeExact = [&](const QString& text, QByteArray& out) {
        std::optional<QByteArray> bytes = file.encode(text);
        if (bytes)
            out = std::move(*bytes);
        return bytes.has_value();
    };
    auto refuseValue = [&](const Operand& o, const QString& why) {
        throw EngineError(QStringLiteral("Ошибка в запросе: %1 на позиции %2; запрос: «%3»")
                              .arg(why)
                              .arg(o.position + 1)
                              .arg(statement));
    };

    for (const Comparison& c : where) {
        Test t;
        t.op = c.op;
        t.field = file.fieldIndex(c.field.text);
        if (t.field < 0)
            throw EngineError(file.fieldNotFoundMessage(c.field.text));
        const dbf::FieldDesc& fd = file.fields()[size_t(t.field)];
        t.offset = fd.offset;
        t.length = fd.length;

        // The value as given: constant or bound.
        Value value;
        switch (c.value.kind) {
        case Operand::Kind::Text:
        case Operand::Kind::Pattern:
            value = Value::text(c.value.text);
            break;
        case Operand::Kind::Number:
            value = Value::number(double(c.value.number));
            break;
        case Operand::Kind::Param: {
            const Value* v = params ? params(c.value.text) : nullptr;
            if (!v)
                refuseValue(c.value, QStringLiteral("не задано значение параметра :%1").arg(c.value.text));
            value = *v;
            break;
        }
        case Operand::Kind::Field:
            break;
        }
        if (value.kind() == Value::Kind::Number && !std::isfinite(value.numberValue()))
            refuseValue(c.value, QStringLiteral("значение параметра :%1 не является числом (%2)")
                                     .arg(c.value.text, forms::general(value.numberValue())));
        if (value.isNull()) {
            // A blank bound value equals nothing and is like nothing.
            t.kind = Test::Kind::Never;
            m_tests.push_back(std::move(t));
            continue;
        }

        const char type = fd.type;
        const bool numberField = dbf::isNumeric(type);
        const bool dateField = type == 'D';

        if (c.op == Op::Like) {
            const QString pattern = forms::text(value);
            QByteArray encoded;
            if (!numberField && !dateField && singleByte) {
                if (encodeExact(pattern, encoded)) {
                    t.kind = Test::Kind::LikeBytes;
                    t.pattern = LikePattern::fromBytes(encoded);
                } else {
                    t.kind = Test::Kind::Never;
                }
            } else {
                t.kind = Test::Kind::LikeSlow;
                t.pattern = LikePattern::fromText(pattern);
            }
            m_tests.push_back(std::move(t));
            continue;
        }

        if (numberField) {
            t.kind = Test::Kind::Number;
            if (value.kind() == Value::Kind::Number)
                t.number = value.numberValue();
            else if (value.kind() == Value::Kind::Text) {
                const std::optional<double> number = textNumber(value.textValue());
                if (!number)
                    refuseValue(c.value, QStringLiteral("значение «%1» не является числом, а поле %2 числовое")
                                             .arg(value.textValue(), fd.name));
                t.number = *number;
            } else {
                refuseValue(c.value, QStringLiteral("дата сравнивается с числовым полем %1").arg(fd.name));
            }
        } else if (dateField) {
            QDate date;
            if (value.kind() == Value::Kind::Date)
                date = value.dateValue();
            else if (value.kind() == Value::Kind::Text) {
                try {
                    date = forms::toDate(value.textValue());
                } catch (const ConversionError&) {
                    date = QDate::fromString(value.textValue().trimmed(), QStringLiteral("yyyyMMdd"));
                }
            }
            if (!date.isValid())
                refuseValue(c.value, QStringLiteral("значение не является датой, а поле %1 хранит даты").arg(fd.name));
            t.kind = Test::Kind::DateBytes;
            t.bytes = date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        } else if (value.kind() == Value::Kind::Number) {
            t.kind = Test::Kind::TextAsNumber;
            t.number = value.numberValue();
        } else {
            const QString text = dbf::unpadded(forms::text(value)).toString();
            QByteArray encoded;
            if (singleByte && encodeExact(text, encoded)) {
                t.kind = c.op == Op::Equal ? Test::Kind::TextEqualBytes : Test::Kind::TextBytes;
                t.bytes = encoded;
            } else if (c.op == Op::Equal && singleByte) {
                t.kind = Test::Kind::Never;
            } else {
                t.kind = Test::Kind::TextSlow;
                t.text = text;
            }
        }
        m_tests.push_back(std::move(t));
    }
}

Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

bool Filter::matches(const char* record) const
{
    for (const Test& t : m_tests) {
        const char* p = record + t.offset;
        switch (t.kind) {
        case Test::Kind::Never:
            return false;
        case Test::Kind::TextEqualBytes:
            if (!equalsPadded(p, t.length, t.bytes.constData(), t.bytes.size()))
                return false;
            break;
        case Test::Kind::TextBytes: {
            const qsizetype n = dbf::unpadded(QByteArrayView(p, t.length)).size();
            if (!orderHolds(t.op, compareBytes(p, n, t.bytes.constData(), t.bytes.size())))
                return false;
            break;
        }
        case Test::Kind::LikeBytes:
            if (!t.pattern.matchesStored(p, t.length))
                return false;
            break;
        case Test::Kind::Number:
        case Test::Kind::TextAsNumber: {
            const std::optional<double> v = dbf::storedNumber(QByteArrayView(p, t.length));
            if (!v || !orderHolds(t.op, threeWay(*v, t.number)))
                return false;
            break;
        }
        case Test::Kind::DateBytes: {
            for (int i = 0; i < 8; ++i)
                if (p[i] < '0' || p[i] > '9')
                    return false;
            if (std::memcmp(p, "00000000", 8) == 0)
                return false;
            if (!orderHolds(t.op, std::memcmp(p, t.bytes.constData(), 8)))
                return false;
            break;
        }
        case Test::Kind::TextSlow:
        case Test::Kind::LikeSlow:
            if (!slowMatch(t, record))
                return false;
            break;
        }
    }
    return true;
}

void Filter::scan(dbf::File& file, quint32 from, quint32 to, std::vector<quint32>& out, QByteArray* keep) const
{
    const int recordLength = file.recordLength();
    auto take = [&](quint32 i, const char* rec) {
        out.push_back(i);
        if (keep)
            keep->append(rec, recordLength);
    };
    if (m_tests.size() == 1) {
        const Test& t = m_tests.front();
        const int offset = t.offset;
        const qsizetype length = t.length;
        if (t.kind == Test::Kind::TextEqualBytes) {
            const char* value = t.bytes.constData();
            const qsizetype n = t.bytes.size();
            for (quint32 i = from; i < to; ++i) {
                const char* rec = file.record(i);
                if (equalsPadded(rec + offset, length, value, n) && !dbf::File::isDeleted(rec))
                    take(i, rec);
            }
            return;
        }
        if (t.kind == Test::Kind::LikeBytes) {
            const LikePattern& pattern = t.pattern;
            for (quint32 i = from; i < to; ++i) {
                const char* rec = file.record(i);
                if (pattern.matchesStored(rec + offset, length) && !dbf::File::isDeleted(rec))
                    take(i, rec);
            }
            return;
        }
    }
    for (quint32 i = from; i < to; ++i) {
        const char* rec = file.record(i);
        if (!dbf::File::isDeleted(rec) && matches(rec))
            take(i, rec);
    }
}

bool Filter::slowMatch(const Test& t, const char* record) const
{
    QString text;
    const dbf::FieldDesc& fd = m_file->fields()[size_t(t.field)];
    if (fd.type == 'C' || t.kind == Test::Kind::TextSlow) {
        text = m_file->text(record, t.field);
    } else {
        // The text form of a number or date, as a window would show it.
        try {
            text = forms::text(m_file->value(record, t.field));
        } catch (const ConversionError&) {
            return false;
        }
    }
    if (t.kind == Test::Kind::LikeSlow)
        return t.pattern.matches(QStringView(text));
    return orderHolds(t.op, QStringView(text).compare(t.text));
}

}  // namespace sklad::sql
