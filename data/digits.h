#pragma once

// The decimal digits of numbers: a double's shortest digits as std::to_chars
// gives them, and a digit string rounded at a place with a named rule for a
// half. The value forms, the statement's exact decimals and the documents
// take their digits and roundings from here.

#include <cstddef>
#include <string>

namespace sklad::digits {

// A number's decimal digits without sign and point; the point stands after
// the first `point` digits (before them when 0, with zeros between when
// negative, after zeros appended when beyond the digits).
struct Digits {
    bool negative = false;
    std::string digits;
    int point = 0;
};

// The fewest significant digits that read back as `number` (finite): "0"
// for zero, otherwise no leading or trailing zeros.
Digits shortest(double number);

// The same digits written out in fixed form: every digit before the point
// (a lone "0" for a number below 1) and the fewest after it that read back
// as `number`; a whole number beyond 2^53 has the digits of its exact value.
Digits shortestFixed(double number);

// `count` (1..17) significant digits of `number`'s exact binary value,
// rounded to nearest.
Digits significant(double number, int count);

// What a half of the last kept place does.
enum class Tie {
    HalfEven,          // to the even neighbour: 0.125 -> 0.12, 0.135 -> 0.14
    HalfAwayFromZero,  // up in magnitude: 0.125 -> 0.13
};

// Keeps the first `keep` digits of the digit string `digits` (a magnitude),
// the ones after them rounding the last kept by `tie`. Returns true when
// the rounding carried past the first digit, which adds a leading "1" (999
// kept 2 gives "100"; 5 kept 0 gives "1" away from zero, "" to even).
bool roundDigits(std::string& digits, std::size_t keep, Tie tie);

}  // namespace sklad::digits
