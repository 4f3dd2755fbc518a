#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

namespace sklad {

// A field's value passed from one table to another, or given to a statement as
// a bound value: nothing (a blank field), a text, a number or a date.
class Value {
public:
    enum class Kind { Null, Text, Number, Date };

    Value() = default;
    static Value text(QString t)
    {
        Value v;
        v.m_kind = Kind::Text;
        v.m_text = std::move(t);
        return v;
    }
    static Value number(double n)
    {
        Value v;
        v.m_kind = Kind::Number;
        v.m_number = n;
        return v;
    }
    static Value date(QDate d)
    {
        Value v;
        v.m_kind = Kind::Date;
        v.m_date = d;
        return v;
    }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    const QString& textValue() const { return m_text; }
    double numberValue() const { return m_number; }
    QDate dateValue() const { return m_date; }

    bool operator==(const Value&) const = default;

private:
    Kind m_kind = Kind::Null;
    QString m_text;
    double m_number = 0;
    QDate m_date;
};

// Value forms: how numbers and dates become texts and back, by the user's
// regional settings (Services). Every conversion error has the message of the
// forms "'%s' is not a valid integer value", "'%s' is not a valid floating
// point value", "'%s' is not a valid date".
namespace forms {

// The shortest general form: at most 15 significant digits, fixed point, no
// thousands separator, leading minus, the user's decimal separator, no
// trailing zeros and no separator for a whole value. 12.5 -> "12,5", 3 -> "3".
QString general(double number);

// Whole-number form: decimal digits with a leading minus.
QString whole(qint64 number);

// The date in the user's short date form ("30.01.2010").
QString date(QDate date);

// A value as text: a text as it is, a number in the general form, a date in
// the short date form; the empty (null) text for Null.
QString text(const Value& value);

// A whole number rounded from a real one, a half going to the even neighbour.
// Throws ConversionError (integer form) when the result leaves the 64-bit range.
qint64 roundHalfEven(double number);

// A text read as a whole number, strictly: optional blanks around, an optional
// sign, decimal digits. Anything else, the empty text included, is a
// ConversionError "'%s' is not a valid integer value".
qint64 toWhole(const QString& text);

// A text read as a real number with the user's decimal separator (optional
// blanks around, sign, digits, one separator, an optional exponent).
// Anything else is a ConversionError "'%s' is not a valid floating point value".
//
// This is the grammar of what a person types. A number stored in a table is
// read by the other one, dbf::storedNumber: other programs write it with a
// point or a comma whatever the user's settings, and a stored field is bytes
// in the table's code page, not text. (Decimal::parse reads the cells of the
// program's own reports back exactly, without a double's rounding.)
double toReal(const QString& text);

// A text read as a date in the user's short date form: day, month and year
// separated by the date separator, leading blanks of the parts ignored; a
// two-digit year falls into the window of the 50 years before and the 49 after
// today. Anything else is a ConversionError "'%s' is not a valid date".
QDate toDate(const QString& text);

}  // namespace forms
}  // namespace sklad
