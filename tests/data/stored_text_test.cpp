// A field's stored bytes: the padding trim, the blank test and the stored
// number, which every reader of a table uses (the value read and the WHERE
// clause's comparisons alike).
#include "data/dbf_text.h"
#include "support/testing.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace sklad;

namespace {

QByteArrayView bytes(const std::string& s)
{
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

TEST(StoredText, PaddingIsSpacesAndNulsAndABlankFieldIsAllPadding)
{
    using namespace std::string_literals;
    struct Case {
        std::string stored;
        std::string unpadded;  // without the padding after the text
        std::string stripped;  // without the padding before and after
        bool blank;            // all padding
        bool blankNumber;      // all padding or '*'
    };
    const Case cases[] = {
        {"", "", "", true, true},
        {"          ", "", "", true, true},
        {"\0\0 \0"s, "", "", true, true},
        {"Болт  ", "Болт", "Болт", false, false},
        {"  16", "  16", "16", false, false},
        {" a b \0\0"s, " a b", "a b", false, false},
        {"12345678          x         ", "12345678          x", "12345678          x", false, false},
        {"x                         \0"s, "x", "x", false, false},
        {"*****", "*****", "*****", false, true},
        {" * *\0"s, " * *", "* *", false, true},
        {"\t", "\t", "\t", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(dbf::unpadded(bytes(c.stored)), bytes(c.unpadded));
        EXPECT_EQ(dbf::stripped(bytes(c.stored)), bytes(c.stripped));
        EXPECT_EQ(dbf::allPadding(bytes(c.stored)), c.blank);
        EXPECT_EQ(dbf::allPadding(bytes(c.stored), '*'), c.blankNumber);
    }
}

// The stored numbers other programs write, and what each reader has always
// made of them: a field read as a value takes one sign and then the decimal
// text; a WHERE clause drops any leading plus signs and takes "inf" and "nan"
// too. Both read '.' or ',' as the point, and the padding around.
TEST(StoredText, StoredNumbersAreReadAsEachReaderAlwaysReadThem)
{
    using namespace std::string_literals;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<double> no;
    struct Case {
        std::string stored;
        std::optional<double> asValue;
        std::optional<double> inComparison;
    };
    const Case cases[] = {
        {"   12.30", 12.3, 12.3},
        {"12.30   ", 12.3, 12.3},
        {"  12.3  ", 12.3, 12.3},
        {"\0\0"s + "12" + "\0"s, 12, 12},
        {"    1,50", 1.5, 1.5},
        {"   +1.50", 1.5, 1.5},
        {"   -7.05", -7.05, -7.05},
        {"   -0.00", -0.0, -0.0},
        {"     .50", 0.5, 0.5},
        {"      5.", 5, 5},
        {"0000042", 42, 42},
        {"1e10", 1e10, 1e10},
        {"1.5E+3", 1500, 1500},
        {"2e-3", 0.002, 0.002},
        {"+-5", -5, -5},
        {"--5", 5, no},
        {"++5", no, 5},
        {"+++5", no, 5},
        {"-+5", no, no},
        {"inf", no, inf},
        {"-inf", no, -inf},
        {"infinity", no, inf},
        {"nan", no, nan},
        {"", no, no},
        {"        ", no, no},
        {"********", no, no},
        {"12*", no, no},
        {"1 2", no, no},
        {"1\0002"s, no, no},
        {"1.2.3", no, no},
        {"1,2,3", no, no},
        {".", no, no},
        {"-", no, no},
        {"+", no, no},
        {"e5", no, no},
        {"1e", no, no},
        {"0x10", no, no},
        {"\t5", no, no},
        {"1e400", no, no},
        {"1e-400", no, no},
        {std::string(63, '1'), 1.1111111111111111e62, 1.1111111111111111e62},
        {std::string(64, '1'), no, 1.1111111111111111e63},
        {std::string(65, '1'), no, no},
        {"  " + std::string(63, '1') + "  ", 1.1111111111111111e62, 1.1111111111111111e62},
    };
    auto same = [](std::optional<double> got, std::optional<double> expected) {
        if (got.has_value() != expected.has_value())
            return false;
        if (!got)
            return true;
        if (std::isnan(*expected))
            return std::isnan(*got);
        return *got == *expected && std::signbit(*got) == std::signbit(*expected);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_TRUE(same(dbf::storedNumber(bytes(c.stored)), c.asValue));
        EXPECT_TRUE(same(dbf::storedNumber(bytes(c.stored), dbf::NumberUse::Comparison), c.inComparison));
    }
}

} // namespace
