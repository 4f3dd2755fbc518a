// The capitals of the card-file search.
#include "reports/core/capitals.h"

#include <gtest/gtest.h>

#include <utility>

namespace sklad {
namespace {

// Capitals by the Windows Cyrillic rules: only Latin a-z, Cyrillic а-я and ё.
TEST(WindowsCapitals, ChangesOnlyLatinAndRussianSmallLetters)
{
    const std::pair<QString, QString> cases[] = {
        {"болт м8", "БОЛТ М8"}, {"ёлка", "ЁЛКА"}, {"abc xyz", "ABC XYZ"},     {"ЧТО-1/2", "ЧТО-1/2"}, {"ßüé", "ßüé"},
        {"ўіїєґ", "ўіїєґ"},     {"", ""},         {"Сталь 45х", "СТАЛЬ 45Х"},
    };
    for (const auto& [text, capitals] : cases)
        EXPECT_EQ(windowsCapitals(text), capitals) << text.toStdString();
}

}  // namespace
}  // namespace sklad
