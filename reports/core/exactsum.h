#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sklad {

// An exact sum of decimal texts: no binary rounding and no range limit, so a
// totals row adds whole and fractional value cells alike without loss.
class ExactDecimalSum {
public:
    // Adds the number a text spells: an optional minus, digits, optionally the
    // decimal separator and more digits, optionally an exponent (E, a sign,
    // digits). Returns false and adds nothing when the text is not such a number.
    bool add(QStringView text, QChar decimalSeparator);

    // The sum: a leading minus for a negative sum, no trailing zeros after the
    // separator and no separator for a whole sum; "0" for zero.
    QString text(QChar decimalSeparator) const;

    // The sum in the shortest general form of the statement's cells: a whole
    // sum as text() gives it, every digit kept (the whole-number form); a sum
    // with a fractional part rounded to at most 15 significant digits, a half
    // away from zero as in ordinary arithmetic (the exact sum, not a binary
    // neighbour of it, decides), trailing zeros dropped.
    QString generalText(QChar decimalSeparator) const;

private:
    using Magnitude = std::vector<uint32_t>;  // base 10^9, least significant limb first

    void addDigits(std::string digits, int fraction, bool negative);
    static void multiplyPow10(Magnitude& m, int power);
    static void addTo(Magnitude& m, const Magnitude& other);
    static int compare(const Magnitude& a, const Magnitude& b);
    static Magnitude subtract(const Magnitude& larger, const Magnitude& smaller);

    // Numbers of up to 18 digits, summed by their count of digits after the
    // separator (index); the rest go into the exact magnitudes.
    std::array<__int128, 19> m_small{};
    int m_scale = 0;  // digits after the decimal point of both magnitudes
    Magnitude m_positive;
    Magnitude m_negative;
};

} // namespace sklad
