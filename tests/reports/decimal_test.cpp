// Exact decimals: sums of long cells, fractions and signs without loss; the
// products of quantities and prices; the 15-digit form of the cells; the
// decimal a double read from a table stands for.
#include "reports/core/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sklad {
namespace {

// The decimal separator is a comma throughout these tests, so "12.5" is refused and comes back as
// nullopt.
std::optional<Decimal> parsed(const char* text)
{
    return Decimal::parse(QString::fromUtf8(text), u',');
}

// For texts that must parse. A refused one is reported with its spelling and replaced by zero, so
// the test goes on without reading an empty optional.
Decimal number(const char* text)
{
    const std::optional<Decimal> d = parsed(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal());
}

struct SumCase {
    std::vector<const char*> cells;
    std::optional<const char*> total;  // nullopt: some cell is refused
};

class DecimalSum : public ::testing::TestWithParam<SumCase> {};

// A case with a total needs every cell accepted; a case without one needs at least one cell
// refused.
TEST_P(DecimalSum, AddsEveryCellExactly)
{
    const SumCase& c = GetParam();
    Decimal sum;
    // Stays false once any cell is refused, wherever it stands: in {"7", ""} the first cell parses
    // and the case still counts as refused.
    bool accepted = true;
    for (const char* cell : c.cells) {
        const std::optional<Decimal> d = parsed(cell);
        accepted = accepted && d.has_value();
        if (d)
            sum += *d;
    }
    // This has to be fatal: with a wrongly refused cell the sum would lack that cell, and
    // comparing it would only add a misleading second failure.
    ASSERT_EQ(accepted, c.total.has_value());
    if (c.total) {
        EXPECT_EQ(sum.text(u',').toStdString(), *c.total);
    }
}

// The large cases leave a small remainder that rounding would lose: 1e300 + 0,5 - 1e300 must give
// 0,5. The pair around 2^127 crosses the limit of a signed 128-bit integer and must give -1. The
// refused cells are an empty one, a dot as separator, a word, a space between digits, too large an
// exponent and a sign alone.
INSTANTIATE_TEST_SUITE_P(
    Cells, DecimalSum,
    ::testing::Values(
        SumCase{{}, "0"}, SumCase{{"2147483647", "1"}, "2147483648"}, SumCase{{"-5", "5"}, "0"},
        SumCase{{"12,50", "-2,5"}, "10"}, SumCase{{"0,1", "0,2"}, "0,3"}, SumCase{{"32,5", "-0,25", "-32,25"}, "0"},
        SumCase{{"99999999999999999999", "1"}, "100000000000000000000"},
        SumCase{{"0,000000000000000000001", "-1"}, "-0,999999999999999999999"},
        SumCase{{"123456789012345678901234", "0,5", "-0,25"}, "123456789012345678901234,25"},
        SumCase{{"999999999999999999", "999999999999999999", "-1000000000000000000000,5"}, "-998000000000000000002,5"},
        SumCase{{"1E3", "2,5e-1"}, "1000,25"},
        // Beyond 38 digits: the digit strings.
        SumCase{{"99999999999999999999999999999999999999", "1"}, "100000000000000000000000000000000000000"},
        SumCase{{"1e300", "0,5", "-1e300"}, "0,5"},
        SumCase{{"170141183460469231731687303715884105727", "-170141183460469231731687303715884105728"}, "-1"},
        SumCase{{"7", ""}, std::nullopt}, SumCase{{"12.5"}, std::nullopt}, SumCase{{"NAN"}, std::nullopt},
        SumCase{{"1 000"}, std::nullopt}, SumCase{{"1e401"}, std::nullopt}, SumCase{{"-"}, std::nullopt}));

// The form of the cells: at most 15 significant digits, a half away from zero.
TEST(Decimal, GeneralTextRoundsTo15SignificantDigits)
{
    // With 13 digits before the comma two decimals remain, so ",445" becomes ",45" (half to even
    // would give ",44"). ",4449" becomes ",44", which shows that the number is rounded once, not
    // digit by digit. Whole digits past the fifteenth turn into zeros: 1234567890123456 gives
    // 1234567890123460. A negative zero loses its sign.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"99999999999999999999", "1"}, "100000000000000000000"},
        {{"10000499989999,5", "1,71"}, "10000499990001,2"},
        {{"-10000499989999,5", "-1,71"}, "-10000499990001,2"},
        {{"12345678901234,5"}, "12345678901234,5"},
        {{"1234567890123,455"}, "1234567890123,46"},
        {{"1234567890123,445"}, "1234567890123,45"},
        {{"1234567890123,4449"}, "1234567890123,44"},
        {{"-96986516148590,45"}, "-96986516148590,5"},
        {{"0,0000123456789012345678"}, "0,0000123456789012346"},
        {{"99999999999999,96"}, "100000000000000"},
        {{"0,9999999999999999"}, "1"},
        {{"1000000000000000,5"}, "1000000000000000"},
        {{"123456789012345678,25"}, "123456789012346000"},
        {{"1234567890123456"}, "1234567890123460"},
        {{"-1234567890123455"}, "-1234567890123460"},
        {{"32,5", "0,3"}, "32,8"},
        {{"0"}, "0"},
        {{"-0,00"}, "0"},
    };
    for (const auto& [cells, expected] : cases) {
        // The cells are added exactly and only the result is rounded: 10000499989999,5 + 1,71 =
        // 10000499990001,21, shown as 10000499990001,2.
        Decimal sum;
        for (const char* cell : cells)
            sum += number(cell);
        EXPECT_EQ(sum.generalText(u',').toStdString(), expected) << cells.front();
    }
}

TEST(Decimal, ProductsAndDifferencesAreExact)
{
    // The last case needs 60 digits, 30 on each side of the comma, and 1e200 × 1e-199 must come
    // out as a plain 10, so neither size nor distance between the operands may cost a digit.
    const struct {
        const char* a;
        char op;
        const char* b;
        const char* exact;
    } cases[] = {
        {"10", '*', "12,5", "125"},
        {"2,5", '*', "13", "32,5"},
        {"0,1", '*', "0,1", "0,01"},
        {"1999,75", '*', "999999999", "1999749998000,25"},
        {"-3", '*', "0,57", "-1,71"},
        {"99999", '*', "9999999999,99", "999989999999000,01"},
        {"12345678901234567890", '*', "98765432109876543210", "1219326311370217952237463801111263526900"},
        {"1e200", '*', "1e-199", "10"},
        {"0,3", '-', "0,1", "0,2"},
        {"18", '-', "18", "0"},
        {"1e-30", '-', "1e30", "-999999999999999999999999999999,999999999999999999999999999999"},
    };
    for (const auto& c : cases) {
        const Decimal a = number(c.a), b = number(c.b);
        // The operator is "*" or, for anything else, a subtraction; a new kind of case needs its
        // own branch here.
        const Decimal result = c.op == '*' ? a * b : a - b;
        EXPECT_EQ(result.text(u',').toStdString(), c.exact) << c.a << ' ' << c.op << ' ' << c.b;
    }
    // Binary doubles fail this very comparison, as their 0.1 + 0.2 is 0.30000000000000004.
    EXPECT_TRUE((number("0,1") + number("0,2")) == number("0,3"));
    EXPECT_FALSE(number("0,1") == number("0,10001"));
    EXPECT_TRUE((-number("2,5")).isNegative());
}

TEST(Decimal, WholeNumbers)
{
    // Wholeness goes by value, not by spelling: the zeros in "12,00" do not count as a fraction.
    EXPECT_TRUE(number("12,00").isWhole());
    EXPECT_TRUE(number("1e20").isWhole());
    EXPECT_FALSE(number("12,5").isWhole());
    // The bound itself is excluded: with 10000 the value -9999 passes and 10000 does not.
    EXPECT_EQ(number("-9999").wholeWithin(10000), std::optional<long long>(-9999));
    EXPECT_EQ(number("10000").wholeWithin(10000), std::nullopt);
    EXPECT_EQ(number("2,5").wholeWithin(10000), std::nullopt);
    // 1e30 is whole but does not fit a long long, so it must give nullopt and not a wrapped
    // number.
    EXPECT_EQ(number("1e30").wholeWithin(1000000000000000000LL), std::nullopt);
    EXPECT_EQ(Decimal::whole(-42).text(u','), QStringLiteral("-42"));
}

// A double read from a table stands for its shortest spelling, the fewest
// significant digits that std::to_chars writes for it, whichever way that
// spelling is found.
TEST(Decimal, FromDoubleIsTheShortestSpelling)
{
    // Builds the expected text: to_chars without a precision writes the fewest digits that read
    // back as the same double, 12.5 as "1.25e+01". The dot becomes the comma the parser wants, and
    // passing through Decimal turns the exponent form into the plain one fromDouble is compared
    // in.
    auto shortest = [](double x) {
        char buffer[64];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific).ptr;
        QString text = QString::fromLatin1(buffer, end - buffer);
        text.replace(u'.', u',');
        return number(text.toUtf8().constData()).text(u',');
    };
    // Edge values: 0.30000000000000004 needs all 17 digits, 9007199254740993.0 is 2^53 + 1 and is
    // stored as its even neighbour, 5e-324 is the smallest positive double, and -0.0 carries a
    // sign that zero must not show.
    const double fixed[] = {12.5,           0.5,   1234.56, 99.99,  0.1,  0.30000000000000004, 1e-7,
                            123456789.1234, -2.25, 1e22,    3e-300, 0.07, 9007199254740993.0,  1e15 + 0.5,
                            5e-324,         -0.0};
    for (double x : fixed)
        EXPECT_EQ(Decimal::fromDouble(x).text(u','), shortest(x)) << x;

    // The fixed seed gives the same sequence on every run, so a failing value can be found again.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Decimals of up to 4 places and up to 12 digits, as tables store them,
        // and doubles of any bits.
        const int places = int(rng() % 5);
        // The range is -500000000000 to 499999999999. With two places, digits of 123456 make the
        // stored value 1234.56.
        const long long digits = (long long)(rng() % 1000000000000ULL) - 500000000000LL;
        const double stored = double(digits) / std::pow(10.0, places);
        ASSERT_EQ(Decimal::fromDouble(stored).text(u','), shortest(stored)) << stored;
        double any;
        const uint64_t bits = rng();
        // Copying the bytes gives a double with exactly these bits; converting the integer would
        // only give whole numbers.
        std::memcpy(&any, &bits, sizeof any);
        // Random bits can also spell an infinity or a NaN, which have no decimal digits to
        // compare.
        if (std::isfinite(any)) {
            ASSERT_EQ(Decimal::fromDouble(any).text(u','), shortest(any)) << any;
        }
    }
    // What is not finite becomes zero, not an error, so callers cannot tell it from a real zero
    // afterwards.
    EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isZero());
    EXPECT_TRUE(Decimal::fromDouble(-HUGE_VAL).isZero());
}

// Quantity × price to the kopeck, a half away from zero, against the
// products worked out by hand; the fixed form keeps both decimals.
TEST(Decimal, ValuesRoundToTheKopeckAHalfUp)
{
    struct Case {
        const char* quantity;
        const char* price;
        const char* kopecks;  // fixedText(2)
    };
    const Case cases[] = {
        {"2,125", "12,37", "26,29"},  // 26,28625
        {"0,5", "0,01", "0,01"},      // a half kopeck up
        {"0,5", "0,009", "0"},        // 0,0045 down (fixed: "0,00")
        {"-0,5", "0,01", "-0,01"},    // a negative half away from zero
        {"-2,125", "12,37", "-26,29"},
        {"3", "33,335", "100,01"},                           // 100,005
        {"3", "33,3349", "100"},                             // 100,0047
        {"2090017,824", "5313,41", "11105121606,22"},        // 11105121606,21984: no 15-digit cut
        {"9007199254740993", "1,5", "13510798882111489,5"},  // past 2^53
        {"123456789012345,678", "99,999", "12345555444445555,45"},
        {"0,999", "0,995", "0,99"},                      // 0,994005
        {"99999999999999,995", "1", "100000000000000"},  // the carry runs through every digit
        {"1", "1000000000000000000000000000000000000,005", "1000000000000000000000000000000000000,01"},
    };
    for (const Case& c : cases) {
        // The product is exact before its single rounding: 2,125 × 12,37 = 26,28625 gives 26,29.
        // text() writes no trailing zeros, so 100,0047 is expected as "100" and not as "100,00".
        const Decimal value = (number(c.quantity) * number(c.price)).roundedTo(2);
        EXPECT_EQ(value.text(u',').toStdString(), c.kopecks) << c.quantity << " × " << c.price;
    }
    // fixedText rounds in the same way and then pads to the given places: 0,0045 gives "0,00" and
    // 1200 gives "1200.00".
    EXPECT_EQ(number("26,28625").fixedText(2, u',').toStdString(), "26,29");
    EXPECT_EQ(number("0,0045").fixedText(2, u',').toStdString(), "0,00");
    EXPECT_EQ(number("1200").fixedText(2, u'.').toStdString(), "1200.00");
    EXPECT_EQ(number("-0,1").fixedText(2, u',').toStdString(), "-0,10");
    // A negative value that rounds to nothing must lose its minus as well.
    EXPECT_EQ(number("-0,004").fixedText(2, u',').toStdString(), "0,00");
    EXPECT_EQ(number("7,5").roundedTo(0).text(u',').toStdString(), "8");
    EXPECT_EQ(number("12,345").roundedTo(5).text(u',').toStdString(), "12,345");  // fewer places: as it is
}

}  // namespace
}  // namespace sklad
