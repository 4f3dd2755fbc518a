// The statement as computed (each table walked once) against a plain walk per
// product over the four results, written here step by step as the statement
// is defined, on random tables: equal cells, equal partial grids, equal
// errors; and on every row of them, opening + receipts - issues = closing,
// for the quantities and for the values.
#include "plainwalk.h"
#include "tables.h"

#include "data/services.h"
#include "reports/core/decimal.h"
#include "reports/core/statement.h"
#include "support/testing.h"

#include <gtest/gtest.h>

#include <random>

namespace sklad::testing {
namespace {

// ---- Random tables ---------------------------------------------------------

// Names longer than the 50 characters our tables keep, some equal on their
// first 50 and differing after, one with a blank as its 50th character.
const char* const kLongNames[] = {
    "Кронштейн крепления двигателя к раме тележки сварной левый",
    "Кронштейн крепления двигателя к раме тележки сварной правый",
    "Кожух защитный вентилятора охлаждения двигателя М 4А-100",
};

struct Generator {
    explicit Generator(unsigned seed) : rng(seed) {}
    std::mt19937 rng;

    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    QString name()
    {
        static const char* const bases[] = {"болт м8",     "гайка",      "ёлка", "ель", "ежевика",      "шайба 10",
                                            "корпус кш-2", "крышка",     "bolt", "Вал", "вал-шестерня", "Ящик",
                                            "ящик",        "изделие №5", "Щит",  "ёж",  "ЕЖ",           "труба 3/4"};
        QString n = chance(0.15) ? QString::fromUtf8(kLongNames[pick(int(std::size(kLongNames)))])
                                 : QString::fromUtf8(bases[pick(int(std::size(bases)))]);
        switch (pick(4)) {
        case 0:
            return n.toUpper();
        case 1:
            return n.left(1).toUpper() + n.mid(1);
        default:
            return n;
        }
    }
    // Zero, half and kopeck prices; with `large`, also one that makes values
    // of more than 15 digits, which the cells round.
    Num price(bool large)
    {
        static const double prices[] = {0, 0,    0.01, 0.4, 0.5, 1.5,   2.5,     3,
                                        7, 12.5, 13.5, 20,  25,  99.99, 1234.56, 999999999};
        return prices[pick(int(std::size(prices)) - (large ? 0 : 1))];
    }
    Num quantity(bool fractional)
    {
        const double q = pick(2000);
        return fractional && chance(0.3) ? q + 0.5 * pick(2) + 0.25 * pick(2) : q;
    }
};

StatementTables randomTables(unsigned seed, bool withBlanks, bool large)
{
    Generator g(seed);
    StatementTables t;
    // Few products, so that each has several records in every table.
    const int issues = g.pick(120), handovers = g.pick(120), cards = g.pick(120), receipts = g.pick(150);
    auto blank = [&](Num v) { return withBlanks && g.chance(0.01) ? Num() : v; };
    auto blankName = [&](QString n) { return withBlanks && g.chance(0.003) ? QString() : n; };
    for (int i = 0; i < issues; ++i)
        t.issues.push_back({blankName(g.name()), blank(g.quantity(true)), blank(g.price(large))});
    for (int i = 0; i < handovers; ++i)
        t.handovers.push_back({blankName(g.name()), blank(g.price(large))});
    for (int i = 0; i < cards; ++i)
        t.cards.push_back({blankName(g.name()), blank(double(g.pick(99999))), blank(g.price(large)), 1 + g.pick(5)});
    for (int i = 0; i < receipts; ++i) {
        Num n = double(g.pick(500)) - (g.chance(0.05) ? 600 : 0);
        if (large && g.chance(0.03))
            n = 1.5e9;  // sums beyond 32 bits
        t.receipts.push_back({blankName(g.name()), blank(n), 1 + g.pick(5)});
    }
    t.withCardsTable = !g.chance(0.05);
    t.withReceiptsTable = !g.chance(0.05);
    return t;
}

// opening + receipts - issues = closing in every row and in the totals, for
// the quantities (columns 1, 3, 5, 7) and for the values (2, 4, 6, 8); an
// empty cell counts as 0. It holds exactly while no value has more than the
// 15 significant digits a cell shows.
void expectBalancedRows(const Outcome& outcome, const std::string& what)
{
    const QChar sep = services().regional().decimalSeparator;
    auto number = [&](const QString& cell) { return cell.isEmpty() ? Decimal() : Decimal::parse(cell, sep).value(); };
    for (size_t r = 1; r < outcome.rows.size(); ++r) {
        const QStringList& row = outcome.rows[r];
        for (int first : {1, 2}) {
            if (r + 1 == outcome.rows.size() && first == 1)
                continue;  // the totals row has values only
            const Decimal left = number(row[first]) + number(row[first + 2]) - number(row[first + 4]);
            EXPECT_TRUE(left == number(row[first + 6]))
                << what << ", row " << r << ": " << row.join(u'|').toStdString();
        }
    }
}

TEST(StatementDifferential, FastWalkEqualsPlainWalkOnRandomTables)
{
    DataFolder folder;
    int failures = 0;
    int failedBuilds = 0;  // the random blanks must reach the error paths
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const bool blanks = seed % 3 == 0;
        const bool large = seed % 4 == 1;
        writeStatementTables(folder.path(), randomTables(seed, blanks, large));
        for (std::optional<int> sk : {std::optional<int>(), std::optional<int>(int(seed % 5) + 1)}) {
            const std::string what = "seed " + std::to_string(seed) + (sk ? " storekeeper " + std::to_string(*sk) : "");
            TextTable fastGrid, plainGrid;
            const Outcome fast = buildWithFastWalk(fastGrid, sk);
            const Outcome plain = buildWithPlainWalk(plainGrid, sk);
            EXPECT_EQ(fast, plain) << what << "\nfast:\n" << fast << "plain:\n" << plain;
            if (fast != plain && ++failures > 3)
                return;
            if (!blanks) {
                EXPECT_TRUE(fast.error.isEmpty()) << what << ": " << fast.error.toStdString();
            }
            if (fast.error.isEmpty() && !large)
                expectBalancedRows(fast, what);
            failedBuilds += fast.error.isEmpty() ? 0 : 1;
        }
    }
    EXPECT_GT(failedBuilds, 5);
}

}  // namespace
}  // namespace sklad::testing
