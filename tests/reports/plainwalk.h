#pragma once

// The movement statement computed the plain way: a walk over a whole result
// per product and per step, exactly in the order the statement is defined,
// with the exact totals. The reference for the computed statement (tests) and
// its slow comparison (benchmarks).

#include "tables.h"

#include "data/texttable.h"

#include <optional>

namespace sklad {
class Query;
}

namespace sklad::testing {

void plainStatement(TextTable& grid, Query& q1, Query& q2, Query& q3, Query& q4, std::optional<int> storekeeper);
Outcome buildWithPlainWalk(TextTable& grid, std::optional<int> storekeeper);

}  // namespace sklad::testing
