/*
 * Turns numbers, dates and field values into the texts a user sees, and reads typed texts back.
 * Text output starts at text(), which picks the form by the value's kind; the readers trim blanks,
 * walk the characters once and hand the untouched input to a fail function, which throws, at the
 * first thing they cannot accept. Separators, the date format and today's date come from
 * services() at the time of each call, so a text should be read back under the settings it was
 * written with.
 */
#include "value.h"

#include "digits.h"
#include "errors.h"
#include "services.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace sklad::forms {

namespace {

[[noreturn]] void failInteger(const QString& text)
{
    throw ConversionError::integer(text);
}

[[noreturn]] void failReal(const QString& text)
{
    throw ConversionError::real(text);
}

[[noreturn]] void failDate(const QString& text)
{
    throw ConversionError::date(text);
}

bool isBlankChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Gives a view into the argument, so the text behind it must outlive the result. Spaces and tabs
// are cut, other white space is not.
QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankChar(text[begin]))
        ++begin;
    while (end > begin && isBlankChar(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// ASCII digits only: the callers subtract u'0' or narrow to char, which would give wrong values
// for the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A year written with one or two digits falls into the window of the 50 years
// before and the 49 after today.
int windowedYear(int twoDigits)
{
    // If today is in 2024, base is 1974 and the first guess is 1900 plus the digits: 80 gives
    // 1980, while 30 gives 1930, which lies before the window and becomes 2030.
    const int base = services().today().year() - 50;
    int year = base - base % 100 + twoDigits;
    if (year < base)
        year += 100;
    return year;
}

}  // namespace

QString general(double number)
{
    if (std::isnan(number))
        return QStringLiteral("NAN");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal to 0 as well, so "-0" is never shown.
    if (number == 0)
        return QStringLiteral("0");

    // 15 significant digits, rounded from the exact binary value. The
    // shortest text that reads back as the same double is that rounding
    // whenever it has at most 15 digits and the double is normal: the text
    // then lies within half an ulp of the double, and half an ulp of a normal
    // double is less than half a unit of its 15th digit, so no other text of
    // 15 digits is nearer. Otherwise the digits are rounded to 15 places.
    digits::Digits spelled = digits::shortest(number);
    // For example, 0.1 + 0.2 has the shortest text 0.30000000000000004, with 17 digits; rounded to
    // 15 and stripped of zeros below, it is shown as 0,3 where the separator is a comma.
    if (spelled.digits.size() > 15 || !std::isnormal(number))
        spelled = digits::significant(number, 15);
    const std::string& digits = spelled.digits;
    int count = int(digits.size());
    // The power of ten of the first digit: 12.5 has the digits 125 and exponent 1, 0.05 has the
    // digit 5 and exponent -2.
    const int exponent = spelled.point - 1;
    while (count > 1 && digits[size_t(count - 1)] == '0')
        --count;
    const bool negative = number < 0;

    // At most a sign, "0," and 323 zeros before 15 digits, or 309 digits.
    char16_t out[400];
    int n = 0;
    if (negative)
        out[n++] = u'-';
    if (exponent >= 0) {
        // Places past the last kept digit are filled with zeros: 1500 is left with the digits 15
        // and exponent 3, and two zeros are put back.
        for (int i = 0; i <= exponent; ++i)
            out[n++] = i < count ? char16_t(digits[size_t(i)]) : u'0';
        if (count > exponent + 1) {
            out[n++] = services().regional().decimalSeparator.unicode();
            for (int i = exponent + 1; i < count; ++i)
                out[n++] = char16_t(digits[size_t(i)]);
        }
    } else {
        out[n++] = u'0';
        out[n++] = services().regional().decimalSeparator.unicode();
        // Zeros between the separator and the first digit: one for exponent -2, as in 0,05, and
        // none for exponent -1.
        for (int i = 1; i < -exponent; ++i)
            out[n++] = u'0';
        for (int i = 0; i < count; ++i)
            out[n++] = char16_t(digits[size_t(i)]);
    }
    return QString(reinterpret_cast<const QChar*>(out), n);
}

QString whole(qint64 number)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, number);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString date(QDate date)
{
    // An invalid date is treated as a blank one and gives a null text, not an error.
    if (!date.isValid())
        return QString();
    return date.toString(services().regional().qtDateFormat());
}

QString text(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Text:
        return value.textValue();
    case Value::Kind::Number:
        return general(value.numberValue());
    case Value::Kind::Date:
        return date(value.dateValue());
    case Value::Kind::Null:
        break;
    }
    return QString();
}

qint64 roundHalfEven(double number)
{
    // The default rounding mode rounds to nearest with ties to even.
    const double r = std::nearbyint(number);
    // The upper bound is 2^63 itself, because 2^63 - 1 has no exact double; the lower bound,
    // -2^63, is a valid result. The test must come before the cast, which is undefined outside the
    // range.
    if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        failInteger(general(number));
    return qint64(r);
}

qint64 toWhole(const QString& text)
{
    const QStringView t = trimmedBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i >= t.size())
        failInteger(text);
    quint64 magnitude = 0;
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus and
    // refused without.
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    for (; i < t.size(); ++i) {
        if (!isDigit(t[i]))
            failInteger(text);
        const quint64 digit = quint64(t[i].unicode() - u'0');
        // Tested before multiplying, so the magnitude cannot overflow. With the positive limit and
        // a last digit of 8, (limit - 8) / 10 is 922337203685477579, and a magnitude of
        // 922337203685477580 fails.
        if (magnitude > (limit - digit) / 10)
            failInteger(text);
        magnitude = magnitude * 10 + digit;
    }
    // Negated while unsigned, where wrapping is defined; negating 2^63 as a signed number would
    // overflow.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Rewrites the text with a point for std::from_chars, which ignores the locale. With a comma as
// separator "-12,5e2" becomes "12.5e2", read as 1250, and the sign, kept apart because from_chars
// takes no leading plus, is applied last.
double toReal(const QString& text)
{
    const QStringView t = trimmedBlanks(text);
    const QChar sep = services().regional().decimalSeparator;
    std::string ascii;
    ascii.reserve(size_t(t.size()));
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    int mantissaDigits = 0;
    bool seenSeparator = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isDigit(c)) {
            ascii.push_back(char(c.unicode()));
            ++mantissaDigits;
        } else if (c == sep && !seenSeparator) {
            seenSeparator = true;
            ascii.push_back('.');
        } else {
            break;
        }
    }
    // A digit on either side of the separator is enough: ",5" and "5," pass, a lone separator does
    // not.
    if (mantissaDigits == 0)
        failReal(text);
    if (i < t.size()) {
        if (t[i] != u'e' && t[i] != u'E')
            failReal(text);
        ascii.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
            ascii.push_back(char(t[i].unicode()));
            ++i;
        }
        int expDigits = 0;
        for (; i < t.size() && isDigit(t[i]); ++i, ++expDigits)
            ascii.push_back(char(t[i].unicode()));
        if (expDigits == 0 || i < t.size())
            failReal(text);
    }
    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // Refuses numbers out of a double's range, such as 1e400, instead of giving infinity.
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(value))
        failReal(text);
    return negative ? -value : value;
}

// Reads day, month and year in that fixed order; the settings supply just the separator. Blanks
// may stand before a part but not between its digits and the separator.
QDate toDate(const QString& text)
{
    const QStringView t = trimmedBlanks(text);
    const QChar sep = services().regional().dateSeparator;
    int parts[3] = {0, 0, 0};
    int digitCounts[3] = {0, 0, 0};
    int part = 0;
    qsizetype i = 0;
    while (true) {
        while (i < t.size() && t[i] == u' ')
            ++i;  // leading blanks of a part
        while (i < t.size() && isDigit(t[i])) {
            // Four digits at most, which also keeps the int from overflowing on a long run of
            // digits.
            if (digitCounts[part] >= 4)
                failDate(text);
            parts[part] = parts[part] * 10 + (t[i].unicode() - u'0');
            ++digitCounts[part];
            ++i;
        }
        if (digitCounts[part] == 0)
            failDate(text);
        if (part == 2)
            break;
        if (i >= t.size() || t[i] != sep)
            failDate(text);
        ++i;
        ++part;
    }
    if (i != t.size())
        failDate(text);
    int year = parts[2];
    // The count of digits decides, not the value: "30" goes through the window, while "0030" stays
    // the year 30.
    if (digitCounts[2] <= 2)
        year = windowedYear(year);
    const QDate result(year, parts[1], parts[0]);
    // QDate rejects days such as 31 April; the digit counts reject a day or month written with
    // three or four digits, such as "005".
    if (!result.isValid() || digitCounts[0] > 2 || digitCounts[1] > 2)
        failDate(text);
    return result;
}

}  // namespace sklad::forms
