/*
 * Adds up decimal numbers given as text without losing a digit. Short inputs go into 128-bit sums,
 * one per count of fraction digits; longer ones and those with an exponent go into two base 10^9
 * magnitudes, one for positive and one for negative numbers, which share a single scale.
 * Subtraction is put off until the sum is read: a copy folds the short sums into the magnitudes,
 * takes the smaller from the larger and spells the difference. The rounded form works on that
 * spelled text, so the exact digits decide the rounding.
 */
#include "exactsum.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <string>

namespace sklad {

namespace {
// One limb holds nine decimal digits, so a limb turns into text on its own, and a limb times a
// power of ten up to 10^9 fits in 64 bits.
constexpr uint32_t kBase = 1000000000u;
// Exponents beyond this are refused: no double has a longer fixed-point form.
constexpr int kMaxExponent = 400;

// The text of a decimal from its sign and digits: the fraction without its
// trailing zeros, no separator when none is left, and no minus on a zero.
QString decimalText(bool negative, const std::string& whole, std::string fraction, QChar decimalSeparator)
{
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    QString out;
    // The test for a zero relies on the callers passing a zero whole part as exactly "0", without
    // further zeros.
    if (negative && (whole != "0" || !fraction.empty()))
        out += u'-';
    out += QString::fromLatin1(whole.data(), qsizetype(whole.size()));
    if (!fraction.empty()) {
        out += decimalSeparator;
        out += QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    }
    return out;
}
} // namespace

// The whole text is parsed before any member changes, so a refused text leaves the sum as it was.
// Digits are needed on only one side of the separator: both "5," and ",5" pass with a comma as
// separator.
bool ExactDecimalSum::add(QStringView text, QChar decimalSeparator)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    QVarLengthArray<char, 32> digits;
    int fraction = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        digits.append(char(text[i++].unicode()));
    if (i < n && text[i] == decimalSeparator) {
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            digits.append(char(text[i++].unicode()));
            ++fraction;
        }
    }
    if (digits.isEmpty())
        return false;
    bool hasExponent = false;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        hasExponent = true;
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        int exponent = 0;
        bool expDigit = false;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            exponent = exponent * 10 + (text[i].unicode() - u'0');
            // Checked after each digit, so a long run of exponent digits is refused before the int
            // can overflow.
            if (exponent > kMaxExponent)
                return false;
            expDigit = true;
            ++i;
        }
        if (!expDigit)
            return false;
        // The exponent only moves the decimal point. "1.5E3" has digits 15 and fraction 1 - 3 =
        // -2, which addDigits() turns into 1500; "1.5E-3" gets fraction 4.
        fraction += expNegative ? exponent : -exponent;
    }
    if (i != n)
        return false;

    // Up to 18 digits: added in 128 bits, one sum per count of digits after
    // the separator (no overflow before some 10^20 additions).
    if (!hasExponent && digits.size() <= 18) {
        int64_t mantissa = 0;
        for (char c : digits)
            mantissa = mantissa * 10 + (c - '0');
        m_small[size_t(fraction)] += negative ? -__int128(mantissa) : __int128(mantissa);
        return true;
    }
    addDigits(std::string(digits.constData(), size_t(digits.size())), fraction, negative);
    return true;
}

// Takes the number as digits × 10^-fraction and adds its absolute value to the magnitude of its
// sign.
void ExactDecimalSum::addDigits(std::string digits, int fraction, bool negative)
{
    // A negative fraction becomes appended zeros, so m_scale never falls below 0.
    if (fraction < 0) {
        digits.append(size_t(-fraction), '0');
        fraction = 0;
    }
    // Bring the sum and the new number to one scale.
    if (fraction > m_scale) {
        // Both magnitudes are scaled, since m_scale counts for both; scaling one alone would
        // change the value of the other.
        multiplyPow10(m_positive, fraction - m_scale);
        multiplyPow10(m_negative, fraction - m_scale);
        m_scale = fraction;
    } else {
        digits.append(size_t(m_scale - fraction), '0');
    }

    Magnitude value;
    // Cuts nine digits at a time from the right, which puts the least significant limb first:
    // "12345678901" gives the limbs 345678901 and 12.
    for (qsizetype end = qsizetype(digits.size()); end > 0; end -= 9) {
        const qsizetype begin = std::max<qsizetype>(0, end - 9);
        uint32_t limb = 0;
        for (qsizetype k = begin; k < end; ++k)
            limb = limb * 10 + uint32_t(digits[size_t(k)] - '0');
        value.push_back(limb);
    }
    addTo(negative ? m_negative : m_positive, value);
}

QString ExactDecimalSum::text(QChar decimalSeparator) const
{
    // Fold the 128-bit sums into the exact magnitudes.
    ExactDecimalSum all = *this;
    for (size_t f = 0; f < m_small.size(); ++f) {
        __int128 v = m_small[f];
        if (v == 0)
            continue;
        const bool negative = v < 0;
        // Negated as an unsigned number, which is defined even for the lowest 128-bit value.
        unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
        std::string digits;
        while (u) {
            digits.push_back(char('0' + int(u % 10)));
            u /= 10;
        }
        std::reverse(digits.begin(), digits.end());
        all.addDigits(std::move(digits), int(f), negative);
    }

    const int order = compare(all.m_positive, all.m_negative);
    const bool negative = order < 0;
    // subtract() needs the larger magnitude first; the order found by compare() also gives the
    // sign.
    const Magnitude m = negative ? subtract(all.m_negative, all.m_positive) : subtract(all.m_positive, all.m_negative);

    // Decimal digits of the magnitude, most significant first.
    std::string digits;
    for (auto it = m.rbegin(); it != m.rend(); ++it) {
        if (digits.empty() && *it == 0)
            continue;  // leading zero limb
        char buffer[16];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *it).ptr;
        const size_t length = size_t(end - buffer);
        // A limb of 5 below the top one stands for 000000005; without the padding the digits above
        // it would slip to lower places.
        if (!digits.empty())
            digits.append(9 - length, '0');  // inner limbs have nine digits
        digits.append(buffer, length);
    }
    const size_t scale = size_t(all.m_scale);
    // Leaves at least one digit before the separator: digits "5" at scale 2 become "005", split
    // into "0" and "05". A zero sum has no digits here and gets its "0" the same way.
    if (digits.size() <= scale)
        digits = std::string(scale + 1 - digits.size(), '0') + digits;
    return decimalText(negative, digits.substr(0, digits.size() - scale), digits.substr(digits.size() - scale),
                       decimalSeparator);
}

QString ExactDecimalSum::generalText(QChar decimalSeparator) const
{
    constexpr size_t kSignificant = 15;
    const QString exact = text(decimalSeparator);
    const qsizetype separator = exact.indexOf(decimalSeparator);
    if (separator < 0)
        return exact;  // whole: every digit

    const bool negative = exact.startsWith(u'-');
    const qsizetype start = negative ? 1 : 0;
    std::string digits = exact.mid(start, separator - start).toStdString();
    // The digits are joined without the separator, and this length remembers where it goes back.
    size_t wholeLength = digits.size();
    digits += exact.mid(separator + 1).toStdString();
    const size_t first = digits.find_first_not_of('0');  // a fractional sum has a nonzero digit
    // Zeros in front are not significant, so counting starts at the first nonzero digit: 0.00123
    // has three.
    if (digits.size() - first <= kSignificant)
        return exact;

    // Round at the 15th significant digit, a half away from zero.
    const size_t keep = first + kSignificant;
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        size_t k = keep;
        // The carry runs left through the nines. When it passes the first digit, a new one is put
        // in front: 999999999999999.5 becomes 1 and fifteen zeros, and the whole part grows to 16
        // digits.
        while (k > 0 && digits[k - 1] == '9')
            digits[--k] = '0';
        if (k == 0) {
            digits.insert(digits.begin(), '1');
            ++wholeLength;
        } else {
            ++digits[k - 1];
        }
    }
    // The cut at 15 digits may fall inside the whole part; zeros restore its length, so
    // 1234567890123456.5 gives 1234567890123460.
    if (digits.size() < wholeLength)
        digits.append(wholeLength - digits.size(), '0');
    std::string whole = digits.substr(0, wholeLength);
    const size_t nonzero = whole.find_first_not_of('0');
    whole = nonzero == std::string::npos ? std::string("0") : whole.substr(nonzero);
    // The rounded sum keeps a nonzero digit, so it is never a zero.
    return decimalText(negative, whole, digits.substr(wholeLength), decimalSeparator);
}

// Multiplies in place by 10^power, at most nine powers a pass, so that limb × factor + carry stays
// below 10^18 and fits in 64 bits. An empty magnitude, a zero, stays empty.
void ExactDecimalSum::multiplyPow10(Magnitude& m, int power)
{
    while (power > 0) {
        const int step = std::min(power, 9);
        uint64_t factor = 1;
        for (int k = 0; k < step; ++k)
            factor *= 10;
        uint64_t carry = 0;
        for (uint32_t& limb : m) {
            const uint64_t v = uint64_t(limb) * factor + carry;
            limb = uint32_t(v % kBase);
            carry = v / kBase;
        }
        while (carry) {
            m.push_back(uint32_t(carry % kBase));
            carry /= kBase;
        }
        power -= step;
    }
}

void ExactDecimalSum::addTo(Magnitude& m, const Magnitude& other)
{
    if (m.size() < other.size())
        m.resize(other.size(), 0);
    uint32_t carry = 0;
    for (size_t k = 0; k < m.size(); ++k) {
        // At most 2 × 999999999 + 1, which fits in 32 bits, so the carry is never more than 1.
        uint32_t v = m[k] + carry + (k < other.size() ? other[k] : 0);
        carry = 0;
        if (v >= kBase) {
            v -= kBase;
            carry = 1;
        }
        m[k] = v;
        // Past the limbs of the other number and with no carry left, the remaining limbs stay as
        // they are.
        if (k >= other.size() && !carry)
            break;
    }
    if (carry)
        m.push_back(carry);
}

int ExactDecimalSum::compare(const Magnitude& a, const Magnitude& b)
{
    // Zero limbs at the top don't count: digits with many leading zeros file such limbs, and
    // comparing plain sizes would then rank a small number above a larger one.
    auto significant = [](const Magnitude& m) {
        size_t size = m.size();
        while (size > 0 && m[size - 1] == 0)
            --size;
        return size;
    };
    const size_t sa = significant(a);
    const size_t sb = significant(b);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    for (size_t k = sa; k-- > 0;) {
        if (a[k] != b[k])
            return a[k] < b[k] ? -1 : 1;
    }
    return 0;
}

// Needs larger >= smaller by compare(), so no borrow is left at the end. Limbs of the smaller
// number beyond the length of the larger can only be zeros and are passed over. The result may
// keep zero limbs at the top, which text() skips.
ExactDecimalSum::Magnitude ExactDecimalSum::subtract(const Magnitude& larger, const Magnitude& smaller)
{
    Magnitude out = larger;
    int64_t borrow = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        int64_t v = int64_t(out[k]) - borrow - (k < smaller.size() ? int64_t(smaller[k]) : 0);
        borrow = 0;
        if (v < 0) {
            v += kBase;
            borrow = 1;
        }
        out[k] = uint32_t(v);
    }
    return out;
}

} // namespace sklad
