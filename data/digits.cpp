/*
 * Splits doubles into decimal digits and a point position, and rounds digit strings in decimal.
 * The three conversions let std::to_chars write the text, which read() takes apart; roundDigits()
 * knows nothing of the point, so a caller must move it right by one when it returns true.
 */
#include "digits.h"

#include <charconv>
#include <system_error>

namespace sklad::digits {

namespace {

// The digits of a text std::to_chars wrote: "-12.5", "1.25e+01", "0.001".
Digits read(const char* begin, const char* end)
{
    Digits d;
    const char* p = begin;
    if (p < end && *p == '-') {
        d.negative = true;
        ++p;
    }
    int point = -1;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.')
            point = int(d.digits.size());
        else
            d.digits += *p;
    }
    d.point = point < 0 ? int(d.digits.size()) : point;
    if (p < end) {
        ++p;
        // std::from_chars takes no leading plus. "1.25e+01" gives the digits 125 and the point 1 +
        // 1 = 2, which is 12.5.
        if (*p == '+')
            ++p;
        int exponent = 0;
        std::from_chars(p, end, exponent);
        d.point += exponent;
    }
    return d;
}

}  // namespace

Digits shortest(double number)
{
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    return read(buffer, res.ptr);
}

Digits shortestFixed(double number)
{
    // The fixed form of a very large or very small double runs past 300 characters.
    char buffer[512];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    return read(buffer, res.ptr);
}

Digits significant(double number, int count)
{
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific, count - 1);
    return read(buffer, res.ptr);
}

bool roundDigits(std::string& digits, std::size_t keep, Tie tie)
{
    if (keep >= digits.size())
        return false;
    const char next = digits[keep];
    bool up = false;
    switch (tie) {
    case Tie::HalfAwayFromZero:
        up = next >= '5';
        break;
    case Tie::HalfEven:
        if (next > '5') {
            up = true;
        } else if (next == '5') {
            // "125" kept to 2 stays "12", as 2 is even and nothing follows the 5; "1251" gives
            // "13".
            const bool moreAfter = digits.find_first_not_of('0', keep + 1) != std::string::npos;
            const bool odd = keep > 0 && (digits[keep - 1] - '0') % 2 == 1;
            up = moreAfter || odd;
        }
        break;
    }
    digits.resize(keep);
    if (!up)
        return false;
    // Trailing nines turn to zeros until a digit can take the carry: "1996" kept to 3 gives "200".
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9')
        digits[--k] = '0';
    if (k > 0) {
        ++digits[k - 1];
        return false;
    }
    digits.insert(digits.begin(), '1');
    return true;
}

}  // namespace sklad::digits
