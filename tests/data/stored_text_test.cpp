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

// The stored numbers other programs write, and what the one reader makes of
// them (a field read as a value and a field compared in a WHERE clause alike):
// one optional sign, then the decimal text with '.' or ',' as the point, the
// padding around. Two signs, "inf" and "nan" spell no number.
TEST(StoredText, StoredNumbersAreReadByOneRule)
{
    using namespace std::string_literals;
    const std::optional<double> no;
    struct Case {
        std::string stored;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"   12.30", 12.3},
        {"12.30   ", 12.3},
        {"  12.3  ", 12.3},
        {"\0\0"s + "12" + "\0"s, 12},
        {"    1,50", 1.5},
        {"   +1.50", 1.5},
        {"   -7.05", -7.05},
        {"   -0.00", -0.0},
        {"     .50", 0.5},
        {"      5.", 5},
        {"0000042", 42},
        {"1e10", 1e10},
        {"1.5E+3", 1500},
        {"2e-3", 0.002},
        {"+-5", no},
        {"--5", no},
        {"++5", no},
        {"+++5", no},
        {"-+5", no},
        {"inf", no},
        {"-inf", no},
        {"infinity", no},
        {"nan", no},
        {"", no},
        {"        ", no},
        {"********", no},
        {"12*", no},
        {"1 2", no},
        {"1\0002"s, no},
        {"1.2.3", no},
        {"1,2,3", no},
        {".", no},
        {"-", no},
        {"+", no},
        {"e5", no},
        {"1e", no},
        {"0x10", no},
        {"\t5", no},
        {"1e400", no},
        {"1e-400", no},
        {std::string(63, '1'), 1.1111111111111111e62},
        {std::string(64, '1'), no},
        {std::string(65, '1'), no},
        {"  " + std::string(63, '1') + "  ", 1.1111111111111111e62},
    };
    auto same = [](std::optional<double> got, std::optional<double> expected) {
        if (got.has_value() != expected.has_value())
            return false;
        if (!got)
            return true;
        return *got == *expected && std::signbit(*got) == std::signbit(*expected);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_TRUE(same(dbf::storedNumber(bytes(c.stored)), c.number));
    }
}

}  // namespace
