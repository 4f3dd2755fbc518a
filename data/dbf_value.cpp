// A field's stored bytes and its value: the blank test, the padding trim, the
// stored number and date read, and a value stored back by the value forms.
#include "dbf_file.h"
#include "dbf_text.h"
#include "digits.h"

#include "errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace sklad::dbf {

namespace {

// Byte for byte as Latin-1, so that an error message can show stored bytes of every kind without a
// conversion that could itself fail.
QString latin(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.data(), bytes.size());
}

// The characters a number read as a value may have after its sign.
bool isNumberChar(char c)
{
    // Only the character set is checked here, which is what keeps out the "inf" and "nan" that
    // std::from_chars would accept; the order of the characters is left to from_chars.
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == 'e' || c == 'E' || c == '-' || c == '+';
}

// What a blank field holds besides padding: '*' in a number, '0' in a date.
char blankFiller(char type)
{
    // The space returned for other types adds nothing, since it is padding already. A '0' counts
    // as blank only in a date: a number field holding "0" is the value zero.
    return isNumeric(type) ? '*' : type == 'D' ? '0' : ' ';
}

// A stored date, YYYYMMDD (padding around it already cut off).
QDate parseDate(QByteArrayView text)
{
    auto fail = [&]() -> QDate { throw ConversionError::date(latin(text)); };
    if (text.size() != 8)
        return fail();
    int parts[3] = {0, 0, 0};
    const int lengths[3] = {4, 2, 2};
    qsizetype pos = 0;
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < lengths[p]; ++k, ++pos) {
            const char c = text[pos];
            if (c < '0' || c > '9')
                return fail();
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return fail();
    return date;
}

// The decimal text of `number` rounded to `decimals` digits after the point,
// a half going to the even neighbour. The rounding works on the shortest
// decimal text that spells the double (12.345 rounds as "12.345" to 12.34),
// not on its binary value.
std::string decimalText(double number, int decimals)
{
    digits::Digits d = digits::shortestFixed(number);
    const bool negative = d.negative;
    size_t wholeDigits = size_t(d.point);
    if (d.digits.size() - wholeDigits > size_t(decimals)
        && digits::roundDigits(d.digits, wholeDigits + size_t(decimals), digits::Tie::HalfEven))
        ++wholeDigits;
    std::string intPart = d.digits.substr(0, wholeDigits);
    std::string frac = d.digits.substr(wholeDigits);
    frac.append(size_t(decimals) - frac.size(), '0');
    const bool zero = intPart.find_first_not_of('0') == std::string::npos
                      && frac.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero) ? "-" : "";
    out += intPart.empty() ? "0" : intPart;
    if (decimals > 0)
        out += "." + frac;
    return out;
}

}  // namespace

std::optional<double> storedNumber(QByteArrayView bytes)
{
    QByteArrayView text = stripped(bytes);
    // The limit also guarantees that the text fits `withPoint` below.
    if (text.isEmpty() || text.size() > 63)
        return std::nullopt;
    // One sign at most: "--5" and "+-5" spell no number.
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading '+'.
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        text = text.sliced(1);
    }
    // Without this check from_chars would take the second minus of "--5" itself and the result
    // would be 5. A lone sign ends here too.
    if (text.isEmpty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    // Other programs write a decimal point; a decimal comma (written by
    // programs that format numbers by the user's locale) is read too.
    bool comma = false;
    for (const char c : text) {
        if (!isNumberChar(c))
            return std::nullopt;
        comma = comma || c == ',';
    }
    char withPoint[64];
    const char* begin = text.data();
    // The bytes belong to the record, so the comma is replaced in a copy. It is always a decimal
    // point, never a thousands separator: "1,234" reads as 1.234, and "1,234,5" fails at its
    // second point.
    if (comma) {
        std::transform(text.begin(), text.end(), withPoint, [](char c) { return c == ',' ? '.' : c; });
        begin = withPoint;
    }
    const char* end = begin + text.size();
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The whole text must be used up, which refuses "12-3" and "1.2.3"; a number beyond the range
    // of a double, such as 1e999, comes back as an error.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return negative ? -value : value;
}

// A view into `record`, not a copy: it is good only as long as that buffer is, and a pointer from
// record() is overwritten when another piece is read. `field` is not range-checked.
QByteArrayView File::raw(const char* record, int field) const
{
    const FieldDesc& f = m_fields[size_t(field)];
    return QByteArrayView(record + f.offset, f.length);
}

bool File::isBlank(const char* record, int field) const
{
    return allPadding(raw(record, field), blankFiller(m_fields[size_t(field)].type));
}

// Only the padding on the right goes; leading spaces stay, so a right-aligned number keeps them
// here.
QString File::text(const char* record, int field) const
{
    return decode(unpadded(raw(record, field)));
}

Value File::value(const char* record, int field) const
{
    const char type = m_fields[size_t(field)].type;
    const QByteArrayView bytes = raw(record, field);
    if (allPadding(bytes, blankFiller(type)))
        return Value();
    if (isNumeric(type)) {
        const std::optional<double> number = storedNumber(bytes);
        if (!number)
            throw ConversionError::real(latin(stripped(bytes)));
        return Value::number(*number);
    }
    if (type == 'D')
        return Value::date(parseDate(stripped(bytes)));
    return Value::text(decode(unpadded(bytes)));
}

std::optional<QByteArray> File::encode(QStringView text) const
{
    return m_impl->codePage->encode(text);
}

bool File::isSingleByte() const
{
    return !m_impl->codePage->isUtf8();
}

QString File::codePageName() const
{
    return m_impl->codePage->displayName();
}

QString File::decode(QByteArrayView bytes) const
{
    return m_impl->codePage->decode(bytes);
}

const QString& File::converterName() const
{
    return m_impl->codePage->name();
}

void File::store(QByteArray& record, int field, const Value& value) const
{
    if (record.size() != m_recordLength)
        record = blankRecord();
    const FieldDesc& f = m_fields[size_t(field)];
    char* p = record.data() + f.offset;
    auto fill = [&](QByteArrayView bytes, bool rightAligned) {
        const qsizetype n = std::min<qsizetype>(bytes.size(), f.length);
        std::memset(p, ' ', size_t(f.length));
        std::memcpy(p + (rightAligned ? f.length - n : 0), bytes.data(), size_t(n));
    };
    auto invalid = [&](const QString& shown) {
        return InvalidValueError(QStringLiteral("Недопустимое значение '%1' для поля %2").arg(shown, f.name));
    };
    // A number or a date: the value of that kind, or a text its value form
    // reads. Anything else is an invalid value of this field.
    auto typed = [&](Value::Kind kind, auto given, auto fromText) {
        try {
            if (value.kind() == kind)
                return given();
            if (value.kind() == Value::Kind::Text)
                return fromText(value.textValue());
        } catch (const ConversionError&) {
        }
        throw invalid(forms::text(value));
    };

    if (value.isNull()) {
        std::memset(p, ' ', size_t(f.length));
        return;
    }
    if (isNumeric(f.type)) {
        const double number = typed(
            Value::Kind::Number, [&] { return value.numberValue(); }, forms::toReal);
        if (!std::isfinite(number))
            throw invalid(forms::general(number));
        const std::string digits = decimalText(number, f.decimals);
        if (qsizetype(digits.size()) > f.length)
            throw InvalidValueError(
                QStringLiteral("Значение %1 не помещается в поле %2").arg(forms::general(number), f.name));
        fill(QByteArrayView(digits.data(), qsizetype(digits.size())), true);
        return;
    }
    if (f.type == 'D') {
        const QDate date = typed(
            Value::Kind::Date, [&] { return value.dateValue(); }, forms::toDate);
        if (!date.isValid() || date.year() < 1 || date.year() > 9999 || f.length != 8)
            throw invalid(forms::date(date));
        fill(date.toString(QStringLiteral("yyyyMMdd")).toLatin1(), false);
        return;
    }
    const QString text = forms::text(value);
    QString missing;
    const std::optional<QByteArray> bytes = m_impl->codePage->encodeCut(text, f.length, &missing);
    if (!bytes)
        throw InvalidValueError(QStringLiteral("Недопустимое значение '%1' для поля %2: знака «%3» нет в кодовой "
                                               "странице таблицы (%4), такой текст в неё не записать")
                                    .arg(text, f.name, missing, codePageName()));
    fill(*bytes, false);
}

}  // namespace sklad::dbf
