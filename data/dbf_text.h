#pragma once

// The stored bytes of a field as other programs leave them: texts padded on
// the right with spaces (some writers use NULs), numbers and dates aligned
// either way, a blank field all padding. These few helpers are the one way
// the program trims a field, tests it for blank and reads a stored number.

#include <QByteArrayView>
#include <QStringView>

#include <cstring>
#include <optional>

namespace sklad::dbf {

// Spaces and NULs pad a field's stored text.
constexpr bool isPadding(char c)
{
    return c == ' ' || c == '\0';
}

// A field's bytes without the padding after the text. Eight blanks at a time
// first, since most of a name field is padding.
inline QByteArrayView unpadded(QByteArrayView bytes)
{
    static constexpr char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    qsizetype n = bytes.size();
    while (n >= 8 && std::memcmp(bytes.data() + n - 8, blanks, 8) == 0)
        n -= 8;
    while (n > 0 && isPadding(bytes[n - 1]))
        --n;
    return bytes.first(n);
}

// The same for a text already decoded (a name typed or read elsewhere): the
// spaces and NULs after it do not count when it is compared with a field.
inline QStringView unpadded(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && (text[n - 1] == u' ' || text[n - 1] == u'\0'))
        --n;
    return text.first(n);
}

// A field's bytes without the padding before and after the text (numbers and
// dates, which some writers align to the left).
inline QByteArrayView stripped(QByteArrayView bytes)
{
    const QByteArrayView text = unpadded(bytes);
    qsizetype b = 0;
    while (b < text.size() && isPadding(text[b]))
        ++b;
    return text.sliced(b);
}

// The blank test: true when every byte is padding or `filler`, which other
// programs write into a blank number ('*') or date ('0').
inline bool allPadding(QByteArrayView bytes, char filler = ' ')
{
    for (const char c : bytes) {
        if (!isPadding(c) && c != filler)
            return false;
    }
    return true;
}

// The number a stored decimal text spells: padding around it, one optional
// sign, '.' or ',' as the point, an optional exponent; at most 63 characters.
// Empty for a blank text or anything else ("--5", "inf", "nan" included). The
// one reader of stored numbers: a field read as a value and a field compared
// in a WHERE clause both go through it. What a person types is read by
// forms::toReal, with the user's own decimal separator.
std::optional<double> storedNumber(QByteArrayView bytes);

}  // namespace sklad::dbf
