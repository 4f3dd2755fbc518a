#pragma once

#include "texttable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sklad {

class Query;

// The movement statement: per product the opening balance, the receipts, the
// issues and the closing balance, each with its value at the product's price,
// then a totals row of the four values. Nine columns:
enum StatementColumn {
    StatementName = 0,     // product name; "Итого:" in the totals row
    StatementOpening,      // opening quantity
    StatementOpeningValue,
    StatementReceipts,     // receipts quantity
    StatementReceiptsValue,
    StatementIssues,       // issues quantity
    StatementIssuesValue,
    StatementClosing,      // closing quantity
    StatementClosingValue,
    StatementColumnCount
};

// The nine column headers of row 0.
QStringList statementHeaders();

// The four statements, in the order they are run: issues, handovers,
// balances, receipts. With a storekeeper (1..5) the balances and the receipts
// are those of that storekeeper alone.
QString statementIssuesSql();
QString statementHandoversSql();
QString statementBalancesSql(std::optional<int> storekeeper);
QString statementReceiptsSql(std::optional<int> storekeeper);

// Builds the full statement (no storekeeper) or the statement of one
// storekeeper into `grid`, which stands for the statement window's grid:
// its rows below the header are emptied, the header row is written, then one
// row per product and the totals row. The four queries get the statements
// above, in the order issues (q1), handovers (q2), balances (q3), receipts (q4).
//
// On an error (a table that cannot be opened, a blank field, a receipts sum
// beyond the 32-bit range, a value cell that is not a number) the error is
// thrown and `grid` holds what was written up to that moment; the queries
// stay open. On success the four queries are closed.
void buildStatement(TextTable& grid, Query& q1, Query& q2, Query& q3, Query& q4,
                    std::optional<int> storekeeper = std::nullopt);

} // namespace sklad
