/*
 * Exact decimal arithmetic on numbers held as a 128-bit mantissa times 10^-scale, or as a digit
 * string with sign and scale once the mantissa no longer fits. Sums and products try the 128-bit
 * form first and turn to digit strings on overflow; fromSpelled brings such results back to the
 * small form when 38 digits are enough. Arithmetic itself does not round: that is left to rounded,
 * roundedTo and fixedText.
 */
#include "decimal.h"

#include "data/digits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace sklad {

namespace {

using Int = __int128;
using UInt = unsigned __int128;

// Every number of 38 digits fits in 127 bits.
constexpr int kSmallDigits = 38;
constexpr int kSignificant = 15;
// Exponents beyond this are refused: no double has a longer fixed-point form.
constexpr int kMaxExponent = 400;

// The last entry, 10^38, still fits, as the largest 128-bit signed value is about 1.7 × 10^38.
constexpr std::array<Int, kSmallDigits + 1> makePowers()
{
    std::array<Int, kSmallDigits + 1> p{};
    p[0] = 1;
    for (int k = 1; k <= kSmallDigits; ++k)
        p[size_t(k)] = p[size_t(k - 1)] * 10;
    return p;
}
constexpr std::array<Int, kSmallDigits + 1> kPowers = makePowers();

// Just the top bit set, which is -2^127. Sums and products equal to it are sent to the
// digit-string form, because its negation would overflow.
constexpr Int kIntMin = Int(UInt(1) << 127);
constexpr Int kIntMax = ~kIntMin;

// The largest magnitudes that stay within 127 bits when multiplied by 10^k.
constexpr std::array<Int, kSmallDigits + 1> makeLimits()
{
    // Entry k is the largest value divided by 10^k, rounded down; for k = 38 that leaves 1.
    std::array<Int, kSmallDigits + 1> l{};
    for (int k = 0; k <= kSmallDigits; ++k)
        l[size_t(k)] = kIntMax / kPowers[size_t(k)];
    return l;
}
constexpr std::array<Int, kSmallDigits + 1> kLimits = makeLimits();

// m × 10^k, or false when it leaves 127 bits (the lowest 128-bit value is
// left out, so that every mantissa can be negated).
bool scaledUp(Int& m, int k)
{
    // Zero passes for any k, even one beyond the power table. Callers pass k of zero or more, and
    // m is unchanged when the result is false.
    if (m == 0 || k == 0)
        return true;
    if (k > kSmallDigits || m > kLimits[size_t(k)] || m < -kLimits[size_t(k)])
        return false;
    m *= kPowers[size_t(k)];
    return true;
}

// The decimal digits of a magnitude, most significant first; "0" for zero.
std::string digitsOf(UInt u)
{
    // Mantissas stay below 2^127, so the part above 10^19 is at most about 1.7 × 10^19 and fits in
    // 64 bits. For 20000000000000000005 the high part is 2 and the low part 5, which must be
    // written as 19 digits or the zeros between them would be lost.
    constexpr uint64_t kTen19 = 10000000000000000000ull;
    char buffer[48];
    if (u <= std::numeric_limits<uint64_t>::max())
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, uint64_t(u)).ptr);
    // The high part, then the low 19 digits with their leading zeros.
    char* end = std::to_chars(buffer, buffer + 20, uint64_t(u / kTen19)).ptr;
    char low[19];
    std::fill(low, low + sizeof low, '0');
    char digits[20];
    const char* digitsEnd = std::to_chars(digits, digits + sizeof digits, uint64_t(u % kTen19)).ptr;
    std::copy_backward(static_cast<const char*>(digits), digitsEnd, low + sizeof low);
    end = std::copy(low, low + sizeof low, end);
    return std::string(buffer, end);
}

// Magnitudes as digit strings without leading zeros.
int compareDigits(const std::string& a, const std::string& b)
{
    // The longer string is the larger number only because leading zeros are gone; bigSum strips
    // them before calling.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

// Adds from the last digit, with one extra place in front for the final carry: 95 + 7 gives "102",
// but 12 + 3 gives "015". The caller passes the result to fromSpelled, which removes such a zero.
std::string addDigits(const std::string& a, const std::string& b)
{
    std::string out(std::max(a.size(), b.size()) + 1, '0');
    int carry = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        int v = carry;
        if (k < a.size())
            v += a[a.size() - 1 - k] - '0';
        if (k < b.size())
            v += b[b.size() - 1 - k] - '0';
        out[out.size() - 1 - k] = char('0' + v % 10);
        carry = v / 10;
    }
    return out;
}

// a − b for a ≥ b.
std::string subtractDigits(const std::string& a, const std::string& b)
{
    std::string out = a;
    int borrow = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        // v ranges from -10 to 9, so adding 10 before the remainder gives the right digit even for
        // 0 - 1 - 9, which writes 0 and borrows again. A result may start with zeros: 100 - 1
        // gives "099".
        int v = (a[a.size() - 1 - k] - '0') - borrow - (k < b.size() ? b[b.size() - 1 - k] - '0' : 0);
        borrow = v < 0 ? 1 : 0;
        out[out.size() - 1 - k] = char('0' + (v + 10) % 10);
    }
    return out;
}

// Long multiplication: the products are summed by place first and the carries are resolved
// afterwards from the right. 12 × 34 collects 0, 3, 10, 8 and becomes "0408", the leading zero
// being left to fromSpelled.
std::string multiplyDigits(const std::string& a, const std::string& b)
{
    std::vector<int> sums(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            sums[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    for (size_t k = sums.size(); k-- > 1;) {
        sums[k - 1] += sums[k] / 10;
        sums[k] %= 10;
    }
    std::string out(sums.size(), '0');
    for (size_t k = 0; k < sums.size(); ++k)
        out[k] = char('0' + sums[k]);
    return out;
}

// A string of zeros becomes empty, which fromSpelled and textOf take as zero.
void dropLeadingZeros(std::string& digits)
{
    const size_t first = digits.find_first_not_of('0');
    digits.erase(0, first == std::string::npos ? digits.size() : first);
}

}  // namespace

// A copy gets its own digit string, so unary minus can flip the sign of its copy without touching
// the source.
Decimal::Decimal(const Decimal& other)
    : m_mantissa(other.m_mantissa),
      m_scale(other.m_scale),
      m_big(other.m_big ? std::make_unique<Big>(*other.m_big) : nullptr)
{
}

Decimal& Decimal::operator=(const Decimal& other)
{
    if (this != &other) {
        m_mantissa = other.m_mantissa;
        m_scale = other.m_scale;
        m_big = other.m_big ? std::make_unique<Big>(*other.m_big) : nullptr;
    }
    return *this;
}

Decimal Decimal::whole(long long number)
{
    return Decimal(Int(number), 0);
}

Decimal Decimal::fromDouble(double number)
{
    // NaN and the infinities become zero, as does negative zero.
    if (!std::isfinite(number) || number == 0)
        return Decimal();
    // The usual quantities and prices, found without spelling the double: a
    // whole number below 2^53 is itself; below 10^9 a number whose decimal of
    // k ≤ 4 digits after the point reads back as it has that decimal as its
    // shortest spelling, since no other decimal of at most k such digits
    // lies within its rounding interval.
    if (std::fabs(number) < 9007199254740992.0 && number == std::trunc(number))
        return Decimal(Int(static_cast<long long>(number)), 0);
    if (std::fabs(number) < 1e9) {
        static constexpr double kScales[] = {1, 10, 100, 1000, 10000};
        // For 12.35, one place gives 124 / 10 = 12.4, which differs; two places give 1235 / 100,
        // which reads back equal, so the result is 1235 with scale 2.
        for (int k = 1; k <= 4; ++k) {
            const double m = std::nearbyint(number * kScales[k]);
            if (m / kScales[k] == number)
                return Decimal(Int(static_cast<long long>(m)), k);
        }
    }
    // Point counts the digits before the decimal point: digits 125 with point 1 get scale 2, that
    // is 1.25.
    digits::Digits d = digits::shortest(number);
    Spelled s;
    s.negative = d.negative;
    s.scale = int(d.digits.size()) - d.point;
    s.digits = std::move(d.digits);
    return fromSpelled(std::move(s));
}

// Accepts an optional sign, digits with an optional separator among, before or after them, and an
// optional exponent. Spaces, a missing digit or anything left over give nullopt. With a comma as
// separator, "-1,50e2" collects digits 150, two of them after the comma, and exponent 2, so the
// scale is 0 and the value -150.
std::optional<Decimal> Decimal::parse(QStringView text, QChar decimalSeparator)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    Spelled s;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        s.negative = text[i] == u'-';
        ++i;
    }
    int fraction = 0;
    for (; digit(i); ++i)
        s.digits += char(text[i].unicode());
    if (i < n && text[i] == decimalSeparator) {
        for (++i; digit(i); ++i, ++fraction)
            s.digits += char(text[i].unicode());
    }
    if (s.digits.empty())
        return std::nullopt;
    int exponent = 0;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            negative = text[i] == u'-';
            ++i;
        }
        if (!digit(i))
            return std::nullopt;
        for (; digit(i); ++i) {
            exponent = exponent * 10 + (text[i].unicode() - u'0');
            // Checked after each digit, so the exponent cannot overflow however long its text is.
            if (exponent > kMaxExponent)
                return std::nullopt;
        }
        if (negative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    s.scale = fraction - exponent;
    return fromSpelled(std::move(s));
}

// Brings a spelled number to its stored form: 1500 with scale 2 becomes 15 with scale 0. Zero
// loses its sign and scale here. A number stored as a digit string therefore has more than 38
// digits, with no zeros at either end, and isZero, isWhole, wholeWithin and unitsAt rely on that.
Decimal Decimal::fromSpelled(Spelled s)
{
    dropLeadingZeros(s.digits);
    // Trailing zeros go into the scale: more numbers then fit in 128 bits.
    size_t length = s.digits.size();
    while (length > 0 && s.digits[length - 1] == '0')
        --length;
    s.scale -= int(s.digits.size() - length);
    s.digits.resize(length);
    if (s.digits.empty())
        return Decimal();
    if (s.digits.size() <= size_t(kSmallDigits)) {
        Int m = 0;
        for (char c : s.digits)
            m = m * 10 + (c - '0');
        return Decimal(s.negative ? -m : m, s.scale);
    }
    Decimal d;
    d.m_big = std::make_unique<Big>(Big{std::move(s)});
    return d;
}

// Zero comes out as "0", not as an empty string, so users that compare or count digits strip
// leading zeros first.
Decimal::Spelled Decimal::spelled() const
{
    if (m_big)
        return m_big->value;
    Spelled s;
    s.negative = m_mantissa < 0;
    s.digits = digitsOf(s.negative ? UInt(-m_mantissa) : UInt(m_mantissa));
    s.scale = m_scale;
    return s;
}

bool Decimal::isZero() const
{
    return !m_big && m_mantissa == 0;
}

bool Decimal::isNegative() const
{
    return m_big ? m_big->value.negative : m_mantissa < 0;
}

bool Decimal::isWhole() const
{
    if (m_big)
        return m_big->value.scale <= 0;  // it has no trailing zeros
    // The remainder is needed because sums keep their scale: 0.5 + 0.5 is held as 10 with scale 1
    // and is still whole. A scale above 38 with a nonzero mantissa always leaves a fraction, as
    // the mantissa is below 10^39.
    if (m_scale <= 0 || m_mantissa == 0)
        return true;
    return m_scale <= kSmallDigits && m_mantissa % kPowers[size_t(m_scale)] == 0;
}

// Returns the number if it is whole and strictly between -limit and limit: 25.00 passes with limit
// 100 but not with limit 25. The digit-string form is refused at once, since a whole number in it
// has over 38 digits and exceeds any long long.
std::optional<long long> Decimal::wholeWithin(long long limit) const
{
    if (m_big)
        return std::nullopt;
    if (m_scale >= 0 && m_scale <= 18 && m_mantissa > -kPowers[18] && m_mantissa < kPowers[18]) {
        // In 64 bits: the usual numbers.
        const long long unit = static_cast<long long>(kPowers[size_t(m_scale)]);
        const long long m = static_cast<long long>(m_mantissa);
        if (m % unit != 0 || m / unit <= -limit || m / unit >= limit)
            return std::nullopt;
        return m / unit;
    }
    if (!isWhole())
        return std::nullopt;
    Int m = m_mantissa;
    if (m_scale > 0)
        m /= kPowers[size_t(m_scale)];
    else if (!scaledUp(m, -m_scale))
        return std::nullopt;
    if (m <= -Int(limit) || m >= Int(limit))
        return std::nullopt;
    return static_cast<long long>(m);
}

// The number counted in units of 10^-scale, without rounding: 12.5 at scale 2 is 1250, while at
// scale 0 the remainder 5 gives nullopt. A count outside long long gives nullopt too.
std::optional<long long> Decimal::unitsAt(int scale) const
{
    if (m_big)
        return std::nullopt;
    Int m = m_mantissa;
    if (m_scale <= scale) {
        if (!scaledUp(m, scale - m_scale))
            return std::nullopt;
    } else {
        const int drop = m_scale - scale;
        if (drop > kSmallDigits || m % kPowers[size_t(drop)] != 0)
            return std::nullopt;
        m /= kPowers[size_t(drop)];
    }
    if (m < std::numeric_limits<long long>::min() || m > std::numeric_limits<long long>::max())
        return std::nullopt;
    return static_cast<long long>(m);
}

Decimal Decimal::operator-() const
{
    if (!m_big)
        return Decimal(-m_mantissa, m_scale);
    Decimal d = *this;
    d.m_big->value.negative = !d.m_big->value.negative;
    return d;
}

Decimal& Decimal::operator+=(const Decimal& other)
{
    // The sum goes into a local, so an overflow leaves this number intact for the general addition
    // below.
    Int sum;
    if (!m_big && !other.m_big && m_scale == other.m_scale
        && !__builtin_add_overflow(m_mantissa, other.m_mantissa, &sum) && sum != kIntMin) {
        m_mantissa = sum;  // the usual sum: no scaling, no new number
        return *this;
    }
    return *this = *this + other;
}

Decimal Decimal::operator+(const Decimal& other) const
{
    if (!m_big && !other.m_big) {
        // Both mantissas are brought to the larger scale: 1.5 + 0.25 becomes 150 + 25 = 175 with
        // scale 2. If scaling or adding leaves the range, the originals go to bigSum.
        const int scale = std::max(m_scale, other.m_scale);
        Int a = m_mantissa, b = other.m_mantissa, sum;
        if (scaledUp(a, scale - m_scale) && scaledUp(b, scale - other.m_scale) && !__builtin_add_overflow(a, b, &sum)
            && sum != kIntMin)
            return Decimal(sum, scale);
    }
    return bigSum(*this, other);
}

Decimal Decimal::operator-(const Decimal& other) const
{
    return *this + -other;
}

Decimal Decimal::operator*(const Decimal& other) const
{
    if (!m_big && !other.m_big) {
        Int product;
        // Scales add up and trailing zeros stay: 2.5 × 0.4 is held as 100 with scale 2, which
        // text() writes as 1.
        if (!__builtin_mul_overflow(m_mantissa, other.m_mantissa, &product) && product != kIntMin)
            return Decimal(product, m_scale + other.m_scale);
    }
    return bigProduct(*this, other);
}

Decimal Decimal::bigSum(const Decimal& a, const Decimal& b)
{
    Spelled x = a.spelled();
    Spelled y = b.spelled();
    // One scale for both: zeros appended to the one with fewer digits after the point.
    const int scale = std::max(x.scale, y.scale);
    x.digits.append(size_t(scale - x.scale), '0');
    y.digits.append(size_t(scale - y.scale), '0');
    // A zero operand may now read "000"; compareDigits would take it for the longer, larger
    // number.
    dropLeadingZeros(x.digits);
    dropLeadingZeros(y.digits);
    Spelled out;
    out.scale = scale;
    // Equal signs add the magnitudes. Otherwise the smaller is subtracted from the larger, whose
    // sign the result takes, because subtractDigits needs its first operand to be no smaller than
    // the second.
    if (x.negative == y.negative) {
        out.negative = x.negative;
        out.digits = addDigits(x.digits, y.digits);
    } else if (compareDigits(x.digits, y.digits) >= 0) {
        out.negative = x.negative;
        out.digits = subtractDigits(x.digits, y.digits);
    } else {
        out.negative = y.negative;
        out.digits = subtractDigits(y.digits, x.digits);
    }
    return fromSpelled(std::move(out));
}

Decimal Decimal::bigProduct(const Decimal& a, const Decimal& b)
{
    const Spelled x = a.spelled();
    const Spelled y = b.spelled();
    Spelled out;
    out.negative = x.negative != y.negative;
    out.digits = multiplyDigits(x.digits, y.digits);
    out.scale = x.scale + y.scale;
    return fromSpelled(std::move(out));
}

QString Decimal::textOf(Spelled s, QChar decimalSeparator)
{
    dropLeadingZeros(s.digits);
    if (s.digits.empty())
        return QStringLiteral("0");
    std::string whole, fraction;
    const size_t length = s.digits.size();
    // Three layouts: 15 with scale -2 is "1500", 125 with scale 1 splits into 12 and 5, and 25
    // with scale 4 needs zeros after the point, giving 0.0025.
    if (s.scale <= 0) {
        whole = s.digits;
        whole.append(size_t(-s.scale), '0');
    } else if (length > size_t(s.scale)) {
        whole = s.digits.substr(0, length - size_t(s.scale));
        fraction = s.digits.substr(length - size_t(s.scale));
    } else {
        whole = "0";
        fraction = std::string(size_t(s.scale) - length, '0') + s.digits;
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    QString out;
    out.reserve(qsizetype(whole.size() + fraction.size() + 2));
    if (s.negative)
        out += u'-';
    out += QLatin1StringView(whole.data(), qsizetype(whole.size()));
    if (!fraction.empty()) {
        out += decimalSeparator;
        out += QLatin1StringView(fraction.data(), qsizetype(fraction.size()));
    }
    return out;
}

QString Decimal::text(QChar decimalSeparator) const
{
    // The usual numbers, up to 18 digits with at most 18 after the point,
    // written straight into the text.
    constexpr Int kFast = 1000000000000000000;
    if (m_big || m_mantissa <= -kFast || m_mantissa >= kFast || m_scale < 0 || m_scale > 18)
        return textOf(spelled(), decimalSeparator);
    const bool negative = m_mantissa < 0;
    char digits[20];
    const int length = int(std::to_chars(digits, digits + sizeof digits,
                                         static_cast<unsigned long long>(negative ? -m_mantissa : m_mantissa))
                               .ptr
                           - digits);
    // Digits before the point, then those after it without trailing zeros.
    const int whole = length - m_scale;
    // Zeros are dropped only behind the point: 1200 with scale 2 is cut back to "12", while 1200
    // with scale 0 keeps its zeros. When whole is negative, as for 25 with scale 4, it is the
    // number of zeros missing after the point, here two.
    int end = length;
    while (end > std::max(whole, 0) && digits[end - 1] == '0')
        --end;
    char16_t out[48];
    int n = 0;
    if (negative)
        out[n++] = u'-';
    if (whole > 0) {
        for (int k = 0; k < whole; ++k)
            out[n++] = char16_t(digits[k]);
    } else {
        out[n++] = u'0';
    }
    if (end > std::max(whole, 0)) {
        out[n++] = decimalSeparator.unicode();
        for (int k = whole; k < 0; ++k)
            out[n++] = u'0';
        for (int k = std::max(whole, 0); k < end; ++k)
            out[n++] = char16_t(digits[k]);
    }
    return QString(reinterpret_cast<const QChar*>(out), n);
}

// Keeps the first `keep` digits (at most all), a half of the next one
// rounding away from zero.
void Decimal::keepDigits(Spelled& s, size_t keep)
{
    // Uses the length before roundDigits changes the string, so it has to come first.
    s.scale -= int(s.digits.size() - keep);
    digits::roundDigits(s.digits, keep, digits::Tie::HalfAwayFromZero);
}

Decimal Decimal::rounded() const
{
    if (!m_big && m_mantissa > -kPowers[kSignificant] && m_mantissa < kPowers[kSignificant])
        return *this;  // at most 15 digits
    // 123456789012345.5 has 16 digits: the last is dropped and its half rounds the number up to
    // 123456789012346.
    Spelled s = spelled();
    dropLeadingZeros(s.digits);
    if (s.digits.size() <= size_t(kSignificant))
        return *this;
    keepDigits(s, size_t(kSignificant));
    return fromSpelled(std::move(s));
}

// Rounds to a number of places after the point, halves away from zero; a number with no more
// places than that is returned as it is. 12.345 to two places divides 12345 by 10, giving 1234 and
// rest 5, so the count becomes 1235. For -12.345 division truncates towards zero and the step goes
// down to -1235.
Decimal Decimal::roundedTo(int places) const
{
    if (!m_big) {
        if (m_scale <= places)
            return *this;
        const int drop = m_scale - places;
        if (drop <= kSmallDigits) {
            // The usual numbers: the whole count of 10^-places and the rest.
            const Int unit = kPowers[size_t(drop)];
            Int q = m_mantissa / unit;
            const Int rest = m_mantissa % unit;
            const Int twice = rest < 0 ? -rest : rest;
            // Compares the magnitude of the rest with what is missing to a full unit. Doubling the
            // rest instead could overflow when the unit is 10^38.
            if (twice >= unit - twice)  // the rest is a half of the unit or more
                q += m_mantissa < 0 ? -1 : 1;
            return Decimal(q, places);
        }
    }
    Spelled s = spelled();
    dropLeadingZeros(s.digits);
    if (s.scale <= places)
        return *this;
    const size_t drop = size_t(s.scale - places);
    // When drop equals the length, the number goes on to the rounding, as its first digit may be
    // five or more.
    if (drop > s.digits.size())
        return Decimal();  // less than a tenth of the last place kept
    keepDigits(s, s.digits.size() - drop);
    return fromSpelled(std::move(s));
}

// text() drops trailing zeros, so they are put back here: 12.5 with two places becomes 12.50 and
// 12 becomes 12.00. Rounding first leaves at most the requested places, which keeps the padding
// count from going negative. With places of zero or less no separator is added.
QString Decimal::fixedText(int places, QChar decimalSeparator) const
{
    QString out = roundedTo(places).text(decimalSeparator);
    if (places <= 0)
        return out;
    const qsizetype point = out.indexOf(decimalSeparator);
    const qsizetype have = point < 0 ? 0 : out.size() - point - 1;
    if (point < 0)
        out += decimalSeparator;
    out += QString(places - have, u'0');
    return out;
}

}  // namespace sklad
