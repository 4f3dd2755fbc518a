#pragma once

#include "data/texttable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sklad {

class Query;

// The movement statement: per product the opening balance, the receipts, the
// issues and the closing balance, each with its value at the product's price,
// then a totals row of the four values. Nine columns:
enum StatementColumn {
    StatementName = 0,  // product name; "Итого:" in the totals row
    StatementOpening,   // opening quantity
    StatementOpeningValue,
    StatementReceipts,  // receipts quantity
    StatementReceiptsValue,
    StatementIssues,  // issues quantity
    StatementIssuesValue,
    StatementClosing,  // closing quantity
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
// The rules of the rows:
// - A row is a product: the names of the issues, handovers and balances that
//   are equal on their first 50 characters ignoring letter case, in the
//   collation's order, shown as first met (issues, then handovers, then
//   balances). A record belongs to the row whose key its name has, in every
//   table; a product only among the receipts gets no row.
// - Opening: the quantity of the row's first balance record. Receipts and
//   issues: the exact sums over all its records. Closing: opening + receipts
//   - issues.
// - One price a row: that of its first balance record, else of its first
//   handover, else of its first issue, a price of 0 leaving it to the next
//   record in that order (none: 0); only the record whose price is taken and
//   the zero-priced ones before it are read for it. The opening, receipts
//   and issues values are their quantity times that price rounded to
//   kopecks, a half up; the closing value is opening + receipts - issues of
//   those values, so that every row balances as written.
// - Every number is written with every digit it has, no trailing zeros (the
//   documents show values with their two decimals); the totals are the sums
//   of the value cells.
// - The storekeeper's statement leaves the opening empty where the
//   storekeeper has no card, the receipts empty where they sum to 0, and
//   their values with them.
// - A missing OSGP.DBF or Prin.dbf (a new data folder) counts as an empty
//   table; a missing RAS.dbf or ARA.DBF is an error.
//
// On an error (a table that cannot be opened, a blank field or one that does
// not convert, where the row reads it) the error is thrown and `grid` holds
// what was written up to that moment; the queries stay open. On success the
// four queries are closed.
void buildStatement(TextTable& grid, Query& q1, Query& q2, Query& q3, Query& q4,
                    std::optional<int> storekeeper = std::nullopt);
// The same, and `prices` then holds the price of each product row (row 1
// first) in the value form, the one its values are computed with.
void buildStatement(TextTable& grid, Query& q1, Query& q2, Query& q3, Query& q4, std::optional<int> storekeeper,
                    QStringList& prices);

}  // namespace sklad
