// Exact sums of the totals row: long cells, fractions and signs without loss.
#include "reports/core/exactsum.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace sklad {
namespace {

// The unnamed namespace keeps this type apart from others of the same name in the test program.
struct SumCase {
    std::vector<const char*> cells;
    std::optional<const char*> total;  // nullopt: some cell is refused
};

class ExactSum : public ::testing::TestWithParam<SumCase> {};

// Feeds the cells to one running sum, whose add both parses and adds, and reports a refused cell
// by returning false.
TEST_P(ExactSum, AddsEveryCellExactly)
{
    const SumCase& c = GetParam();
    ExactDecimalSum sum;
    bool accepted = true;
    // add stands before accepted in the condition on purpose: the other way round,
    // short-circuiting would skip every cell after the first refused one.
    for (const char* cell : c.cells)
        accepted = sum.add(QString::fromUtf8(cell), u',') && accepted;
    // Fatal on a mismatch, so the total is compared only when the cells were accepted as the case
    // expects.
    ASSERT_EQ(accepted, c.total.has_value());
    if (c.total) {
        EXPECT_EQ(sum.text(u',').toStdString(), *c.total);
    }
}

// The decimal separator is a comma, so 12.5 is refused; exponents are accepted in either letter
// case, 1E3 + 2,5e-1 = 1000,25.
INSTANTIATE_TEST_SUITE_P(
    Cells, ExactSum,
    ::testing::Values(
        SumCase{{}, "0"},
        SumCase{{"2147483647", "1"}, "2147483648"},
        SumCase{{"-5", "5"}, "0"},
        SumCase{{"12,50", "-2,5"}, "10"},
        SumCase{{"0,1", "0,2"}, "0,3"},
        SumCase{{"32,5", "-0,25", "-32,25"}, "0"},
        SumCase{{"99999999999999999999", "1"}, "100000000000000000000"},
        SumCase{{"0,000000000000000000001", "-1"}, "-0,999999999999999999999"},
        SumCase{{"123456789012345678901234", "0,5", "-0,25"}, "123456789012345678901234,25"},
        SumCase{{"999999999999999999", "999999999999999999", "-1000000000000000000000,5"},
                "-998000000000000000002,5"},
        SumCase{{"1E3", "2,5e-1"}, "1000,25"},
        SumCase{{"7", ""}, std::nullopt},
        SumCase{{"12.5"}, std::nullopt},
        SumCase{{"NAN"}, std::nullopt},
        SumCase{{"1 000"}, std::nullopt},
        SumCase{{"-"}, std::nullopt}));

// The total as the statement writes it: whole sums with every digit, others
// to at most 15 significant digits, a half away from zero.
TEST(ExactSum, GeneralTextKeepsWholeSumsAndRoundsFractionsTo15Digits)
{
    // The fraction of the sum decides the rounding: 123456789012345678,25 has one, so it is cut to
    // 15 digits and filled up with zeros, 123456789012346000. A sum may also turn whole by
    // rounding, as 0,9999999999999999 becomes 1.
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
        {{"32,5", "0,3"}, "32,8"},
    };
    for (const auto& [cells, expected] : cases) {
        ExactDecimalSum sum;
        // A refused cell ends the test here, since the text of an incomplete sum would say nothing
        // about rounding.
        for (const char* cell : cells)
            ASSERT_TRUE(sum.add(QString::fromUtf8(cell), u','));
        EXPECT_EQ(sum.generalText(u',').toStdString(), expected) << cells.front();
    }
}

} // namespace
} // namespace sklad
