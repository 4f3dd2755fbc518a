// The statement as computed (each table walked once) against a plain walk per
// product over the four results, written here step by step as the statement
// is defined, on random tables: equal cells, equal partial grids, equal errors.
#include "plainwalk.h"
#include "tables.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/value.h"
#include "reports/core/statement.h"
#include "support/testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace sklad::testing {
namespace {

// ---- Random tables ---------------------------------------------------------

struct Generator {
    explicit Generator(unsigned seed) : rng(seed) {}
    std::mt19937 rng;

    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    QString name()
    {
        static const char* const bases[] = {"болт м8", "гайка", "ёлка", "ель", "ежевика", "шайба 10",
                                            "корпус кш-2", "крышка", "bolt", "Вал", "вал-шестерня",
                                            "Ящик", "ящик", "изделие №5", "Щит", "ёж", "ЕЖ", "труба 3/4"};
        QString n = QString::fromUtf8(bases[pick(int(std::size(bases)))]);
        switch (pick(4)) {
        case 0: return n.toUpper();
        case 1: return n.left(1).toUpper() + n.mid(1);
        default: return n;
        }
    }
    Num price()
    {
        // A rare large price makes fractional totals of more than 15 digits.
        static const double prices[] = {0, 0.4, 0.5, 1.5, 2.5, 3, 7, 12.5, 13.5, 20, 25, 99.99, 1234.56, 999999999};
        return prices[pick(int(std::size(prices)))];
    }
    Num quantity(bool fractional)
    {
        const double q = pick(2000);
        return fractional && chance(0.3) ? q + 0.5 * pick(2) + 0.25 * pick(2) : q;
    }
};

StatementTables randomTables(unsigned seed, bool withBlanks, bool withHugeReceipts)
{
    Generator g(seed);
    StatementTables t;
    const int issues = g.pick(120), handovers = g.pick(120), cards = g.pick(120), receipts = g.pick(150);
    auto blank = [&](Num v) { return withBlanks && g.chance(0.01) ? Num() : v; };
    auto blankName = [&](QString n) { return withBlanks && g.chance(0.003) ? QString() : n; };
    for (int i = 0; i < issues; ++i)
        t.issues.push_back({blankName(g.name()), blank(g.quantity(true)), blank(g.price())});
    for (int i = 0; i < handovers; ++i)
        t.handovers.push_back({blankName(g.name()), blank(g.price())});
    for (int i = 0; i < cards; ++i)
        t.cards.push_back({blankName(g.name()), blank(double(g.pick(99999))), blank(g.price()), 1 + g.pick(5)});
    for (int i = 0; i < receipts; ++i) {
        Num n = double(g.pick(500)) - (g.chance(0.05) ? 600 : 0);
        if (withHugeReceipts && g.chance(0.05))
            n = 1.5e9;
        t.receipts.push_back({blankName(g.name()), blank(n), 1 + g.pick(5)});
    }
    return t;
}

TEST(StatementDifferential, FastWalkEqualsPlainWalkOnRandomTables)
{
    DataFolder folder;
    int failures = 0;
    int failedBuilds = 0;  // the random blanks and huge receipts must reach the error paths
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const bool blanks = seed % 3 == 0;
        const bool huge = seed % 7 == 0;
        writeStatementTables(folder.path(), randomTables(seed, blanks, huge));
        for (std::optional<int> sk : {std::optional<int>(), std::optional<int>(int(seed % 5) + 1)}) {
            TextTable fastGrid, plainGrid;
            const Outcome fast = buildWithFastWalk(fastGrid, sk);
            const Outcome plain = buildWithPlainWalk(plainGrid, sk);
            EXPECT_EQ(fast, plain) << "seed " << seed << (sk ? " storekeeper " + std::to_string(*sk) : "")
                                   << "\nfast:\n" << fast << "plain:\n" << plain;
            if (fast != plain && ++failures > 3)
                return;
            if (!blanks && !huge) {
                EXPECT_TRUE(fast.error.isEmpty()) << fast.error.toStdString();
            }
            failedBuilds += fast.error.isEmpty() ? 0 : 1;
        }
    }
    EXPECT_GT(failedBuilds, 5);
}

} // namespace
} // namespace sklad::testing
