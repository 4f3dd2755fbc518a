#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <string>

namespace sklad {

// An exact decimal number: quantities, prices, their products and sums as
// the statement computes them, without binary rounding and without a range
// limit. Numbers of up to 38 digits are kept in 128 bits with a count of
// digits after the point; longer ones, met only in damaged or foreign
// tables, in a digit string.
class Decimal {
public:
    Decimal() = default;  // zero
    Decimal(const Decimal& other);
    Decimal& operator=(const Decimal& other);
    Decimal(Decimal&&) noexcept = default;
    Decimal& operator=(Decimal&&) noexcept = default;
    ~Decimal() = default;

    static Decimal whole(long long number);
    // units × 10^-scale.
    static Decimal scaled(long long units, int scale) { return Decimal(units, scale); }

    // The number a double holds at its shortest decimal spelling, the one
    // that reads back as the same double: for a number read from a stored
    // decimal text of at most 15 significant digits, that text itself
    // (12.5 for a stored "12.50"). Infinities and NaN, which no table read
    // gives, count as zero.
    static Decimal fromDouble(double number);

    // The number a text spells: an optional sign, digits, optionally the
    // decimal separator and more digits, optionally an exponent (E, a sign,
    // digits, at most 400). Nothing else, the empty text included.
    // It reads the cells the program itself wrote (the statement's and the
    // balances' grids) back into exact numbers for the documents' sums and
    // products; what a person types is read by forms::toReal and what a
    // table stores by dbf::storedNumber, both into doubles.
    static std::optional<Decimal> parse(QStringView text, QChar decimalSeparator);

    bool isZero() const;
    bool isNegative() const;
    bool isWhole() const;
    // The number when it is whole and lies strictly within ±limit (limit at
    // most 10^18).
    std::optional<long long> wholeWithin(long long limit) const;

    // The number as a whole count of 10^-scale (0 ≤ scale ≤ 18), when it is
    // one and fits in 64 bits.
    std::optional<long long> unitsAt(int scale) const;

    Decimal operator-() const;
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal& operator+=(const Decimal& other);
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    bool operator==(const Decimal& other) const { return (*this - other).isZero(); }

    // Rounded to at most 15 significant digits, a half away from zero as in
    // ordinary arithmetic: the number a cell of the statement shows.
    Decimal rounded() const;

    // Rounded to at most `places` digits after the point (0 ≤ places ≤ 18),
    // a half away from zero: 26.28625 to 2 places is 26.29, -0.005 is -0.01.
    Decimal roundedTo(int places) const;

    // Every digit: a leading minus for a negative number, no trailing zeros
    // after the separator and no separator for a whole number; "0" for zero.
    QString text(QChar decimalSeparator) const;
    // The shortest general form of the cells: rounded().text()
    // ("1234567890123456" gives "1234567890123460").
    QString generalText(QChar decimalSeparator) const { return rounded().text(decimalSeparator); }
    // Rounded to `places` digits after the point and written with all of
    // them, zeros included: 1200 with 2 places is "1200,00".
    QString fixedText(int places, QChar decimalSeparator) const;

private:
    // Sign, digits (most significant first) and digits after the point (may
    // be negative: zeros to append) of the number.
    struct Spelled {
        bool negative = false;
        std::string digits;
        int scale = 0;
    };
    struct Big {
        Spelled value;  // more than 38 digits, no leading or trailing zeros
    };

    Decimal(__int128 mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) {}
    static Decimal fromSpelled(Spelled spelled);
    static void keepDigits(Spelled& spelled, size_t keep);
    Spelled spelled() const;
    static QString textOf(Spelled spelled, QChar decimalSeparator);
    static Decimal bigSum(const Decimal& a, const Decimal& b);
    static Decimal bigProduct(const Decimal& a, const Decimal& b);

    // The number is m_mantissa × 10^-m_scale, unless m_big holds it.
    __int128 m_mantissa = 0;
    int m_scale = 0;
    std::unique_ptr<Big> m_big;
};

}  // namespace sklad
